#!/bin/sh
# Checks cmake/wine-run's start and stop on a prefix of the check's own:
#   - a server that runs already is kept through a start and stop with a
#     mark, and more starts add none of Wine's services to it;
#   - a server that a start with a mark started is ended by its stop, and
#     two starts with one mark (two runs of the suite) by the second stop;
#   - one the user started is ended by the user's stop.
#   wine_run_check.sh WINE-RUN PREFIX MARK
set -u
wine_run=$1
prefix=$2
mark=$3
failures=0

# wineserver -k0 sends signal 0: exit 0 when a server runs for the prefix.
running() { WINEPREFIX=$(realpath -m "$prefix") wineserver -k0 >/dev/null 2>&1; }
# The services.exe that run for the prefix.
services() {
  wanted="WINEPREFIX=$(realpath -m "$prefix")"
  count=0
  for process in /proc/[0-9]*; do
    case $(tr '\0' ' ' 2>/dev/null <"$process/cmdline") in
      *services.exe*) tr '\0' '\n' 2>/dev/null <"$process/environ" | grep -qxF "$wanted" && count=$((count + 1)) ;;
    esac
  done
  echo $count
}
expect() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

rm -f "$mark"
"$wine_run" --prefix="$prefix" --stop
expect "the user's --start starts a server" '"$wine_run" --prefix="$prefix" --start && running'
expect "the suite's --start uses the running server" '"$wine_run" --prefix="$prefix" --start "$mark"'
expect "and does not mark it as its own" '[ ! -e "$mark" ]'
expect "the suite's --stop leaves it running" '"$wine_run" --prefix="$prefix" --stop "$mark" && running'
before=$(services)
expect "--start again, with the server running, succeeds" '"$wine_run" --prefix="$prefix" --start && running'
"$wine_run" --prefix="$prefix" --start
"$wine_run" --prefix="$prefix" --start
expect "and adds no services ($before before, then $(services))" '[ "$(services)" = "$before" ] && [ "$before" -ge 1 ]'
expect "the user's --stop ends it" '"$wine_run" --prefix="$prefix" --stop && ! running'

expect "the suite's --start starts a server and marks it" '"$wine_run" --prefix="$prefix" --start "$mark" && running && [ -e "$mark" ]'
expect "a second run's --start shares it" '"$wine_run" --prefix="$prefix" --start "$mark" && running && [ -e "$mark" ]'
expect "the first run's --stop leaves it to the second" '"$wine_run" --prefix="$prefix" --stop "$mark" && running && [ -e "$mark" ]'
expect "the second run's --stop ends it" '"$wine_run" --prefix="$prefix" --stop "$mark" && ! running && [ ! -e "$mark" ]'

[ $failures = 0 ] && echo "all checks passed" || echo "$failures failed"
[ $failures = 0 ]
