#!/usr/bin/env python3
"""Writes a Windows icon from an XPM picture: MAINICON from the one the other
window systems use, so both show the same image, and SMALLICON from its
16 x 16 picture. One image, 4 bits per pixel (16 colours), with the XPM's
"None" pixels transparent through the AND mask.

    scripts/xpm-to-ico.py ui/resources/MainIcon.xpm ui/resources/windows/MainIcon.ico
    scripts/xpm-to-ico.py ui/resources/SmallIcon.xpm ui/resources/windows/SmallIcon.ico
"""
import re
import struct
import sys


def read_xpm(path):
    rows = re.findall(r'"([^"]*)"', open(path, encoding="ascii").read())
    width, height, ncolors, cpp = map(int, rows[0].split()[:4])
    colours = {}
    for row in rows[1 : 1 + ncolors]:
        key, fields = row[:cpp], row[cpp:].split()
        value = fields[fields.index("c") + 1]
        colours[key] = None if value.lower() == "none" else int(value.lstrip("#"), 16)
    pixels = [
        [colours[row[x * cpp : (x + 1) * cpp]] for x in range(width)]
        for row in rows[1 + ncolors : 1 + ncolors + height]
    ]
    return width, height, pixels


def write_ico(path, width, height, pixels):
    palette = sorted({p for row in pixels for p in row if p is not None})
    if len(palette) > 16:
        sys.exit("more than 16 colours")
    palette += [0] * (16 - len(palette))
    index = {c: i for i, c in enumerate(palette)}
    xor_stride = (width * 4 + 31) // 32 * 4
    and_stride = (width + 31) // 32 * 4
    xor, mask = bytearray(), bytearray()
    for row in reversed(pixels):  # bottom-up, as in a BMP
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, p in enumerate(row):
            nibble = 0 if p is None else index[p]
            line[x // 2] |= nibble << (4 if x % 2 == 0 else 0)
            if p is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    rgbquad = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in palette)
    image = header + rgbquad + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(image), 22)
    with open(path, "wb") as out:
        out.write(directory + image)


if __name__ == "__main__":
    write_ico(sys.argv[2], *read_xpm(sys.argv[1]))
