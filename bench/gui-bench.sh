#!/usr/bin/env bash
# Times the scan preview page from its start to the end of its run, in each
# mode, against the same engine run alone in the same program (what
# `ziprepair list` does before it prints), on an archive of 20,000 small
# stored entries. Prints the times and the ratio page / engine per mode,
# then the floor under the Standard run: the page gets every report of the
# block scan by one cross-thread send, so its time is at least the sends it
# got (counted) over the bare sends per second measured here.
#
# Usage: bench/gui-bench.sh [BUILD_DIR] [DATA_DIR]
#   BUILD_DIR  a Windows build that runs here (default build/win64)
#   DATA_DIR   where the archive is made and kept (default bench/out)
#   RUNS       timed runs per mode, best counts (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/win64}
out=${2:-bench/out}
runs=${RUNS:-3}
bench=$build/bench/gui/gui_preview_bench.exe
sends=$build/bench/gui/gui_send_bench.exe
for exe in "$bench" "$sends"; do
  [ -x "$exe" ] || { echo "gui-bench: build $exe first (cmake --build $build --target gui_preview_bench gui_send_bench)" >&2; exit 1; }
done
mkdir -p "$out"
archive=$out/gui-20000.zip
if [ ! -s "$archive" ]; then
  python3 - "$archive" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for i in range(20000):
        z.writestr("folder%02d/file%05d.txt" % (i % 50, i), ("entry %d\n" % i) * 4)
PY
fi
windows_path="Z:$(cd "$(dirname "$archive")" && pwd | sed 's#/#\\#g')\\$(basename "$archive")"
pages=$(scripts/wine-run.sh "$bench" "$windows_path" "$runs")
echo "$pages"
floor=$(scripts/wine-run.sh "$sends" 20000 1 0)
echo "$floor"
printf '%s\n%s\n' "$pages" "$floor" | awk '
  /^standard/ { for (i = 1; i < NF; i++) { if ($i == "sends") n = $(i + 1); if ($i == "page") page = $(i + 1); if ($i == "engine") engine = $(i + 1) } }
  /GetMessage/ { for (i = 1; i < NF; i++) if ($i == "sends/s,") rate = $(i - 1) }
  END { if (n && rate) printf "standard floor: %d sends at %s sends/s = %.3f s, %.1f x engine; page / floor %.2f\n", n, rate, n / rate, n / rate / engine, page / (n / rate) }'
