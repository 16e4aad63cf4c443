#!/usr/bin/env bash
# Times `ziprepair extract` against `unzip` on two archives whose entries cost
# little each, so that any step repeated for every earlier entry shows:
# 100,000 tiny entries with one name (each needs a free name, "same (n).txt"),
# and 200,000 distinct tiny entries. unzip runs on the intact archive (with -o,
# as it overwrites rather than numbers the copies). Best of $RUNS runs, each
# into an emptied folder; the ratio is ziprepair's time over unzip's.
#
# Usage: bench/names-bench.sh [WORK_DIR]
#   WORK_DIR   where the archives and the output go (default bench/out/names)
#   ZIPREPAIR  the program to time (default build/native/ziprepair)
#   RUNS       timed runs per command (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-bench/out/names}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
runs=${RUNS:-3}
for tool in unzip python3; do
  command -v "$tool" >/dev/null || { echo "names-bench: $tool is needed" >&2; exit 1; }
done
[ -x "$ziprepair" ] || { echo "names-bench: build $ziprepair first (or set ZIPREPAIR)" >&2; exit 1; }
mkdir -p "$work"
ziprepair=$(realpath "$ziprepair")
work=$(realpath "$work")

make_archive() {  # path count one-name
  [ -s "$1" ] && return
  python3 - "$1" "$2" "$3" <<'PY'
import sys, warnings, zipfile
path, count, one = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
warnings.simplefilter("ignore")  # duplicate names are the point
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    for i in range(count):
        name = "same.txt" if one else "d%03d/f%06d.txt" % (i // 1000, i)
        z.writestr(name, b"%d\n" % i)
PY
}

best_of() {  # sets $secs: the best wall-clock time of $runs runs in $work/out
  secs=""
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 </dev/null || true
    local e
    e=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$secs" ] || awk -v a="$e" -v b="$secs" 'BEGIN { exit !(a < b) }'; then secs=$e; fi
  done
}

printf "%-34s %10s %10s %7s\n" archive unzip ziprepair ratio
for row in "one-name:100000:1" "distinct:200000:0"; do
  IFS=: read -r label count one <<<"$row"
  archive=$work/$label.zip
  make_archive "$archive" "$count" "$one"
  best_of unzip -o -qq "$archive" -d "$work/out"
  base=$secs
  best_of "$ziprepair" extract --quiet -o "$work/out" "$archive"
  files=$(find "$work/out" -type f -name '*.txt' ! -name '*-report*' | wc -l)
  [ "$files" -eq "$count" ] || { echo "names-bench: $files files for $count entries" >&2; exit 1; }
  ratio=$(awk -v a="$secs" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
  printf "%-34s %9ss %9ss %6sx\n" "$label ($count entries)" "$base" "$secs" "$ratio"
done
rm -rf "$work/out"
