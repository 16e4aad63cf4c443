#!/usr/bin/env bash
# Times the output page's Save on the damaged 1 GiB archive of
# bench/list-bench.sh in each mode, against the same output stage run alone in
# the same program, and times `ziprepair.exe repair` / `extract` on the same
# archive under the same Wine as a whole process (its start included), for
# the ratio page / command line. Prints one line per mode.
#
# Usage: bench/save-bench.sh [BUILD_DIR] [DATA_DIR]
#   BUILD_DIR  a Windows build that runs here (default build/win64)
#   DATA_DIR   holds mixed-no-central-directory.zip (default bench/out)
#   RUNS       timed runs per mode, best counts (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/win64}
out=${2:-bench/out}
runs=${RUNS:-3}
bench=$build/bench/gui/gui_save_bench.exe
cli=$build/ziprepair.exe
damaged=$out/mixed-no-central-directory.zip
for exe in "$bench" "$cli"; do
  [ -x "$exe" ] || { echo "save-bench: build $exe first" >&2; exit 1; }
done
[ -s "$damaged" ] || { echo "save-bench: run bench/list-bench.sh first to make $damaged" >&2; exit 1; }
work=$(realpath "$out")/save-bench-work
windows() { echo "Z:$(realpath "$1" | sed 's#/#\\#g')"; }

for mode in standard advanced; do
  rm -rf "$work" && mkdir -p "$work"
  page=$(scripts/wine-run.sh "$bench" "$(windows "$damaged")" "$(windows "$work")" "$mode" "$runs")
  command=$([ "$mode" = standard ] && echo repair || echo extract)
  best=
  for run in $(seq "$runs"); do
    mkdir -p "$work/cli-$run"
    start=$(date +%s%N)
    scripts/wine-run.sh "$cli" "$command" --mode "$mode" --quiet -o "$(windows "$work/cli-$run")" \
      "$(windows "$damaged")" >/dev/null || true
    took=$(($(date +%s%N) - start))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  page_s=$(sed -E 's/.* page ([0-9.]+) s.*/\1/' <<<"$page")
  awk -v page="$page" -v command="$command" -v best="$best" -v page_s="$page_s" 'BEGIN {
    printf "%s; ziprepair.exe %s (whole process) %.3f s; page / ziprepair.exe %.2f\n",
      page, command, best / 1e9, page_s / (best / 1e9) }'
done
rm -rf "$work"
