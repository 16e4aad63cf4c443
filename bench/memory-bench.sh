#!/usr/bin/env bash
# Peak memory of `ziprepair list` in both modes on a million local headers
# back to back, against the same command on an archive of one entry (what the
# process costs anyway) and, when there is one, a build from before a change.
# Also the signature scan's records held as the wizard holds them
# (scan_memory_bench), the part the 32-bit product must fit in its 2 GiB.
# Peak memory is GNU time's maximum RSS of one run (the runs are
# deterministic); the time is that run's wall-clock time.
#
# Usage: bench/memory-bench.sh [DATA_DIR]
#   DATA_DIR   where the test files are made and kept (default bench/out/memory);
#              existing files are reused, delete them to make new ones
#   BUILD      the build to measure (default build/native)
#   BASELINE   a folder with ziprepair and scan_memory_bench built from an
#              earlier commit, measured the same way (default build/baseline;
#              skipped when absent)
#   WIN64      the win64 build, measured under wine64 through
#              scripts/wine-run.sh (default build/win64; skipped when absent)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-bench/out/memory}
build=${BUILD:-build/native}
baseline=${BASELINE:-build/baseline}
win64=${WIN64:-build/win64}
command -v /usr/bin/time >/dev/null || { echo "memory-bench: GNU time is needed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "memory-bench: python3 is needed" >&2; exit 1; }
[ -x "$build/ziprepair" ] || { echo "memory-bench: build $build/ziprepair first" >&2; exit 1; }
mkdir -p "$out"

# The smallest complete entries: a local header, a name, one stored byte with
# its CRC-32. One-letter names cost nothing beyond the record; the second
# file's 16-letter names need room of their own.
make_headers() {  # path name-pattern
  [ -s "$1" ] && return
  echo "memory-bench: writing $1" >&2
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib

path, pattern = sys.argv[1], sys.argv[2]
data = b"x"
time, date = (14 << 11) | (15 << 5) | 15, (32 << 9) | (3 << 5) | 5
with open(path, "wb") as f:
    for i in range(1000000):
        name = (pattern % i if "%" in pattern else pattern).encode()
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, time, date,
                            zlib.crc32(data), len(data), len(data), len(name), 0))
        f.write(name + data)
PY
}
make_headers "$out/headers.bin" "a"
make_headers "$out/named-headers.bin" "dir/f%08d.txt"
tiny=$out/one-entry.bin
[ -s "$tiny" ] || head -c 32 "$out/headers.bin" >"$tiny"

windows() { echo "Z:$(realpath "$1" | sed 's#/#\\#g')"; }

# measure LABEL FILE COMMAND...: one run, prints the row.
measure() {
  local label=$1 file=$2
  shift 2
  local report
  report=$(mktemp)
  /usr/bin/time -o "$report" -f "%M %e" "$@" >/dev/null 2>&1 || true
  read -r kib secs <"$report"
  rm -f "$report"
  awk -v l="$label" -v f="$(basename "$file")" -v k="$kib" -v s="$secs" \
    'BEGIN { printf "%-44s %-18s %9.1f %8.2f\n", l, f, k / 1024, s }'
}

run_set() {  # NAME RUNNER... (the runner takes the program's arguments)
  local name=$1
  shift
  for file in "$tiny" "$out/headers.bin" "$out/named-headers.bin"; do
    local path=$file
    [ "$1" = scripts/wine-run.sh ] && path=$(windows "$file")
    for mode in standard advanced; do
      measure "$name list --mode $mode" "$file" "$@" list --quiet --mode "$mode" "$path"
    done
  done
}

records() {  # NAME PROGRAM...
  local name=$1
  shift
  for file in "$tiny" "$out/headers.bin" "$out/named-headers.bin"; do
    local path=$file
    [ "$1" = scripts/wine-run.sh ] && path=$(windows "$file")
    measure "$name scan_memory_bench" "$file" "$@" "$path"
  done
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf "%-44s %-18s %9s %8s\n" "program" "file" "peak MiB" "seconds"
run_set "$build/ziprepair" "$build/ziprepair"
[ -x "$build/bench/scan_memory_bench" ] && records "$build" "$build/bench/scan_memory_bench"
if [ -x "$baseline/ziprepair" ]; then
  run_set "$baseline/ziprepair (before)" "$baseline/ziprepair"
fi
if [ -x "$baseline/scan_memory_bench" ]; then
  records "$baseline (before)" "$baseline/scan_memory_bench"
fi
if [ -f "$win64/ziprepair.exe" ]; then
  scripts/wine-run.sh "$win64/ziprepair.exe" --version >/dev/null 2>&1 || true  # starts the prefix
  run_set "$win64/ziprepair.exe (wine64)" scripts/wine-run.sh "$win64/ziprepair.exe"
  if [ -f "$win64/bench/scan_memory_bench.exe" ]; then
    records "$win64 (wine64)" scripts/wine-run.sh "$win64/bench/scan_memory_bench.exe"
  fi
fi
echo "target: under 300 MB (286.1 MiB) on the million-header files in both modes"
