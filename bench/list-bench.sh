#!/usr/bin/env bash
# Times `ziprepair list` in both modes against reading the same file with cat,
# the signature scan also against header_walk (one read per local header,
# nothing searched or printed: bench/HeaderWalk.cpp), and both against
# bsdtar -tf, 7z l and zip -FF on an archive whose central directory is gone. Warm cache: every command runs once before it is timed,
# then the best of $RUNS runs counts. Peak memory is GNU time's maximum RSS.
#
# Usage: bench/list-bench.sh [DATA_DIR]
#   DATA_DIR   where the test files are made and kept (default bench/out);
#              existing files are reused, delete them to make new ones
#   ZIPREPAIR  the program to time (default build/native/ziprepair)
#   WALK       the header walk (default header_walk beside ziprepair's bench/)
#   RUNS       timed runs per command (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-bench/out}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
walk=${WALK:-$(dirname "$ziprepair")/bench/header_walk}
runs=${RUNS:-3}
mkdir -p "$out"
archive=$out/mixed.zip
damaged=$out/mixed-no-central-directory.zip
random=$out/random.bin

for tool in python3 bsdtar 7z zip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "list-bench: $tool is needed" >&2; exit 1; }
done
[ -x "$ziprepair" ] || { echo "list-bench: build $ziprepair first (or set ZIPREPAIR)" >&2; exit 1; }
[ -x "$walk" ] || { echo "list-bench: build $walk first (or set WALK)" >&2; exit 1; }

if [ ! -s "$archive" ]; then
  echo "list-bench: writing $archive (about 1 GiB, 20,000 entries)" >&2
  python3 - "$archive" <<'PY'
import os, random, sys, zipfile

rng = random.Random(20261213)
# Compressible text: lines of words from a fixed vocabulary, sliced per entry.
letters = "abcdefghijklmnopqrstuvwxyz"
words = ["".join(rng.choices(letters, k=rng.randint(2, 10))) for _ in range(5000)]
corpus = "\n".join(" ".join(rng.choices(words, k=12)) for _ in range(150000)).encode()

entries = [("text", i) for i in range(10000)] + [("random", i) for i in range(10000)]
rng.shuffle(entries)
with zipfile.ZipFile(sys.argv[1], "w") as zf:
    for kind, i in entries:
        folder = "d%03d/s%02d" % (i % 200, i % 17)
        if kind == "text":
            size = rng.randint(4 * 1024, 76 * 1024)
            start = rng.randrange(len(corpus) - size)
            zf.writestr(zipfile.ZipInfo("%s/notes%05d.txt" % (folder, i), (2024, 5, 17, 9, 30, 12)),
                        corpus[start:start + size], compress_type=zipfile.ZIP_DEFLATED)
        else:
            size = rng.randint(1024, 178 * 1024)
            zf.writestr(zipfile.ZipInfo("%s/blob%05d.bin" % (folder, i), (2023, 11, 2, 17, 4, 40)),
                        os.urandom(size), compress_type=zipfile.ZIP_STORED)
PY
fi

if [ ! -s "$damaged" ]; then
  echo "list-bench: writing $damaged (central directory cut off)" >&2
  python3 - "$archive" "$damaged" <<'PY'
import shutil, struct, sys

src, dst = sys.argv[1], sys.argv[2]
with open(src, "rb") as f:
    f.seek(-22, 2)  # end of central directory record, no comment
    eocd = f.read(22)
assert eocd[:4] == b"PK\x05\x06", "unexpected archive end"
central_offset = struct.unpack("<I", eocd[16:20])[0]
with open(src, "rb") as f, open(dst, "wb") as g:
    remaining = central_offset
    while remaining:
        chunk = f.read(min(remaining, 1 << 24))
        g.write(chunk)
        remaining -= len(chunk)
PY
fi

if [ ! -s "$random" ]; then
  echo "list-bench: writing $random (1 GiB of random bytes)" >&2
  head -c 1073741824 /dev/urandom >"$random"
fi

