#!/usr/bin/env bash
# Runs every archive of the peer corpus through `ziprepair` and holds it to
# what 7-Zip makes of the same file:
#  - every file entry that `7z x` extracts with the CRC-32 the archive lists
#    must come out of `ziprepair extract` with the same bytes, from the
#    archive as it is and from a copy with its central directory and end
#    records cut off (methods the README lists as not decoded are counted
#    apart);
#  - every encrypted entry must keep its compressed data whole through
#    `ziprepair repair`: `7z l -slt` of the repaired archive gives the same
#    packed size and CRC-32 as of the original.
# Prints one line per finding and the counts; exit status 1 when anything
# falls short.
#
# Usage: bench/peer-acceptance.sh [WORK_DIR]
#   WORK_DIR   where copies and outputs are made (default bench/out/peer-acceptance)
#   ZIPREPAIR  the program to hold to it (default build/native/ziprepair)
#   CORPUS     the corpus (default ../shared/testdata/peer-corpus)
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-bench/out/peer-acceptance}
ziprepair=${ZIPREPAIR:-build/native/ziprepair}
corpus=${CORPUS:-../shared/testdata/peer-corpus}

for tool in 7z python3; do
  command -v "$tool" >/dev/null || { echo "peer-acceptance: $tool is needed" >&2; exit 1; }
done
[ -x "$ziprepair" ] || { echo "peer-acceptance: build $ziprepair first (or set ZIPREPAIR)" >&2; exit 1; }
[ -s "$corpus/MANIFEST.tsv" ] || { echo "peer-acceptance: no corpus at $corpus" >&2; exit 1; }

exec python3 - "$(realpath "$ziprepair")" "$(realpath "$corpus")" "$work" <<'PY'
import os, shutil, struct, subprocess, sys, zlib

ziprepair, corpus, work = sys.argv[1], sys.argv[2], sys.argv[3]
# 7-Zip's names for the methods the README lists as not decoded.
NOT_DECODED = {'PKImploding'}
# No archive of the corpus has this password, so 7-Zip never stops to ask.
NO_PASSWORD = '-pqzr-no-password'
TIMEOUT = 120

END_RECORD = 0x06054B50
ZIP64_END_RECORD = 0x06064B50
ZIP64_LOCATOR = 0x07064B50
END_RECORD_SIZE = 22
ZIP64_LOCATOR_SIZE = 20


def run(args, cwd=None):
    try:
        return subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None


def listing(path):
    """7-Zip's technical listing: one dict per entry."""
    result = run(['7z', 'l', '-slt', NO_PASSWORD, path])
    if result is None:
        return []
    text = result.stdout.decode('utf-8', 'surrogateescape')
    body = text.split('\n----------\n', 1)
    if len(body) < 2:
        return []
    entries = []
    for block in body[1].split('\n\n'):
        fields = {}
        for line in block.splitlines():
            key, sep, value = line.partition(' = ')
            if sep:
                fields[key] = value
        if 'Path' in fields:
            entries.append(fields)
    return entries


def central_directory_start(data):
    """Where the central directory starts by the end records, or None."""
    at = data.rfind(struct.pack('<I', END_RECORD), max(0, len(data) - 65557))
    if at < 0 or at + END_RECORD_SIZE > len(data):
        return None
    size = struct.unpack_from('<I', data, at + 12)[0]
    end = at
    locator = at - ZIP64_LOCATOR_SIZE
    if locator >= 0 and struct.unpack_from('<I', data, locator)[0] == ZIP64_LOCATOR:
        record = data.rfind(struct.pack('<I', ZIP64_END_RECORD), 0, locator)
        if record >= 0:
            size = struct.unpack_from('<Q', data, record + 40)[0]
            end = record
    start = end - size
    return start if 0 <= start <= end else None


def crc_of(path):
    crc = 0
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            crc = zlib.crc32(block, crc)
    return crc


def same_bytes(a, b):
    with open(a, 'rb') as fa, open(b, 'rb') as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def files_under(folder):
    return [os.path.join(d, f) for d, _, names in os.walk(folder) for f in names
            if not f.endswith('.partial') and os.path.isfile(os.path.join(d, f))
            and not os.path.islink(os.path.join(d, f))]


def only_folder(path):
    inside = os.listdir(path) if os.path.isdir(path) else []
    folders = [n for n in inside if os.path.isdir(os.path.join(path, n))]
    return os.path.join(path, folders[0]) if len(folders) == 1 else None


def reference(archive, entries, into):
    """Paths that 7z x extracted as the listing's CRC-32 and size say."""
    os.makedirs(into)
    run(['7z', 'x', '-y', NO_PASSWORD, '-o' + into, archive])
    counts = {}
    for e in entries:
        counts[e['Path']] = counts.get(e['Path'], 0) + 1
    exact = {}
    for e in entries:
        path = e['Path']
        if e.get('Folder') == '+' or e.get('Encrypted') == '+' or counts[path] > 1:
            continue
        got = os.path.join(into, path)
        if os.path.islink(got) or not os.path.isfile(got):
            continue
        crc, size = e.get('CRC', ''), e.get('Size', '')
        if not crc or not size.isdigit() or int(size) != os.path.getsize(got):
            continue
        if int(crc, 16) == crc_of(got):
            exact[path] = (got, e.get('Method', ''))
    return exact


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
archives = []
with open(os.path.join(corpus, 'MANIFEST.tsv'), encoding='utf-8') as manifest:
    next(manifest)
    for line in manifest:
        cols = line.rstrip('\n').split('\t')
        if cols[1] in ('archive', 'split'):
            archives.append((cols[0], cols[1] == 'split'))

