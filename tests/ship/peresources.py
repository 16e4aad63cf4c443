"""Reads the resources of a Windows executable (PE32 or PE32+) from its
bytes: the resource tree, the manifest, the version resource and the names
of the DLLs it imports. Every read
goes through one bounds-checked little-endian reader, so a truncated or
malformed file is reported as such, never read past its end."""

import struct

# Resource types (winuser.h)
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
GROUP_ICON_HEADER_SIZE = 6  # reserved, type, count
GROUP_ICON_ENTRY_SIZE = 14  # width, height, colours, reserved, planes, bits, bytes, id

IMAGE_DIRECTORY_ENTRY_IMPORT = 1
IMAGE_DIRECTORY_ENTRY_RESOURCE = 2
IMPORT_DESCRIPTOR_SIZE = 20  # five 32-bit fields; the name's address is the fourth
IMPORT_NAME_OFFSET = 12
LONGEST_DLL_NAME = 260
PE32_MAGIC = 0x10B
PE32_PLUS_MAGIC = 0x20B
SECTION_HEADER_SIZE = 40
RESOURCE_DIRECTORY_SIZE = 16
RESOURCE_ENTRY_SIZE = 8
SUBDIRECTORY_BIT = 0x80000000
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VERSION_TEXT_VALUE = 1


