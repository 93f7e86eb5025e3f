#!/bin/sh
# Checks that cmake/wine-run --start may be repeated, and that the suite's
# start and stop (the ones with a mark) end only a server they started:
#   - a server that runs already is kept through a start and stop with a mark;
#   - with no server running: one the user started is kept through them too,
#     and a server that a start with a mark started is ended by its stop.
# make test runs it while the suite's server runs, so only the first part;
# run by hand, with no server for the prefix, it checks both.
#   wine_run_check.sh WINE-RUN PREFIX MARK
set -u
wine_run=$1
prefix=$2
mark=$3
failures=0

# wineserver -k0 sends signal 0: exit 0 when a server runs for the prefix.
running() { WINEPREFIX=$(realpath -m "$prefix") wineserver -k0 >/dev/null 2>&1; }
expect() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

rm -f "$mark"
if running; then
  user_before=yes
else
  user_before=no
  expect "the user's --start starts a server" '"$wine_run" --prefix="$prefix" --start && running'
fi
expect "the suite's --start uses the running server" '"$wine_run" --prefix="$prefix" --start "$mark"'
expect "and does not mark it as its own" '[ ! -e "$mark" ]'
expect "the suite's --stop leaves it running" '"$wine_run" --prefix="$prefix" --stop "$mark" && running'
expect "--start again, with the server running, succeeds" '"$wine_run" --prefix="$prefix" --start && running'

if [ $user_before = no ]; then
  expect "the user's --stop ends it" '"$wine_run" --prefix="$prefix" --stop && ! running'
  expect "the suite's --start starts a server and marks it" '"$wine_run" --prefix="$prefix" --start "$mark" && running && [ -e "$mark" ]'
  expect "the suite's --stop ends its own server" '"$wine_run" --prefix="$prefix" --stop "$mark" && ! running && [ ! -e "$mark" ]'
else
  echo "     a server ran for $prefix before: it is left running"
fi

[ $failures = 0 ] && echo "all checks passed" || echo "$failures failed"
[ $failures = 0 ]
