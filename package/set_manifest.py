"""Puts our manifest in place of the one makensis wrote into the installer's
header (run by makensis through !packhdr, before the data is appended).
The new manifest takes the old one's place and length, padded with spaces
after its last element, so nothing else in the file moves.
Usage: set_manifest.py MANIFEST HEADER"""

import sys

START = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><assembly'
END = b"</assembly>"


def main(manifest_path, header_path):
    # One line: the template's line breaks would only take room.
    with open(manifest_path, "rb") as f:
        manifest = b"".join(line.strip() for line in f)
    with open(header_path, "rb") as f:
        header = bytearray(f.read())
    start = header.find(START)
    if start < 0 or header.find(START, start + 1) >= 0:
        sys.exit(f"{header_path}: not exactly one manifest of makensis's in the header")
    end = header.find(END, start)
    if end < 0:
        sys.exit(f"{header_path}: the header's manifest has no end")
    end += len(END)
    room = end - start
    if len(manifest) > room:
        sys.exit(f"{manifest_path}: {len(manifest)} bytes, the header has room for {room}")
    header[start:end] = manifest + b" " * (room - len(manifest))
    with open(header_path, "wb") as f:
        f.write(header)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
