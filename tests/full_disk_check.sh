#!/bin/sh
# A full disk, a real one: a 64 KiB tmpfs, smaller than each file written
# here, mounted in a mount namespace of the check's own. Each command that
# writes a file, and eval --batch writing its answers there, says "No space
# left on device", exits 2 and leaves nothing behind. For the Windows build a
# Wine server of its own runs in the namespace, for a prefix of its own, so
# that the server sees the mount.
#   full_disk_check.sh FOLDER GRADIX [WINE-RUN]
# Exits 77 (skipped) where the system makes no mount namespace.
set -u
folder=$(realpath -m "$1")
gradix=$(realpath "$2")
wine_run=${3:+$(realpath "$3")}
if [ "${GRADIX_FULL_DISK:-}" != inside ]; then
  mkdir -p "$folder/disk"
  unshare --mount true 2>/dev/null || { echo "no mount namespace here: skipped"; exit 77; }
  GRADIX_FULL_DISK=inside exec unshare --mount sh "$0" "$@"
fi
mount -t tmpfs -o size=64k gradix-full-disk "$folder/disk" || { echo "cannot mount a tmpfs: skipped"; exit 77; }
tool() {
  if [ -n "$wine_run" ]; then "$wine_run" --prefix="$folder/prefix" "$gradix" "$@"; else "$gradix" "$@"; fi
}
[ -z "$wine_run" ] || "$wine_run" --prefix="$folder/prefix" --start
cd "$folder"
failures=0
expect() {  # NAME STATUS STDERR
  last=$(printf '%s\n' "$3" | tail -n 1)
  left=$(ls -A disk)
  case "$2 $last" in
    "2 "*": No space left on device") [ -z "$left" ] && echo "ok   $1" && return ;;
  esac
  echo "FAIL $1: status $2, '$last', the disk holds '$left'"
  failures=$((failures + 1))
}
error=$(tool explore --out disk/page.html 2>&1 >/dev/null); expect "explore --out" $? "$error"
error=$(tool verify --sample --curves 0,1,2 --out disk/x.digest 2>&1 >/dev/null); expect "verify --out" $? "$error"
yes 'InQuad 0.5' | head -n 200000 >lines
error=$(tool eval --batch <lines 2>&1 >disk/answers); status=$?
rm -f disk/answers lines
expect "eval --batch" $status "$error"
[ -z "$wine_run" ] || "$wine_run" --prefix="$folder/prefix" --stop
[ $failures = 0 ] && echo "all checks passed"
[ $failures = 0 ]
