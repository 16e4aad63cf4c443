#!/usr/bin/env bash
# Builds the wizard and opens it under Wine on the current display.
set -uo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)/scripts
. "$here/wine-lib.sh"

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display. Start one (for example: Xvfb :1 & export DISPLAY=:1) or run from a desktop session, then try again." >&2
  exit 1
fi

bash scripts/setup.sh || exit 1
# The product is the 32-bit build; where this kernel cannot run 32-bit Wine
# the same code built 64-bit is opened instead.
preset=win32
if ! qzr_can_run_wine32; then
  echo "run: this kernel cannot run 32-bit Wine; opening the 64-bit build of the same code" >&2
  preset=win64
fi
cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" --target QuendaZipRepair || exit 1
qzr_wine_env "$([ $preset = win32 ] && echo 386 || echo x64)"
exec "$WINE" "build/$preset/QuendaZipRepair.exe"
