#!/usr/bin/env python3
"""Writes a chip-information (CIF) file: 2048 bytes passed to the programmer
as they are. Ours holds the chip name, zero padded to 16 bytes, and 0xFF
after it.

    tools/make_cif.py VX16P508 programmer/install/DEV/OTP/CIF/VX16P508.cif
"""
import sys

SIZE = 2048


def main(chip, path):
    name = chip.encode('ascii')[:16]
    data = name + bytes(16 - len(name)) + b'\xff' * (SIZE - 16)
    with open(path, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: make_cif.py CHIP OUTPUT')
    main(sys.argv[1], sys.argv[2])
