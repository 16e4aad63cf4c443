#!/usr/bin/env bash
# Times `ziprepair repair` against `7z t` (which also checks every CRC) and
# `ziprepair extract` against `7z x`, on archives whose central directory is
# cut off: about 1 GiB of deflated text, about 1 GiB of stored random data,
# and 200,000 small deflated entries. Runs alternate between the commands
# compared, after one warm-up run each, and the median of $RUNS counts, so a
# machine shared with other work shifts both sides alike. Output goes to
# tmpfs. Extraction is also set against its floor on this machine:
# inflate_floor on the intact archive reads each entry with one pread,
# inflates and CRC-checks it on both cores and writes it to its own file
# (create, write, close: the least any extraction must do per file, with each
# folder made once).
#
# Usage: bench/recover-bench.sh [DATA_DIR]
#   DATA_DIR   where the archives are made and kept (default bench/out);
#              existing ones are reused, delete them to make new ones
#   ZIPREPAIR  the program to time (default build/native/ziprepair)
#   FLOOR      the floor program (default build/native/bench/inflate_floor)
#   RUNS       timed runs per command (default 5)
#   SETS       which archives (default "deflate stored small")
#   WORK       the output folder, on tmpfs (default /dev/shm/qzr-recover-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-bench/out}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
floor=${FLOOR:-build/native/bench/inflate_floor}
runs=${RUNS:-5}
sets=${SETS:-deflate stored small}
work=${WORK:-/dev/shm/qzr-recover-bench}

for tool in python3 7z; do
  command -v "$tool" >/dev/null || { echo "recover-bench: $tool is needed" >&2; exit 1; }
done
for program in "$ziprepair" "$floor"; do
  [ -x "$program" ] || { echo "recover-bench: build $program first" >&2; exit 1; }
done
mkdir -p "$out"
ziprepair=$(realpath "$ziprepair")
floor=$(realpath "$floor")

# make_set NAME: writes $out/NAME.zip and $out/NAME-cut.zip (the same bytes up
# to its central directory) unless they exist.
make_set() {
  local intact=$out/$1.zip cut=$out/$1-cut.zip
  if [ ! -s "$intact" ]; then
    echo "recover-bench: writing $intact" >&2
    python3 - "$1" "$intact" <<'PY'
import os, random, sys, zipfile

kind, path = sys.argv[1], sys.argv[2]
rng = random.Random(20261214)
letters = "abcdefghijklmnopqrstuvwxyz"
words = ["".join(rng.choices(letters, k=rng.randint(2, 10))) for _ in range(5000)]
corpus = "\n".join(" ".join(rng.choices(words, k=12)) for _ in range(300000)).encode()
target = 1 << 30

def text(size):
    start = rng.randrange(len(corpus) - size)
    return corpus[start:start + size]

with zipfile.ZipFile(path, "w", allowZip64=True) as zf:
    stamp = (2024, 5, 17, 9, 30, 12)
    if kind == "small":
        for i in range(200000):
            name = "d%03d/s%02d/note%06d.txt" % (i % 300, i % 13, i)
            zf.writestr(zipfile.ZipInfo(name, stamp), text(rng.randint(500, 3500)),
                        compress_type=zipfile.ZIP_DEFLATED)
    else:
        i = 0
        while zf.fp.tell() < target:
            name = "d%03d/s%02d/%s%05d" % (i % 200, i % 17, kind, i)
            if kind == "deflate":
                data, method = text(rng.randint(16 * 1024, 240 * 1024)), zipfile.ZIP_DEFLATED
            else:
                data, method = os.urandom(rng.randint(1024, 178 * 1024)), zipfile.ZIP_STORED
            zf.writestr(zipfile.ZipInfo(name, stamp), data, compress_type=method)
            i += 1
PY
  fi
  if [ ! -s "$cut" ]; then
    python3 - "$intact" "$cut" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as zf:
    cut = zf.start_dir
with open(sys.argv[1], "rb") as f, open(sys.argv[2], "wb") as g:
    g.write(f.read(cut))
PY
  fi
}

# timed COMMAND...: runs the command in an emptied $work and prints its
# wall-clock seconds; output and exit status are dropped (the peers complain
# about the missing central directory).
timed() {
  rm -rf "$work" && mkdir -p "$work"
  local start=$EPOCHREALTIME
  (cd "$work" && "$@" >/dev/null 2>&1 </dev/null) || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

report=$out/recover-bench.txt
{
  echo "Central directory cut off, warm cache, output on tmpfs, median of $runs alternated runs"
  printf "%-8s %8s %8s %6s   %8s %8s %6s   %8s %6s\n" set repair "7z t" ratio extract "7z x" ratio floor "x flr"
  for set in $sets; do
    make_set "$set"
    cut=$(realpath "$out/$set-cut.zip")
    intact=$(realpath "$out/$set.zip")
    declare -A t=()
    commands=(repair test extract x floor)
    run() {
      case $1 in
        repair) timed "$ziprepair" repair --quiet -o . "$cut" ;;
        test) timed 7z t "$cut" ;;
        extract) timed "$ziprepair" extract --quiet -o . "$cut" ;;
        x) timed 7z x -y "$cut" ;;
        floor) timed "$floor" "$intact" . ;;
      esac
    }
    for c in "${commands[@]}"; do run "$c" >/dev/null; done
    for _ in $(seq "$runs"); do
      for c in "${commands[@]}"; do t[$c]="${t[$c]:-} $(run "$c")"; done
    done
    declare -A m=()
    for c in "${commands[@]}"; do m[$c]=$(echo "${t[$c]}" | tr ' ' '\n' | grep . | median); done
    printf "%-8s %8s %8s %6s   %8s %8s %6s   %8s %6s\n" "$set" "${m[repair]}" "${m[test]}" \
      "$(ratio "${m[repair]}" "${m[test]}")" "${m[extract]}" "${m[x]}" \
      "$(ratio "${m[extract]}" "${m[x]}")" "${m[floor]}" "$(ratio "${m[extract]}" "${m[floor]}")"
    unset t m
  done
} | tee "$report"
rm -rf "$work"
echo "recover-bench: figures kept in $report" >&2
