#!/usr/bin/env bash
# How much of a damaged deflate entry comes back at its true offsets, and what
# the salvage costs. For each kind of text (prose, CSV, log lines, binary
# records; 15 MB each, seeded, zipped by Info-ZIP at level 6) one 512-byte
# sector of the compressed data is zeroed at the middle, and separately 4 KiB
# are overwritten with noise; `ziprepair extract` writes the salvaged file.
# Exact: bytes equal to the original at their offsets, split into known and
# inferred (from the JSON report); forward: the same count for a plain
# forward decode that runs on through the damage (what inflate gives, the
# output before this salvage existed). Time: extracting a 100 MB log entry
# with one zeroed sector against extracting the intact archive (one inflate
# and CRC-32 of the same entry), best of $RUNS runs each, as a ratio.
#
# Usage: bench/salvage-bench.sh [WORK_DIR]
#   WORK_DIR   where the archives are made (default bench/out/salvage)
#   ZIPREPAIR  the program to run (default build/native/ziprepair)
#   RUNS       timed runs per command (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-bench/out/salvage}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
runs=${RUNS:-3}
for tool in zip python3; do
  command -v "$tool" >/dev/null || { echo "salvage-bench: $tool is needed" >&2; exit 1; }
done
[ -x "$ziprepair" ] || { echo "salvage-bench: build $ziprepair first (or set ZIPREPAIR)" >&2; exit 1; }
ziprepair=$(realpath "$ziprepair")
mkdir -p "$work"
work=$(realpath "$work")
tools=$work/tools.py

cat >"$tools" <<'PY'
import json, random, struct, sys, zlib

WORDS = ("error warning request response session timeout connect retry cache server "
         "client queue worker job task write read open close user").split()

def generate(kind, size, seed):
    r = random.Random(seed)
    out, n, row = [], 0, 0
    while n < size:
        if kind == "text":
            line = " ".join(r.choice(WORDS) for _ in range(r.randint(5, 15))).capitalize() + ".\n"
        elif kind == "csv":
            line = "%d,%s,%s,%.2f,%d,%s\n" % (row, r.choice(WORDS), r.choice(WORDS).upper(),
                                              r.random() * 1000, r.randint(0, 10**6),
                                              r.choice(["yes", "no", "maybe"]))
        elif kind == "log":
            line = "2024-%02d-%02d %02d:%02d:%02d.%03d [%s] %s: %s %s id=%d took %dms\n" % (
                r.randint(1, 12), r.randint(1, 28), r.randint(0, 23), r.randint(0, 59),
                r.randint(0, 59), r.randint(0, 999), r.choice(["INFO", "WARN", "ERROR"]),
                r.choice(WORDS), r.choice(WORDS), r.choice(WORDS), r.randint(1, 99999),
                r.randint(1, 5000))
        else:
            line = "".join(chr(r.randint(0, 255)) if r.random() < 0.3 else r.choice("ABCDEFGH\0\1\2")
                           for _ in range(64))
        out.append(line)
        n += len(line)
        row += 1
    sys.stdout.buffer.write("".join(out).encode("latin1")[:size])

def data_span(archive):
    d = open(archive, "rb").read()
    name, extra = struct.unpack("<HH", d[26:30])
    return d, 30 + name + extra, struct.unpack("<I", d[18:22])[0]

def damage(archive, how, target):
    d, start, size = data_span(archive)
    d = bytearray(d)
    at = start + size // 2
    if how == "sector":
        at -= at % 512
        d[at:at + 512] = bytes(512)
    else:
        d[at:at + 4096] = random.Random(7).randbytes(4096)
    open(target, "wb").write(d)

def forward(archive, original):
    d, start, size = data_span(archive)
    # Fed in small pieces, so that what came before a refusal is kept.
    z = zlib.decompressobj(-15)
    out = []
    try:
        for at in range(start, start + size, 4096):
            out.append(z.decompress(d[at:min(at + 4096, start + size)]))
    except zlib.error:
        pass
    return exact(open(original, "rb").read(), b"".join(out))

def exact(a, b):
    return sum(1 for x, y in zip(a, b) if x == y)

def judge(original, salvaged, report):
    a = open(original, "rb").read()
    b = open(salvaged, "rb").read()
    entry = json.load(open(report))["archives"][0]["entries"][0]
    s = entry["salvage"] or {"inferred": {"bytes": 0}}
    known = entry["bytes_saved"]
    same = exact(a, b)
    print("%.1f %.1f %.1f %d" % (100.0 * known / len(a), 100.0 * (same - known) / len(a),
                                 100.0 * same / len(a), len(b) == len(a)))

{"generate": lambda: generate(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])),
 "damage": lambda: damage(sys.argv[2], sys.argv[3], sys.argv[4]),
 "forward": lambda: print("%.1f" % (100.0 * forward(sys.argv[2], sys.argv[3]) /
                                    len(open(sys.argv[3], "rb").read()))),
 "judge": lambda: judge(sys.argv[2], sys.argv[3], sys.argv[4])}[sys.argv[1]]()
PY

# extract ARCHIVE DIR: ziprepair extract into an emptied DIR with the JSON
# report in DIR.json.
extract() {
  rm -rf "$2" && mkdir -p "$2"
  "$ziprepair" extract --quiet --json -o "$2" "$1" >"$2.json" || true
}

echo "kind damage known% inferred% exact% forward% length-right"
for kind in text csv log binary; do
  dir=$work/$kind
  mkdir -p "$dir"
  [ -s "$dir/entry.dat" ] || python3 "$tools" generate "$kind" 15000000 1 >"$dir/entry.dat"
  [ -s "$dir/intact.zip" ] || (cd "$dir" && zip -q -X -6 intact.zip entry.dat)
  for how in sector overwrite; do
    python3 "$tools" damage "$dir/intact.zip" "$how" "$dir/$how.zip"
    extract "$dir/$how.zip" "$dir/$how"
    read -r known inferred same length < <(python3 "$tools" judge "$dir/entry.dat" \
      "$dir/$how/$how/entry.dat.partial" "$dir/$how.json")
    fwd=$(python3 "$tools" forward "$dir/$how.zip" "$dir/entry.dat")
    echo "$kind $how $known $inferred $same $fwd $length"
  done
done

# best_of DIR ARCHIVE: best wall-clock seconds of $runs extractions, after one
# to warm the cache.
best_of() {
  extract "$2" "$1"
  local best=""
  for _ in $(seq "$runs"); do
    local start=$EPOCHREALTIME
    extract "$2" "$1"
    local e
    e=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$e" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$e; fi
  done
  echo "$best"
}
big=$work/big
mkdir -p "$big"
[ -s "$big/entry.dat" ] || python3 "$tools" generate log 100000000 2 >"$big/entry.dat"
[ -s "$big/intact.zip" ] || (cd "$big" && zip -q -X -6 intact.zip entry.dat)
python3 "$tools" damage "$big/intact.zip" sector "$big/sector.zip"
intact=$(best_of "$big/out" "$big/intact.zip")
salvage=$(best_of "$big/out" "$big/sector.zip")
awk -v s="$salvage" -v i="$intact" \
  'BEGIN { printf "100 MB log, one zeroed sector: salvage %.2f s, intact extraction %.2f s (%.2fx)\n", s, i, s / i }'
