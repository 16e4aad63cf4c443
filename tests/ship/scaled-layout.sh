#!/usr/bin/env bash
# Runs the layout test program (ScaledLayoutTest.cpp) under Wine at 100, 125,
# 150 and 200% display scale, each in a scratch copy of the test prefix with
# its LogPixels set. Exits 77 (skipped) for a 32-bit program where this
# kernel cannot run 32-bit Wine.
# Usage: scaled-layout.sh TEST.EXE
set -uo pipefail
exe=$1
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
# shellcheck source=scripts/wine-lib.sh
. "$here/wine-lib.sh"

machine=$(qzr_pe_machine "$exe")
if [ "$machine" = 386 ] && ! qzr_can_run_wine32; then
  echo "scaled-layout: this kernel cannot run 32-bit Wine; the win64 build runs this test" >&2
  exit 77
fi

qzr_wine_env "$machine"
scratch=$(mktemp -d)
cp -a "$WINEPREFIX" "$scratch/prefix"
export WINEPREFIX=$scratch/prefix
unset DISPLAY
# Room for a page at 200%.
export QZR_SCREEN=2560x1600x24
qzr_ensure_display
trap 'qzr_cleanup; rm -rf "$scratch"' EXIT

status=0
for dpi in 96 120 144 192; do
  echo "=== $((dpi * 100 / 96))% ($dpi DPI)"
  qzr_wine_set_dpi "$dpi"
  QZR_EXPECTED_DPI=$dpi "$WINE" "$exe" || status=1
  "${WINE%/*}/wineserver" -w
done
exit $status
