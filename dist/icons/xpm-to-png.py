#!/usr/bin/env python3
"""Turns the program icon's XPM files into the PNGs of the hicolor icon theme.

    xpm-to-png.py SOURCE.xpm FACTOR OUT.png

The icon is pixel art in 16 colours, so it is enlarged by a whole factor, each pixel becoming a
FACTOR x FACTOR square: smoothing would blur the lines of writing and the line-end arrow. Only the
standard library is used, so the build needs nothing but python3.
"""
import re
import struct
import sys
import zlib


def read_xpm(path):
    """Returns the rows of the image as lists of (r, g, b, a)."""
    with open(path, encoding="ascii") as f:
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    width, height, colours, per_pixel = (int(n) for n in strings[0].split()[:4])
    palette = {}
    for entry in strings[1:1 + colours]:
        key, rest = entry[:per_pixel], entry[per_pixel:].split()
        value = rest[rest.index("c") + 1]
        if value.lower() == "none":
            palette[key] = (0, 0, 0, 0)
        elif re.fullmatch(r"#[0-9A-Fa-f]{6}", value):
            palette[key] = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
        else:
            sys.exit(f"{path}: colour {value!r} is not #RRGGBB or None")
    rows = []
    for line in strings[1 + colours:1 + colours + height]:
        if len(line) != width * per_pixel:
            sys.exit(f"{path}: a row is {len(line)} characters long, not {width * per_pixel}")
        rows.append([palette[line[i:i + per_pixel]] for i in range(0, len(line), per_pixel)])
    if len(rows) != height:
        sys.exit(f"{path}: {len(rows)} rows, not {height}")
    return rows


def enlarge(rows, factor):
    out = []
    for row in rows:
        wide = [pixel for pixel in row for _ in range(factor)]
        out.extend(list(wide) for _ in range(factor))
    return out


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    # Colour type 6 (RGBA), 8 bits; no time or text chunks, so the bytes depend on the picture only.
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, factor, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    data = png(enlarge(read_xpm(source), factor))
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
