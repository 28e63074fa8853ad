#!/usr/bin/env python3
"""Writes the programmer's icon file (ICO format, 32x32 and 16x16, 32-bit
colour): a dark chip body with silver pins and a green mark.

    tools/make_icon.py programmer/install/DEV/ico.dll
"""
import struct
import sys

BODY = (0x30, 0x34, 0x3C, 0xFF)
EDGE = (0x50, 0x58, 0x66, 0xFF)
PIN = (0xC8, 0xCC, 0xD0, 0xFF)
MARK = (0x2E, 0xCC, 0x71, 0xFF)
CLEAR = (0, 0, 0, 0)


def glyph(size):
    """Rows top to bottom of (r, g, b, a) pixels."""
    s = size / 32.0
    body0, body1 = round(7 * s), round(25 * s) - 1
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px = CLEAR
            in_body_y = body0 <= y <= body1
            in_body_x = body0 <= x <= body1
            pin_slot = (y - body0) % max(2, round(4 * s)) < max(1, round(2 * s))
            if in_body_x and in_body_y:
                edge = x in (body0, body1) or y in (body0, body1)
                px = EDGE if edge else BODY
                cx, cy = body0 + round(4 * s), body0 + round(4 * s)
                if (x - cx) ** 2 + (y - cy) ** 2 <= max(1, round(2 * s)) ** 2:
                    px = MARK
            elif in_body_y and (round(2 * s) <= x < body0 or body1 < x <= size - 1 - round(2 * s)):
                if pin_slot and body0 + 1 <= y <= body1 - 1:
                    px = PIN
            row.append(px)
        rows.append(row)
    return rows


def bitmap(size):
    rows = glyph(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = b''
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def main(path):
    images = [bitmap(32), bitmap(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_icon.py OUTPUT')
    main(sys.argv[1])
