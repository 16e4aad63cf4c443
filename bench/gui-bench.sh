#!/usr/bin/env bash
# Times the scan preview page from its start to the end of its run, in each
# mode, against the same engine run alone in the same program (what
# `ziprepair list` does before it prints), on an archive of 20,000 small
# stored entries. Prints the times and the ratio page / engine per mode.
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
[ -x "$bench" ] || { echo "gui-bench: build $bench first (cmake --build $build --target gui_preview_bench)" >&2; exit 1; }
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
scripts/wine-run.sh "$bench" "$windows_path" "$runs"
