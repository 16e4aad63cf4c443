#!/usr/bin/env bash
# The zeroed-sector trial: an archive of 200 small documents (Python's
# zipfile, deflated, 1-12 KB each, seeded) gets one 512-byte sector zeroed at
# a random sector-aligned offset, $TRIALS times, each on a fresh copy, and
# `ziprepair extract` runs on it. An entry is intact when the zeroed sector
# misses its header, data and descriptor; every intact entry must come back
# byte for byte under its own name. Reports the trials that lost an intact
# entry, the intact entries lost, and the damaged entries that came back
# whole all the same (the sector fell where they tolerate it).
#
# Usage: bench/zeroed-sector-trial.sh [WORK_DIR]
#   WORK_DIR   where the archives go (default bench/out/zeroed-sectors)
#   ZIPREPAIR  the program to run (default build/native/ziprepair)
#   TRIALS     how many sectors (default 60)
#   SEED       the seed of the documents and the offsets (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-bench/out/zeroed-sectors}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
[ -x "$ziprepair" ] || { echo "zeroed-sector-trial: build $ziprepair first (or set ZIPREPAIR)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "zeroed-sector-trial: python3 is needed" >&2; exit 1; }
mkdir -p "$work"

python3 - "$(realpath "$ziprepair")" "$(realpath "$work")" "${TRIALS:-60}" "${SEED:-1}" <<'PY'
import os, random, shutil, subprocess, sys, zipfile

ziprepair, work, trials, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
SECTOR = 512
WORDS = ("report budget meeting figure quarter minutes draft review schedule "
         "customer invoice summary project note table annex").split()

r = random.Random(seed)
documents = {}
for i in range(200):
    words = [r.choice(WORDS) for _ in range(r.randint(150, 1800))]
    documents["docs/doc%03d.txt" % i] = (" ".join(words) + "\n").encode()
archive = os.path.join(work, "documents.zip")
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in documents.items():
        z.writestr(name, data)
original = open(archive, "rb").read()

# Each entry's extent: its local header to the end of its data.
extents = {}
with zipfile.ZipFile(archive) as z:
    for info in z.infolist():
        header = info.header_offset
        name_length = int.from_bytes(original[header + 26:header + 28], "little")
        extra_length = int.from_bytes(original[header + 28:header + 30], "little")
        end = header + 30 + name_length + extra_length + info.compress_size
        if info.flag_bits & 0x08:
            end += 16
        extents[info.filename] = (header, end)

lost_trials = lost_entries = damaged_whole = damaged_total = 0
for trial in range(trials):
    sector = r.randrange(len(original) // SECTOR) * SECTOR
    damaged = bytearray(original)
    damaged[sector:sector + SECTOR] = bytes(SECTOR)
    path = os.path.join(work, "trial.zip")
    open(path, "wb").write(damaged)
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run([ziprepair, "extract", "--quiet", "-o", out, path],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lost = []
    for name, (start, end) in extents.items():
        hit = start < sector + SECTOR and sector < end
        target = os.path.join(out, "trial", name)
        whole = os.path.isfile(target) and open(target, "rb").read() == documents[name]
        if hit:
            damaged_total += 1
            damaged_whole += whole
        elif not whole:
            lost.append(name)
    if lost:
        lost_trials += 1
        lost_entries += len(lost)
        print("trial %d: sector at %d lost intact %s" % (trial, sector, ", ".join(lost)))

print("archive: %d bytes, %d entries; trials: %d" % (len(original), len(extents), trials))
print("trials that lost an intact entry: %d of %d (intact entries lost: %d)" %
      (lost_trials, trials, lost_entries))
print("damaged entries that came back whole: %d of %d" % (damaged_whole, damaged_total))
PY
