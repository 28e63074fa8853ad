#!/usr/bin/env python3
"""Writes the RISC-V burn images shipped in DEV/RSICV/Burnfiles: stand-ins of
our own, not programs for a real chip. Each starts with an 8-byte header
(magic "QRVB", image kind, version, two zero bytes) and is filled after it.
Kinds: 1 the checksum program (run from RAM at 0x20000000), 2 the FLASH
loader, 3 the OTP loader. Real chips need the maker's images, which replace
these file for file.

    tools/make_rsicv_burnfiles.py programmer/install/DEV/RSICV/Burnfiles
"""
import os
import sys

VERSION = 1
IMAGES = [
    ('Checksum_0x20000000.bin', 1, 1024),
    (os.path.join('flash', 'Flash_bootloader.bin'), 2, 256),
    (os.path.join('otp', 'Otp_bootloader.bin'), 3, 256),
]


def image(kind, size):
    head = b'QRVB' + bytes([kind, VERSION, 0, 0])
    filler = bytes((i * 29 + kind) & 0xFF for i in range(size - len(head)))
    return head + filler


def main(folder):
    for name, kind, size in IMAGES:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(image(kind, size))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_rsicv_burnfiles.py FOLDER')
    main(sys.argv[1])
