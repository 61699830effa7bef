#!/usr/bin/env python3
"""Lists the resources of a Windows executable, one a line:
  ICON <name>                 an icon group
  VERSION <key>=<value>       each string of the version resource
  MANIFEST <id> <text>        the manifest, on one line
Usage: resources.py PROGRAM.exe"""
import struct
import sys

TYPES = {14: "ICON", 16: "VERSION", 24: "MANIFEST"}


def main(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            if address <= rva < address + max(virtual_size, raw_size):
                return rva - address + raw
        raise ValueError(f"address {rva:#x} is in no section")

    if resource_rva == 0:
        return
    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                length = struct.unpack_from("<H", data, base + (name & 0x7FFFFFFF))[0]
                start = base + (name & 0x7FFFFFFF) + 2
                name = data[start:start + 2 * length].decode("utf-16-le")
            yield name, target

    def leaf(target):
        while target & 0x80000000:
            target = next(entries(target & 0x7FFFFFFF))[1]
        rva, size = struct.unpack_from("<II", data, base + target)
        return data[offset(rva):offset(rva) + size]

    for kind, target in entries(0):
        if kind not in TYPES:
            continue
        for name, item in entries(target & 0x7FFFFFFF):
            blob = leaf(item)
            if kind == 14:
                print(f"ICON {name}")
            elif kind == 24:
                print(f"MANIFEST {name} " + " ".join(blob.decode("utf-8").split()))
            else:
                for key, value in version_strings(blob):
                    print(f"VERSION {key}={value}")


def version_strings(blob):
    """The key/value strings of a VS_VERSIONINFO block, found by walking its
    nested blocks: length, value length, type, key, padding, value, children."""
    def walk(start, end):
        while start + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", blob, start)
            if length == 0:
                break
            key_end = blob.index(b"\0\0", start + 6)
            while (key_end - start) % 2:
                key_end = blob.index(b"\0\0", key_end + 1)
            key = blob[start + 6:key_end].decode("utf-16-le")
            value_start = (key_end + 2 + 3) & ~3
            if kind == 1 and value_length and key not in ("StringFileInfo", "VarFileInfo"):
                value = blob[value_start:value_start + 2 * value_length].decode("utf-16-le").rstrip("\0")
                if not key.isalnum() or len(key) != 8:
                    yield key, value
            children = value_start + (value_length * 2 if kind == 1 else value_length)
            yield from walk((children + 3) & ~3, start + length)
            start = (start + length + 3) & ~3
    yield from walk(0, len(blob))


if __name__ == "__main__":
    main(sys.argv[1])
