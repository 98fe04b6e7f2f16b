#!/usr/bin/env python3
"""Writes an LZH archive with level-3 headers (no packaged archiver writes
them): stored members (-lh0-), each with a header CRC, name and, when the
member path has one, folder extended header, as LHa for UNIX lays them out.
Usage: make_level3_lzh.py OUT.LZH FILE...  (paths with "/" keep their folder)"""
import os
import struct
import sys


def crc16(data, crc=0):
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def extension(kind, data):
    # type, data, then the size of the next one (patched by the caller)
    return bytearray([kind]) + data + b"\0\0\0\0"


def member(path):
    data = open(path, "rb").read()
    folder, name = os.path.split(path)
    extensions = [extension(0x00, b"\0\0"), extension(0x01, name.encode())]
    if folder:
        extensions.append(extension(0x02, folder.replace("/", "\xff").encode("latin-1") + b"\xff"))
    base = bytearray(32)
    struct.pack_into("<H5sIIIBBHB", base, 0, 4, b"-lh0-", len(data), len(data),
                     int(os.path.getmtime(path)), 0x20, 3, crc16(data), ord("U"))
    struct.pack_into("<I", base, 28, len(extensions[0]))
    for this, following in zip(extensions, extensions[1:] + [b""]):
        struct.pack_into("<I", this, len(this) - 4, len(following))
    header = base + b"".join(extensions)
    struct.pack_into("<I", header, 24, len(header))
    struct.pack_into("<H", header, 33, crc16(header))  # the CRC extension's data
    return bytes(header) + data


with open(sys.argv[1], "wb") as out:
    for path in sys.argv[2:]:
        out.write(member(path))
    out.write(b"\0")