# best_of COMMAND...: runs the command once to warm up, then $runs times;
# sets $secs (best wall-clock time) and $rss (that run's max RSS in MiB). Output is dropped;
# exit statuses are ignored because the tools complain about the damaged copy.
best_of() {
  local log
  log=$(mktemp)
  "$@" >/dev/null 2>&1 </dev/null || true
  secs=""
  rss=""
  for _ in $(seq "$runs"); do
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$log" "$@" >/dev/null 2>&1 </dev/null || true
    local e
    e=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    # GNU time puts "Command exited with non-zero status" first; the figure is last.
    m=$(tail -n 1 "$log")
    if [ -z "$secs" ] || awk -v a="$e" -v b="$secs" 'BEGIN { exit !(a < b) }'; then
      secs=$e
      rss=$((m / 1024))
    fi
  done
  rm -f "$log"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }

# Entries each program lists (the tools report errors on the damaged copy, so
# their statuses are ignored here too).
count_rows() {
  { "$ziprepair" list --quiet --format tsv --mode "$1" "$2" 2>/dev/null || true; } |
    tail -n +2 | wc -l
}
count_bsdtar() { { bsdtar -tf "$1" 2>/dev/null || true; } | wc -l; }
count_7z() {
  { 7z l -slt "$1" 2>/dev/null || true; } | awk '/^Path = / { n++ } END { print (n > 1 ? n - 1 : 0) }'
}

report=$out/list-bench.txt
{
  echo "ziprepair list, warm cache, best of $runs; ratio = time / time of cat on the same file,"
  echo "and for the signature scan on the archives also / time of the header walk"
  printf "%-38s %9s %9s %9s %9s %9s\n" "file / command" "seconds" "x cat" "x walk" "MiB RSS" \
    "entries"
  for file in "$archive" "$damaged" "$random"; do
    best_of cat "$file"
    cat_secs=$secs
    printf "%-38s %9s %9s %9s %9s %9s\n" "$(basename "$file")  cat" "$cat_secs" "1.000" "-" \
      "$rss" "-"
    walk_secs=""
    if [ "$file" != "$random" ]; then
      best_of "$walk" "$file"
      walk_secs=$secs
      printf "%-38s %9s %9s %9s %9s %9s\n" "  header walk" "$walk_secs" \
        "$(ratio "$walk_secs" "$cat_secs")" "1.000" "$rss" "$("$walk" "$file")"
    fi
    for mode in standard advanced; do
      best_of "$ziprepair" list --quiet --format tsv --mode "$mode" "$file"
      x_walk="-"
      if [ "$mode" = advanced ] && [ -n "$walk_secs" ]; then x_walk=$(ratio "$secs" "$walk_secs"); fi
      printf "%-38s %9s %9s %9s %9s %9s\n" "  ziprepair list --mode $mode" "$secs" \
        "$(ratio "$secs" "$cat_secs")" "$x_walk" "$rss" "$(count_rows "$mode" "$file")"
      if [ "$file" = "$damaged" ]; then
        printf -v "damaged_$mode" %s "$secs"
      fi
    done
  done
  echo
  echo "Other tools on $(basename "$damaged"); ratio = ziprepair time / tool time (below 1: ziprepair is faster)"
  printf "%-38s %9s %9s %9s %9s %9s\n" "tool" "seconds" "standard" "advanced" "MiB RSS" \
    "entries"
  for tool in bsdtar 7z zip-ff; do
    case $tool in
      bsdtar)
        best_of bsdtar -tf "$damaged"
        label="bsdtar -tf"
        found=$(count_bsdtar "$damaged")
        ;;
      7z)
        best_of 7z l "$damaged"
        label="7z l"
        found=$(count_7z "$damaged")
        ;;
      zip-ff)
        best_of sh -c 'rm -f "$2"; echo y | zip -FF "$1" --out "$2"' zip-ff "$damaged" \
          "$out/zip-ff.zip"
        label="zip -FF"
        found="-"
        ;;
    esac
    printf "%-38s %9s %9s %9s %9s %9s\n" "$label" "$secs" "$(ratio "$damaged_standard" "$secs")" \
      "$(ratio "$damaged_advanced" "$secs")" "$rss" "$found"
  done
} | tee "$report"
rm -f "$out/zip-ff.zip"
echo "list-bench: figures kept in $report" >&2
