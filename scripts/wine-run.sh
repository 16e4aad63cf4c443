#!/usr/bin/env bash
# ctest's emulator for the Windows builds: runs one Windows program under Wine
# in a private prefix and a virtual display, passes its exit status on, and
# ends every process it started. Exits 77 (ctest: skipped) for a 32-bit
# program on a machine whose kernel cannot run 32-bit Wine.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-lib.sh"

exe=$1
shift
machine=$(qzr_pe_machine "$exe")
if [ "$machine" = 386 ] && ! qzr_can_run_wine32; then
  echo "wine-run: this kernel cannot run 32-bit Wine; the win64 build runs these tests" >&2
  exit 77
fi

qzr_wine_env "$machine"
qzr_ensure_display
trap qzr_cleanup EXIT
"$WINE" "$exe" "$@"
