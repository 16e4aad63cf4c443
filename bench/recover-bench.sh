#!/usr/bin/env bash
# Times `ziprepair repair` and `ziprepair extract` on an archive whose central
# directory is cut off, against the tools people reach for on the same file:
# zip -FF (repair), 7z t (testing every CRC, what a repair must also do),
# 7z x and unzip (extraction). Warm cache: every command runs once before it is
# timed, then the best of $RUNS runs counts; each run writes into an emptied
# folder. Peak memory is GNU time's maximum RSS.
#
# Usage: bench/recover-bench.sh [DATA_DIR]
#   DATA_DIR   holds mixed.zip and mixed-no-central-directory.zip, as
#              bench/list-bench.sh makes them (default bench/out)
#   ZIPREPAIR  the program to time (default build/native/ziprepair)
#   RUNS       timed runs per command (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-bench/out}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
runs=${RUNS:-3}
archive=$out/mixed.zip
damaged=$out/mixed-no-central-directory.zip
work=$out/recover-bench-work

for tool in 7z zip unzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "recover-bench: $tool is needed" >&2; exit 1; }
done
[ -x "$ziprepair" ] || { echo "recover-bench: build $ziprepair first (or set ZIPREPAIR)" >&2; exit 1; }
if [ ! -s "$damaged" ] || [ ! -s "$archive" ]; then
  echo "recover-bench: run bench/list-bench.sh first to make $archive and $damaged" >&2
  exit 1
fi
# The commands below run inside $work; they need absolute paths.
ziprepair=$(realpath "$ziprepair")
archive=$(realpath "$archive")
damaged=$(realpath "$damaged")

# best_of COMMAND...: empties $work, runs the command there once to warm up,
# then $runs times; sets $secs (best wall-clock time) and $rss (that run's max
# RSS in MiB). Output is dropped; exit statuses are ignored because the tools
# complain about the damaged archive.
best_of() {
  local log
  log=$(mktemp)
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && "$@" >/dev/null 2>&1 </dev/null) || true
  secs=""
  rss=""
  for _ in $(seq "$runs"); do
    rm -rf "$work" && mkdir -p "$work"
    sync
    local start=$EPOCHREALTIME
    (cd "$work" && /usr/bin/time -f "%M" -o "$log" "$@" >/dev/null 2>&1 </dev/null) || true
    local e
    e=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    m=$(tail -n 1 "$log")
    if [ -z "$secs" ] || awk -v a="$e" -v b="$secs" 'BEGIN { exit !(a < b) }'; then
      secs=$e
      rss=$((m / 1024))
    fi
  done
  rm -f "$log"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }

# Files written below $work by the last command.
files_written() { find "$work" -type f | wc -l; }

report=$out/recover-bench.txt
{
  echo "Output stage on $(basename "$damaged") ($(du -m "$damaged" | cut -f1) MiB), warm cache, best of $runs"
  printf "%-44s %9s %9s %9s\n" "command" "seconds" "MiB RSS" "files"
  best_of "$ziprepair" repair --quiet -o . "$damaged"
  repair_secs=$secs
  printf "%-44s %9s %9s %9s\n" "ziprepair repair" "$secs" "$rss" "$(files_written)"
  best_of "$ziprepair" extract --quiet -o . "$damaged"
  extract_secs=$secs
  printf "%-44s %9s %9s %9s\n" "ziprepair extract" "$secs" "$rss" "$(files_written)"
  echo
  echo "Peers; ratio = ziprepair time / peer time (below 1: ziprepair is faster)"
  printf "%-44s %9s %9s %9s %9s\n" "peer" "seconds" "ratio" "MiB RSS" "files"
  best_of sh -c 'echo y | zip -FF "$1" --out repaired.zip' zip-ff "$damaged"
  printf "%-44s %9s %9s %9s %9s\n" "zip -FF (repair)" "$secs" "$(ratio "$repair_secs" "$secs")" \
    "$rss" "$(files_written)"
  best_of 7z t "$damaged"
  printf "%-44s %9s %9s %9s %9s\n" "7z t (repair; no output)" "$secs" \
    "$(ratio "$repair_secs" "$secs")" "$rss" "-"
  best_of 7z x -y "$damaged"
  printf "%-44s %9s %9s %9s %9s\n" "7z x (extract)" "$secs" "$(ratio "$extract_secs" "$secs")" \
    "$rss" "$(files_written)"
  # unzip cannot read an archive without its central directory: it extracts
  # the intact original instead.
  best_of unzip -qq -o "$archive"
  printf "%-44s %9s %9s %9s %9s\n" "unzip (extract; the intact archive)" "$secs" \
    "$(ratio "$extract_secs" "$secs")" "$rss" "$(files_written)"
} | tee "$report"
rm -rf "$work"
echo "recover-bench: figures kept in $report" >&2
