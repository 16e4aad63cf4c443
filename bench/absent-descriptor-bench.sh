#!/usr/bin/env bash
# Times `ziprepair repair` and `ziprepair extract` on 16,000 small stored
# entries whose headers set flag bit 3 (sizes and CRC-32 0) although no data
# descriptor follows any of them, so that every entry's end must be found by
# the boundary search, against the same entries with their sizes and CRC-32 in
# the headers. Best of $RUNS runs each, warm cache.
#
# Usage: bench/absent-descriptor-bench.sh [WORK_DIR]
#   WORK_DIR   where the two archives are made (default bench/out)
#   ZIPREPAIR  the program to time (default build/native/ziprepair)
#   RUNS       timed runs per command (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-bench/out}
ziprepair=$(realpath "${ZIPREPAIR:-build/native/ziprepair}")
runs=${RUNS:-3}
mkdir -p "$out"
plain=$out/stored-16000.zip
flagged=$out/stored-16000-absent-descriptors.zip

python3 - "$plain" "$flagged" <<'PY'
import struct, sys, zlib
plain, flagged = sys.argv[1], sys.argv[2]
for path, deferred in ((plain, False), (flagged, True)):
    with open(path, "wb") as f:
        for i in range(16000):
            name = ("f%05d.txt" % i).encode()
            data = (("entry %d " % i) * (20 + i % 7)).encode()
            crc = zlib.crc32(data)
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8 if deferred else 0, 0, 0,
                                0x5A21, 0 if deferred else crc, 0 if deferred else len(data),
                                0 if deferred else len(data), len(name), 0))
            f.write(name + data)
PY

# best COMMAND...: prints the best wall-clock time of $runs runs, in seconds.
best() {
  local best="" work
  work=$(mktemp -d)
  for _ in $(seq "$runs"); do
    rm -rf "${work:?}"/*
    local start=$EPOCHREALTIME
    "$@" -o "$work" >/dev/null 2>&1 </dev/null || true
    local e
    e=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$e" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$e; fi
  done
  rm -rf "$work"
  echo "$best"
}

printf '%-8s %12s %22s %7s\n' command "sizes given" "descriptors absent" ratio
for command in repair extract; do
  a=$(best "$ziprepair" "$command" --quiet "$plain")
  b=$(best "$ziprepair" "$command" --quiet "$flagged")
  printf '%-8s %11ss %21ss %6sx\n' "$command" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }')"
done
