#!/usr/bin/env bash
# Times `ziprepair repair` and `extract` against a baseline build on the
# 1 GiB archive of bench/list-bench.sh (intact, and with its central directory
# cut off), and the same archive as 4 byte-split volumes against the unsplit
# archive. Warm cache: every command runs once before it is timed, then the
# best of $RUNS runs counts. Prints each time and the ratios.
#
# Usage: bench/split-bench.sh [DATA_DIR]
#   DATA_DIR        holds mixed.zip and mixed-no-central-directory.zip, as
#                   bench/list-bench.sh makes them (default bench/out)
#   ZIPREPAIR       the program to time (default build/native/ziprepair)
#   ZIPREPAIR_BASE  the baseline build to compare with (required)
#   RUNS            timed runs per command (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-bench/out}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
base=${ZIPREPAIR_BASE:?set ZIPREPAIR_BASE to the baseline ziprepair}
runs=${RUNS:-3}
archive=$out/mixed.zip
damaged=$out/mixed-no-central-directory.zip
work=$out/split-bench-work

if [ ! -s "$damaged" ] || [ ! -s "$archive" ]; then
  echo "split-bench: run bench/list-bench.sh first to make $archive and $damaged" >&2
  exit 1
fi
ziprepair=$(realpath "$ziprepair")
base=$(realpath "$base")
archive=$(realpath "$archive")
damaged=$(realpath "$damaged")

# Four byte-split volumes of the intact archive.
volumes=$(realpath "$out")/volumes
if [ ! -s "$volumes/mixed.zip.004" ]; then
  mkdir -p "$volumes"
  size=$(stat -c %s "$archive")
  split -a 3 -d --numeric-suffixes=1 -b $(((size + 3) / 4)) "$archive" "$volumes/mixed.zip."
fi

# best_of COMMAND...: sets $secs, the best wall-clock time of $runs runs in an
# emptied folder, after one run to warm the cache.
best_of() {
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && "$@" >/dev/null 2>&1 </dev/null) || true
  secs=""
  for _ in $(seq "$runs"); do
    rm -rf "$work" && mkdir -p "$work"
    sync
    local start=$EPOCHREALTIME
    (cd "$work" && "$@" >/dev/null 2>&1 </dev/null) || true
    local e
    e=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$secs" ] || awk -v a="$e" -v b="$secs" 'BEGIN { exit !(a < b) }'; then secs=$e; fi
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

printf '%-40s %9s %9s %7s\n' "command" "this" "against" "ratio"
for command in repair extract; do
  for file in "$archive" "$damaged"; do
    best_of "$ziprepair" "$command" -o . --quiet "$file"
    now=$secs
    best_of "$base" "$command" -o . --quiet "$file"
    printf '%-40s %8ss %8ss %7s\n' "$command $(basename "$file") (baseline)" "$now" "$secs" \
      "$(ratio "$now" "$secs")"
  done
  best_of "$ziprepair" "$command" -o . --quiet "$volumes/mixed.zip.001"
  split_secs=$secs
  best_of "$ziprepair" "$command" -o . --quiet "$archive"
  printf '%-40s %8ss %8ss %7s\n' "$command 4 volumes (unsplit)" "$split_secs" "$secs" \
    "$(ratio "$split_secs" "$secs")"
done
