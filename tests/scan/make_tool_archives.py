#!/usr/bin/env python3
"""Writes archives with Info-ZIP's zip and Python's zipfile into a folder,
with manifest.tsv listing each entry as the central directory and its local
header describe it:
archive, name, central compressed, central uncompressed, local compressed,
local uncompressed, method, and the compressed and uncompressed size of a
ZIP64 block that opens the local extra field (0 and 0 when there is none)."""

import io
import os
import struct
import subprocess
import sys
import zipfile


class Unseekable(io.RawIOBase):
    """A write-only stream that cannot seek, as a pipe is."""

    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, data):
        self.sink.write(data)
        return len(data)


def make_sources(src):
    os.makedirs(os.path.join(src, "dir", "sub"), exist_ok=True)
    with open(os.path.join(src, "hello.txt"), "w") as f:
        f.write("hello world\n" * 200)
    with open(os.path.join(src, "dir", "sub", "data.txt"), "w") as f:
        f.write("".join("line %d of data\n" % i for i in range(500)))
    open(os.path.join(src, "empty.txt"), "w").close()


def info_zip(src, out):
    files = ["hello.txt", "dir", "empty.txt"]
    subprocess.run(["zip", "-q", "-r", "-X", os.path.join(out, "info-zip.zip")] + files,
                   cwd=src, check=True)
    # To a pipe: zip cannot go back to fill in the sizes.
    piped = subprocess.run(["zip", "-q", "-r", "-X", "-"] + files, cwd=src, check=True,
                           stdout=subprocess.PIPE).stdout
    with open(os.path.join(out, "info-zip-piped.zip"), "wb") as f:
        f.write(piped)
    with open(os.path.join(src, "hello.txt"), "rb") as data:
        streamed = subprocess.run(["zip", "-q", "-", "-"], stdin=data, check=True,
                                  stdout=subprocess.PIPE).stdout
    with open(os.path.join(out, "info-zip-stdin.zip"), "wb") as f:
        f.write(streamed)


def python_zip(out):
    text = b"".join(b"python line %d\n" % i for i in range(300))
    buffer = io.BytesIO()
    with zipfile.ZipFile(Unseekable(buffer), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("stream/a.txt", text)
        z.writestr("stream/b.txt", text[:100], compress_type=zipfile.ZIP_STORED)
        z.writestr("stream/c.txt", text[:2000])
    with open(os.path.join(out, "python-stream.zip"), "wb") as f:
        f.write(buffer.getvalue())
    with zipfile.ZipFile(os.path.join(out, "python-zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, size in (("big/one.txt", 3000), ("big/two.txt", 500)):
            with z.open(name, "w", force_zip64=True) as entry:
                entry.write(text[:size])


def manifest(out):
    rows = []
    for archive in sorted(os.listdir(out)):
        if not archive.endswith(".zip"):
            continue
        path = os.path.join(out, archive)
        with open(path, "rb") as f:
            data = f.read()
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                at = info.header_offset
                local_c, local_u = struct.unpack("<II", data[at + 18:at + 26])
                name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
                extra = data[at + 30 + name_length:at + 30 + name_length + extra_length]
                zip64_c = zip64_u = 0
                if len(extra) >= 20 and struct.unpack("<HH", extra[:4]) == (1, 16):
                    zip64_u, zip64_c = struct.unpack("<QQ", extra[4:20])
                rows.append("\t".join(str(v) for v in (
                    archive, info.filename, info.compress_size, info.file_size, local_c,
                    local_u, info.compress_type, zip64_c, zip64_u)))
    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")


def main():
    out = sys.argv[1]
    src = os.path.join(out, "src")
    make_sources(src)
    info_zip(src, out)
    python_zip(out)
    manifest(out)


if __name__ == "__main__":
    main()
