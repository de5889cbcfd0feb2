"""A real PNG image made with zlib and struct only."""

import os
import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def make(width, height, noise=False):
    """An RGB image of width x height: colour bands, or random pixels with noise (which do
    not compress, so a large size gives megabytes)."""
    width, height = max(1, width), max(1, height)
    rows = []
    if noise:
        for _ in range(height):
            rows.append(b"\0" + os.urandom(width * 3))
        level = 1
    else:
        for y in range(height):
            band = (y * 6) // height
            colour = [(61, 220, 132), (255, 255, 255), (66, 133, 244), (234, 67, 53), (251, 188, 5), (32, 33, 36)][band]
            rows.append(b"\0" + bytes(colour) * width)
        level = 6
    raw = b"".join(rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw, level))
            + _chunk(b"IEND", b""))
