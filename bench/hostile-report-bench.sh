#!/usr/bin/env bash
# `ziprepair extract` (Advanced Mode) on files built to make the report and
# the work explode, at three sizes each: dense local header signatures
# ("PK\3\4" repeated), and headers 96 bytes apart that each declare a
# 65,535-byte name of control characters running over the headers after
# them. For each run: wall-clock time, peak memory (GNU time's maximum RSS),
# bytes written (terminal output, summary and files), and the growth
# exponent between sizes, log(time ratio) / log(size ratio), which stays near
# 1 when the cost grows in proportion to the input. A baseline build, when
# given, is run on the same files in the same script.
#
# Usage: bench/hostile-report-bench.sh [WORK_DIR]
#   WORK_DIR   where the inputs and outputs go (default bench/out/hostile)
#   ZIPREPAIR  the program to measure (default build/native/ziprepair)
#   BASELINE   an earlier ziprepair to measure the same way (optional; slow:
#              minutes on the larger inputs)
#   SIZES      the sizes in KiB (default "256 512 1024")
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-bench/out/hostile}
ziprepair=$(realpath "${ZIPREPAIR:-build/native/ziprepair}")
baseline=${BASELINE:-}
sizes=${SIZES:-256 512 1024}
command -v /usr/bin/time >/dev/null || { echo "hostile-report-bench: GNU time is needed" >&2; exit 1; }
mkdir -p "$out"

make_inputs() {  # KIB
  python3 - "$out" "$1" <<'PY'
import os, struct, sys, zlib
out, kib = sys.argv[1], int(sys.argv[2])
size = kib * 1024
with open(os.path.join(out, "dense-%d.bin" % kib), "wb") as f:
    f.write(b"PK\x03\x04" * (size // 4))
with open(os.path.join(out, "names-%d.bin" % kib), "wb") as f:
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0x6000, 0x5A21,
                         zlib.crc32(b"x"), 1, 1, 65535, 0)
    f.write((header + b"\x01" * 66) * (size // 96))
PY
}

# run PROGRAM FILE: prints "seconds peak-MiB bytes-written".
run() {
  local program=$1 file=$2 work report
  work=$(mktemp -d "$out/run.XXXXXX")
  report=$(mktemp)
  /usr/bin/time -o "$report" -f "%e %M" "$program" extract --mode advanced -o "$work" "$file" \
    >"$work.stdout" 2>/dev/null </dev/null || true
  read -r secs kib < <(tail -n 1 "$report")
  local written
  written=$(($(du -sb "$work" | cut -f1) + $(stat -c %s "$work.stdout")))
  rm -rf "$work" "$work.stdout" "$report"
  awk -v s="$secs" -v k="$kib" -v w="$written" 'BEGIN { printf "%s %.1f %d\n", s, k / 1024, w }'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-10s %-8s %-6s %9s %9s %13s %9s\n' build input KiB seconds "peak MiB" "bytes written" exponent
for kib in $sizes; do make_inputs "$kib"; done
for build in new ${baseline:+baseline}; do
  program=$ziprepair
  [ "$build" = baseline ] && program=$(realpath "$baseline")
  for kind in dense names; do
    previous_kib="" previous_secs=""
    for kib in $sizes; do
      read -r secs mib written < <(run "$program" "$out/$kind-$kib.bin")
      exponent=-
      if [ -n "$previous_kib" ]; then
        exponent=$(awk -v a="$previous_secs" -v b="$secs" -v x="$previous_kib" -v y="$kib" \
          'BEGIN { if (a <= 0 || b <= 0) print "-"; else printf "%.2f", log(b / a) / log(y / x) }')
      fi
      printf '%-10s %-8s %-6s %9s %9s %13s %9s\n' "$build" "$kind" "$kib" "$secs" "$mib" "$written" \
        "$exponent"
      previous_kib=$kib previous_secs=$secs
    done
  done
done
