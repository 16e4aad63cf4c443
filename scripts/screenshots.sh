#!/usr/bin/env bash
# Builds the wizard, opens it under Wine on a virtual display of its own and
# saves a picture of each page it walks through in docs/screenshots/:
#   source-selection.png  the first page, as the program opens
#   recovery-mode.png     after Next with a sample archive chosen
#   scan-preview.png      the sample archive scanned in Standard Mode
#   output.png            Next from there
#   save-finished.png     Save into a folder: the message at the end
#   file-list.png         Home, "Select multiple files", Next, Next, two
#                         archives added with Add files
# A page that does not open (not built yet, or the program stopped) ends the
# walk; the pictures taken so far stay. Exits 1 when not even the first page
# opens.
# With --scale 125, 150 or 200 the walk runs at that Windows display scale
# (Wine's LogPixels) and the pictures go to <build folder>/screenshots/<scale>/.
# Usage: scripts/screenshots.sh [--scale PERCENT] [build folder]   (default build/<preset>)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$(pwd)
# shellcheck source=scripts/wine-lib.sh
. scripts/wine-lib.sh

scale=100
if [ "${1:-}" = --scale ]; then
  scale=${2:?--scale needs a percentage}
  shift 2
fi
case $scale in
  100 | 125 | 150 | 200) ;;
  *) echo "screenshots: --scale takes 100, 125, 150 or 200" >&2; exit 2 ;;
esac

title='QuendaTools Zip Repair v2.0'
shots=$root/docs/screenshots

# The product is the 32-bit build; where this kernel cannot run 32-bit Wine
# the same code built 64-bit stands in for it.
preset=win32
machine=386
if ! qzr_can_run_wine32; then
  preset=win64
  machine=x64
fi
build=${1:-build/$preset}
cmake --preset "$preset" -B "$build" >/dev/null &&
  cmake --build "$build" --target QuendaZipRepair || exit 1
exe=$root/$build/QuendaZipRepair.exe
if [ "$scale" != 100 ]; then
  shots=$root/$build/screenshots/$scale
  # Room for a page at 200%.
  export QZR_SCREEN=2560x1600x24
fi

# A prefix of its own, without the virtual desktop the test runner uses, so
# that every page is an X window of its own to find and photograph, and so
# that ending this prefix's Wine leaves other Wine programs alone.
# One prefix a scale.
suffix=
[ "$scale" = 100 ] || suffix=-$scale
export QZR_WINEPREFIX=$qzr_cache/wine-$machine-screenshots$suffix
qzr_wine_env "$machine"
if [ ! -f "$WINEPREFIX/.qzr-plain-windows" ]; then
  "$WINE" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
  "${WINE%/*}/wineserver" -w
  qzr_wine_set_dpi $((96 * scale / 100))
  touch "$WINEPREFIX/.qzr-plain-windows"
fi
unset DISPLAY
qzr_ensure_display
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
work=$(mktemp -d)
trap 'qzr_cleanup; rm -rf "$work"' EXIT

# Two small archives to work on: holiday.zip with its directory cut off part
# way, the usual harm of a broken download, and backup.zip whole.
python3 - "$work" <<'EOF'
import sys, zipfile
folder = sys.argv[1]
entries = {
    "holiday.zip": [
        ("photos/beach.jpg", bytes(range(256)) * 40),
        ("photos/harbour.jpg", bytes(range(255, -1, -1)) * 30),
        ("notes/itinerary.txt", b"Day 1: arrive.\nDay 2: the coast.\n" * 20),
        ("notes/addresses.txt", b"Harbour Inn, Quay Street 4\n" * 10),
        ("budget.csv", b"item,cost\nferry,40\nhotel,300\n"),
    ],
    "backup.zip": [
        ("letters/2025-03.txt", b"Dear all,\n" * 50),
        ("letters/2025-04.txt", b"Hello again,\n" * 60),
    ],
}
for name, files in entries.items():
    with zipfile.ZipFile(f"{folder}/{name}", "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in files:
            z.writestr(entry, data)
data = open(f"{folder}/holiday.zip", "rb").read()
open(f"{folder}/holiday.zip", "wb").write(data[: data.find(b"PK\x01\x02") + 20])
EOF
folder="Z:${work//\//\\}"

# The visible window of the wizard, once exactly one is visible.
visible_page() {
  local ids
  ids=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)
  [ "$(printf '%s\n' "$ids" | grep -c .)" = 1 ] && echo "$ids"
}

