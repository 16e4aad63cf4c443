#!/usr/bin/env bash
# The file list page's Search files on prepared trees of 500 and 5,000 empty
# archives (50 folders, a few levels deep): first into an empty list, then
# again, when every path is a duplicate and only the first message shows.
# Prints each run's time and paths per second, then the time per row at
# 5,000 over the time per row at 500 (1.00: no slower per row at scale).
#
# Usage: bench/file-list-bench.sh [BUILD_DIR] [DATA_DIR]
#   BUILD_DIR  a Windows build that runs here (default build/win64)
#   DATA_DIR   where the trees are made and kept (default bench/out)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/win64}
out=${2:-bench/out}
bench=$build/bench/gui/gui_file_list_bench.exe
[ -x "$bench" ] || { echo "file-list-bench: build $bench first (cmake --build $build --target gui_file_list_bench)" >&2; exit 1; }
mkdir -p "$out"
windows_paths=()
for n in 500 5000; do
  tree=$out/file-list-$n
  if [ ! -d "$tree" ]; then
    for ((i = 0; i < n; i++)); do
      folder=$tree/group$((i % 50))/sub$((i % 7))
      mkdir -p "$folder"
      : >"$folder/archive$i.zip"
    done
  fi
  windows_paths+=("Z:$(cd "$tree" && pwd | sed 's#/#\\#g')")
done
result=$(scripts/wine-run.sh "$bench" "${windows_paths[@]}")
echo "$result"
echo "$result" | awk '
  /^rows/ { n = $2 + 0; new[n] = $4 / n; again[n] = $11 / n }
  END { if (new[500] && new[5000]) printf "per row, 5000 / 500: new %.2f, again %.2f\n", new[5000] / new[500], again[5000] / again[500] }'
