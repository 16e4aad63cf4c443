#!/usr/bin/env bash
# Times `ziprepair extract` against `7z x` on one 256 MiB file compressed with
# each method the recovery stage decodes besides deflate: Deflate64 (our own
# decoder), bzip2, LZMA and xz (7-Zip writes them), zstd (written here with
# the zstd program, since 7-Zip's ZIP writer has no zstd). Warm cache: each
# command runs once before it is timed, then the two run in turn $RUNS times,
# each into an emptied folder, so that a change in the machine's load falls on
# both; the ratios (ziprepair / 7z) are the medians of the pairs' ratios, of
# wall-clock time and of CPU time (user and system), and the load average is
# printed beside them.
#
# Usage: bench/methods-bench.sh [DATA_DIR]
#   DATA_DIR   where the input and the archives are made and kept (default bench/out)
#   ZIPREPAIR  the program to time (default build/native/ziprepair)
#   RUNS       timed pairs per method (default 3)
#   SIZE_MIB   size of the input file (default 256)
#   METHODS    the methods to time (default "Deflate64 BZip2 LZMA xz zstd")
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-bench/out}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
runs=${RUNS:-3}
size_mib=${SIZE_MIB:-256}
work=$out/methods-bench-work

for tool in 7z zstd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "methods-bench: $tool is needed" >&2; exit 1; }
done
[ -x "$ziprepair" ] || { echo "methods-bench: build $ziprepair first (or set ZIPREPAIR)" >&2; exit 1; }
mkdir -p "$out"
ziprepair=$(realpath "$ziprepair")
out=$(realpath "$out")
data=$out/methods-$size_mib.txt

# Text of a few thousand made-up words, from a fixed seed: it compresses
# about as well as source code or logs do.
if [ ! -s "$data" ]; then
  python3 - "$data" "$size_mib" <<'PY'
import random, sys
random.seed(18)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9)))
         for _ in range(5000)]
target = int(sys.argv[2]) * 1024 * 1024
with open(sys.argv[1], 'wb') as f:
    written = 0
    while written < target:
        block = '\n'.join(' '.join(random.choices(words, k=10)) for _ in range(4096)) + '\n'
        data = block.encode()[:target - written]
        f.write(data)
        written += len(data)
PY
fi

# A ZIP archive of one zstd entry, the data compressed by the zstd program.
make_zstd_zip() {
  python3 - "$data" "$1" <<'PY'
import os, struct, subprocess, sys, zlib
source, target = sys.argv[1], sys.argv[2]
crc = 0
with open(source, 'rb') as f:
    for block in iter(lambda: f.read(1 << 20), b''):
        crc = zlib.crc32(block, crc)
packed = subprocess.run(['zstd', '-q', '-3', '-c', source], check=True, stdout=subprocess.PIPE).stdout
name = os.path.basename(source).encode()
size = os.path.getsize(source)
local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 63, 0, 93, 0, 0x5A21, crc, len(packed), size,
                    len(name), 0) + name
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 63, 63, 0, 93, 0, 0x5A21, crc,
                      len(packed), size, len(name), 0, 0, 0, 0, 0, 0) + name
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(packed), 0)
with open(target, 'wb') as f:
    f.write(local + packed + central + end)
PY
}

read -r -a methods <<<"${METHODS:-Deflate64 BZip2 LZMA xz zstd}"
for m in "${methods[@]}"; do
  archive=$out/methods-$size_mib-$m.zip
  [ -s "$archive" ] && continue
  echo "methods-bench: making $archive" >&2
  if [ "$m" = zstd ]; then
    make_zstd_zip "$archive"
  else
    (cd "$(dirname "$data")" && 7z a -tzip -mm="$m" -mx1 "$archive" "$(basename "$data")" >/dev/null)
  fi
done

# timed COMMAND...: empties $work and runs the command there; sets $wall and
# $cpu (seconds).
timed() {
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && /usr/bin/time -f "%e %U %S" -o "$out/methods-bench.time" "$@" >/dev/null 2>&1 \
    </dev/null) || true
  read -r wall user sys <"$out/methods-bench.time"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

# The extracted file must be the input, or the time means nothing.
check_output() {
  local got
  got=$(find "$work" -type f -name "$(basename "$data")" | head -n 1)
  [ -n "$got" ] && cmp -s "$got" "$data" || echo "WRONG OUTPUT"
}

report=$out/methods-bench.txt
{
  echo "Extract of a ${size_mib} MiB text file per method, warm cache, $runs pairs run in turn"
  echo "ratios = ziprepair / 7z x, medians of the pairs (below 1: ziprepair is faster)"
  printf "%-10s %5s %11s %9s %10s %9s %9s %13s  %s\n" "method" "MiB" "ziprepair s" "7z x s" \
    "wall ratio" "CPU ratio" "ours CPU" "load from-to" "check"
  for m in "${methods[@]}"; do
    archive=$out/methods-$size_mib-$m.zip
    timed "$ziprepair" extract --quiet -o . "$archive"
    check=$(check_output)
    timed 7z x -y "$archive"
    walls=() cpus=() ours_walls=() theirs_walls=() ours_cpus=()
    first_load=$(load)
    for _ in $(seq "$runs"); do
      timed "$ziprepair" extract --quiet -o . "$archive"
      ours_wall=$wall ours_cpu=$cpu
      timed 7z x -y "$archive"
      walls+=("$(ratio "$ours_wall" "$wall")") cpus+=("$(ratio "$ours_cpu" "$cpu")")
      ours_walls+=("$ours_wall") theirs_walls+=("$wall") ours_cpus+=("$ours_cpu")
    done
    printf "%-10s %5s %11s %9s %10s %9s %9s %13s  %s\n" "$m" "$(du -m "$archive" | cut -f1)" \
      "$(median "${ours_walls[@]}")" "$(median "${theirs_walls[@]}")" "$(median "${walls[@]}")" \
      "$(median "${cpus[@]}")" "$(median "${ours_cpus[@]}")" "$first_load-$(load)" \
      "${check:-same bytes}"
  done
} | tee "$report"
rm -rf "$work" "$out/methods-bench.time"
echo "methods-bench: figures kept in $report" >&2