# Waits until a visible page other than the one given is the only one.
page=
wait_page() {
  local previous=$1 id
  for _ in $(seq 75); do
    id=$(visible_page)
    if [ -n "$id" ] && [ "$id" != "$previous" ]; then
      page=$id
      sleep 1.5 # let it paint
      return 0
    fi
    sleep 0.2
  done
  return 1
}

shoot() {
  # The pointer away from the page, so that no button is hot and no tooltip shows.
  xdotool mousemove $((screen_width - 1)) $((screen_height - 1))
  sleep 0.5
  import -window "$page" "$shots/$1.png" && echo "screenshots: ${shots#"$root"/}/$1.png"
}

# Clicks the middle of a control given in dialog units (x, y, width,
# height). Pages are 453 dialog units wide and 300 high, which gives the
# scale from the window's size in pixels.
click() {
  local geometry w h
  geometry=$(xdotool getwindowgeometry --shell "$page")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  xdotool mousemove --window "$page" $((($1 + $3 / 2) * w / 453)) $((($2 + $4 / 2) * h / 300)) \
    click 1
  sleep 0.5
}

mkdir -p "$shots"
"$WINE" "$exe" >/dev/null 2>&1 &
if ! wait_page ""; then
  echo "screenshots: no window \"$title\" appeared" >&2
  exit 1
fi
shoot source-selection

# Type the damaged archive's path and go on; Enter does nothing on a page.
first=$page
click 32 143 357 16
xdotool type --delay 20 "$folder\\holiday.zip"
click 332 278 55 18
wait_page "$first" || exit 0
shoot recovery-mode

click 332 278 55 18
wait_page "$page" || exit 0
sleep 2 # the scan of the small sample ends at once; give the list a moment
shoot scan-preview

click 335 278 55 18
wait_page "$page" || exit 0
shoot output

# Save into a folder of the sample's: the end message names what came back.
mkdir -p "$work/recovered"
click 30 133 359 16
xdotool type --delay 20 "$folder\\recovered"
click 333 278 55 18
output=$page
box=
for _ in $(seq 75); do
  box=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -vx "$output" | head -n 1)
  [ -n "$box" ] && break
  sleep 0.2
done
if [ -n "$box" ]; then
  sleep 1
  page=$box
  shoot save-finished
  # No, the right one of the two buttons centred at the bottom of the box:
  # leave the folder closed.
  geometry=$(xdotool getwindowgeometry --shell "$box")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  xdotool mousemove --window "$box" $((w / 2 + 41 * scale / 100)) $((h - 24 * scale / 100)) click 1
  for _ in $(seq 50); do
    [ "$(visible_page)" = "$output" ] && break
    sleep 0.2
  done
fi
page=$output

click 65 278 55 18 # Home
wait_page "$page" || exit 0
click 32 186 76 10 # "Select multiple files"
click 332 278 55 18
wait_page "$first" || exit 0
click 332 278 55 18
wait_page "$page" || exit 0

# Add both archives through the open-file dialog: its name box takes a folder
# (Enter goes there) and then several quoted names.
click 8 58 65 18
if timeout 15 xdotool search --sync --onlyvisible --name '^Open$' >/dev/null 2>&1; then
  sleep 1
  xdotool type --delay 20 "$folder\\"
  xdotool key Return
  sleep 1
  xdotool type --delay 20 '"holiday.zip" "backup.zip"'
  xdotool key Return
  sleep 2
fi
shoot file-list