class FormatError(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data

    def _take(self, fmt, offset):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            raise FormatError(f"read of {size} bytes at {offset} beyond the end ({len(self.data)})")
        return struct.unpack_from(fmt, self.data, offset)[0]

    def u16(self, offset):
        return self._take("<H", offset)

    def u32(self, offset):
        return self._take("<I", offset)

    def bytes(self, offset, size):
        if offset < 0 or size < 0 or offset + size > len(self.data):
            raise FormatError(f"{size} bytes at {offset} lie beyond the end ({len(self.data)})")
        return self.data[offset:offset + size]

    def utf16z(self, offset, limit):
        """A zero-terminated UTF-16 string starting at offset, ending before limit;
        returns the text and the offset just past its terminator."""
        end = offset
        while True:
            if end + 2 > limit:
                raise FormatError(f"string at {offset} has no terminator")
            if self.u16(end) == 0:
                break
            end += 2
        return self.bytes(offset, end - offset).decode("utf-16-le"), end + 2


def align4(offset):
    return (offset + 3) & ~3


class PeImage:
    def __init__(self, data):
        self.r = Reader(data)
        pe = self.r.u32(0x3C)
        if self.r.bytes(pe, 4) != b"PE\0\0":
            raise FormatError("no PE signature")
        self.machine = self.r.u16(pe + 4)
        sections = self.r.u16(pe + 6)
        optional_size = self.r.u16(pe + 20)
        optional = pe + 24
        magic = self.r.u16(optional)
        if magic == PE32_MAGIC:
            directories = optional + 96
        elif magic == PE32_PLUS_MAGIC:
            directories = optional + 112
        else:
            raise FormatError(f"unknown optional header magic {magic:#x}")
        self.subsystem = self.r.u16(optional + 68)
        self.resource_rva = self.r.u32(directories + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE)
        self.import_rva = self.r.u32(directories + 8 * IMAGE_DIRECTORY_ENTRY_IMPORT)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            at = table + i * SECTION_HEADER_SIZE
            self.sections.append((self.r.u32(at + 12), self.r.u32(at + 8),
                                  self.r.u32(at + 20), self.r.u32(at + 16)))

    def offset_of(self, rva):
        for virtual, virtual_size, raw, raw_size in self.sections:
            if virtual <= rva < virtual + max(virtual_size, raw_size):
                return raw + rva - virtual
        raise FormatError(f"address {rva:#x} lies in no section")

    def imports(self):
        """The names of the DLLs the loader must find before the program
        runs, as the import directory spells them."""
        names = []
        if self.import_rva == 0:
            return names
        at = self.offset_of(self.import_rva)
        while True:
            descriptor = self.r.bytes(at, IMPORT_DESCRIPTOR_SIZE)
            if descriptor == bytes(IMPORT_DESCRIPTOR_SIZE):
                return names
            name_at = self.offset_of(self.r.u32(at + IMPORT_NAME_OFFSET))
            end = self.r.data.find(b"\0", name_at, name_at + LONGEST_DLL_NAME)
            if end < 0:
                raise FormatError(f"import name at {name_at} has no terminator")
            names.append(self.r.bytes(name_at, end - name_at).decode("ascii", "replace"))
            at += IMPORT_DESCRIPTOR_SIZE

    def resources(self):
        """Every resource as {(type, name, language): bytes}; names given by
        string are returned as text, numbers as int."""
        found = {}
        if self.resource_rva == 0:
            return found
        root = self.offset_of(self.resource_rva)

        def entries(directory):
            named = self.r.u16(directory + 12)
            numbered = self.r.u16(directory + 14)
            for i in range(named + numbered):
                at = directory + RESOURCE_DIRECTORY_SIZE + i * RESOURCE_ENTRY_SIZE
                name = self.r.u32(at)
                target = self.r.u32(at + 4)
                if name & SUBDIRECTORY_BIT:
                    text_at = root + (name & ~SUBDIRECTORY_BIT)
                    length = self.r.u16(text_at)
                    name = self.r.bytes(text_at + 2, 2 * length).decode("utf-16-le")
                yield name, target

        def walk(directory, path, depth):
            if depth > 3:
                raise FormatError("resource tree deeper than type, name and language")
            for name, target in entries(directory):
                if target & SUBDIRECTORY_BIT:
                    walk(root + (target & ~SUBDIRECTORY_BIT), path + (name,), depth + 1)
                else:
                    leaf = root + target
                    data = self.r.bytes(self.offset_of(self.r.u32(leaf)), self.r.u32(leaf + 4))
                    found[path + (name,)] = data

        walk(root, (), 1)
        return found


def _version_block(r, offset, limit):
    """One node of a version resource: (key, value, children, end)."""
    length = r.u16(offset)
    value_length = r.u16(offset + 2)
    value_type = r.u16(offset + 4)
    end = offset + length
    if length < 6 or end > limit:
        raise FormatError(f"version block at {offset} of length {length} overruns its parent")
    key, at = r.utf16z(offset + 6, end)
    at = align4(at)
    if value_type == VERSION_TEXT_VALUE:
        size = 2 * value_length
        value = r.bytes(at, size).decode("utf-16-le").rstrip("\0") if size else ""
    else:
        value = r.bytes(at, value_length)
        size = value_length
    children = []
    at = align4(at + size)
    while at < end:
        child = _version_block(r, at, end)
        children.append(child)
        at = align4(child[3])
    return key, value, children, end


def read_version(data):
    """The fixed file and product versions ("a.b.c.d") and the strings of
    every string table, from the bytes of an RT_VERSION resource."""
    r = Reader(data)
    key, fixed, children, _ = _version_block(r, 0, len(data))
    if key != "VS_VERSION_INFO":
        raise FormatError(f"version resource opens with {key!r}")
    f = Reader(fixed)
    if f.u32(0) != VS_FIXEDFILEINFO_SIGNATURE:
        raise FormatError("no VS_FIXEDFILEINFO")

    def quad(at):
        high, low = f.u32(at), f.u32(at + 4)
        return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"

    strings = {}
    for child_key, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for table_key, _, entries, _ in tables:
            for name, value, _, _ in entries:
                strings[(table_key, name)] = value
    return {"file": quad(8), "product": quad(16), "strings": strings}


def read_icon_sizes(data):
    """The sides of the images of one icon group resource, as listed; a width
    byte of 0 stands for 256."""
    r = Reader(data)
    count = r.u16(4)
    sizes = []
    for i in range(count):
        at = GROUP_ICON_HEADER_SIZE + i * GROUP_ICON_ENTRY_SIZE
        width = r.bytes(at, 1)[0] or 256
        height = r.bytes(at + 1, 1)[0] or 256
        sizes.append((width, height))
    return sizes