totals = dict(archives=0, exact=0, not_decoded=0, same=0, cut_archives=0, cut_total=0, cut_same=0,
              encrypted=0, kept=0, cut_encrypted=0, cut_kept=0)
findings = []
renamed = []
for index, (name, split) in enumerate(archives):
    archive = os.path.join(corpus, name)
    here = os.path.join(work, str(index))
    os.makedirs(here)
    totals['archives'] += 1
    entries = listing(archive)
    exact = reference(archive, entries, os.path.join(here, '7z'))
    totals['exact'] += len(exact)

    copies = [('intact', archive)]
    with open(archive, 'rb') as f:
        data = f.read()
    start = None if split else central_directory_start(data)
    if start is not None:
        cut = os.path.join(here, 'cut-' + os.path.basename(name))
        with open(cut, 'wb') as f:
            f.write(data[:start])
        copies.append(('cut', cut))
        totals['cut_archives'] += 1

    for kind, source in copies:
        out = os.path.join(here, 'extract-' + kind)
        if run([ziprepair, 'extract', '--quiet', '-o', out, source]) is None:
            findings.append(f'{name} ({kind}): extract took over {TIMEOUT} s')
        folder = only_folder(out)
        # Names are decoded by each program its own way (code pages, backslashes,
        # control bytes): a file missing under 7-Zip's name may be there under ours.
        # A file that is there under 7-Zip's name is held to its bytes.
        others = files_under(folder) if folder else []
        for path, (want, method) in sorted(exact.items()):
            if method.split(':')[0] in NOT_DECODED:
                totals['not_decoded'] += kind == 'intact'
                continue
            got = os.path.join(folder, path) if folder else None
            there = got and os.path.isfile(got) and not os.path.islink(got)
            if there and same_bytes(got, want):
                totals['same' if kind == 'intact' else 'cut_same'] += 1
                continue
            twin = None if there else next(
                (o for o in others if os.path.getsize(o) == os.path.getsize(want)
                 and same_bytes(o, want)), None)
            if twin:
                totals['same' if kind == 'intact' else 'cut_same'] += 1
                if kind == 'intact':
                    renamed.append(f'{name}: 7z {path!r}, ours {os.path.relpath(twin, folder)!r}')
            elif got and os.path.exists(got + '.partial'):
                findings.append(f'{name} ({kind}): {path} [{method}] only as .partial')
            else:
                findings.append(f'{name} ({kind}): {path} [{method}] missing or different')
        if kind == 'cut':
            totals['cut_total'] += sum(1 for _, m in exact.values()
                                       if m.split(':')[0] not in NOT_DECODED)

    encrypted = {e['Path']: e for e in entries if e.get('Encrypted') == '+'}
    for kind, source in copies if encrypted else []:
        out = os.path.join(here, 'repair-' + kind)
        run([ziprepair, 'repair', '--quiet', '-o', out, source])
        repaired = [os.path.join(out, n) for n in os.listdir(out) if n.endswith('_repaired.zip')] \
            if os.path.isdir(out) else []
        after = {e['Path']: e for e in listing(repaired[0])} if repaired else {}
        for path, before in sorted(encrypted.items()):
            totals['encrypted' if kind == 'intact' else 'cut_encrypted'] += 1
            now = after.get(path)
            if now and all(now.get(k) == before.get(k) for k in ('Packed Size', 'CRC', 'Encrypted')):
                totals['kept' if kind == 'intact' else 'cut_kept'] += 1
            else:
                was = (before.get('Packed Size'), before.get('CRC'))
                got = (now.get('Packed Size'), now.get('CRC')) if now else 'not in the repaired archive'
                findings.append(f'{name} (repair, {kind}): encrypted {path} was {was}, now {got}')

for line in renamed:
    print('same bytes, named otherwise:', line)
print(f"same bytes, named otherwise: {len(renamed)} entries of "
      f"{len({line.split(': ')[0] for line in renamed})} archives")
for line in findings:
    print(line)
t = totals
print(f"archives {t['archives']}; entries 7z x extracts byte-exact {t['exact']}, "
      f"of methods not decoded {t['not_decoded']}")
print(f"extract gives the same bytes: intact {t['same']} of {t['exact'] - t['not_decoded']}, "
      f"central directory cut {t['cut_same']} of {t['cut_total']} "
      f"(the {t['cut_archives']} archives with one to cut)")
print(f"encrypted entries kept whole through repair: intact {t['kept']} of {t['encrypted']}, "
      f"central directory cut {t['cut_kept']} of {t['cut_encrypted']}")
sys.exit(1 if findings else 0)
PY
