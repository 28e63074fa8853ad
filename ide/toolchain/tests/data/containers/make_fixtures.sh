#!/usr/bin/env bash
# Makes the container and cipher fixtures with printf and openssl alone, so
# the tests check our cipher against an outside one. Run it from this folder.
set -euo pipefail

KEY=2b7e151628aed2a6abf7158809cf4f3c   # the test key, also in test.key
ZERO_IV=00000000000000000000000000000000
printf '%s\n' "$KEY" > test.key

# zeros N: N zero bytes
zeros() { head -c "$1" /dev/zero; }
# header EXT L: the 16-byte container header, extension and length NUL-padded
header() {
    printf '%s' "$1"; zeros $((4 - ${#1}))
    printf '%s' "$2"; zeros $((12 - ${#2}))
}
# container SOURCE EXT OUT: header, the source, its filler byte and zeros to
# a multiple of 16, enciphered as a whole with the zero vector and no padding
container() {
    local size; size=$(stat -c %s "$1")
    local length=$((size + 1))
    local total=$(( (16 + length + 15) / 16 * 16 ))
    { header "$2" "$length"; cat "$1"; zeros $((total - 16 - size)); } > "$3.plain"
    openssl enc -aes-128-cbc -nopad -K "$KEY" -iv "$ZERO_IV" -in "$3.plain" -out "$3"
    rm "$3.plain"
}

# A C source of 100 bytes: a 128-byte container.
printf '/* uart driver */\nvoid uart_init(void) { }\nint uart_get(void) { return 0; }\nvoid uart_put(int c) { (void)c; }\n' > uart.c
head -c 100 uart.c > uart.c.tmp && mv uart.c.tmp uart.c
container uart.c c uart.vxlib
# An empty assembler source: a 32-byte container.
: > empty.asm
container empty.asm asm empty.vxlib
# A listing.
printf '  1  0000  3001  movlw 1\r\n  2  0001  0080  movwf 0\r\n' > demo.lst
container demo.lst lst demo.aslib

# Cipher vectors: 48 bytes under each key size, and under a non-zero vector.
printf 'Forty-eight bytes of plain text for the cipher!!' > kat.plain
openssl enc -aes-128-cbc -nopad -K "$KEY" -iv "$ZERO_IV" -in kat.plain -out kat128.bin
openssl enc -aes-192-cbc -nopad -K "${KEY}0011223344556677" -iv "$ZERO_IV" -in kat.plain -out kat192.bin
openssl enc -aes-256-cbc -nopad -K "${KEY}${KEY}" -iv "$ZERO_IV" -in kat.plain -out kat256.bin
openssl enc -aes-128-cbc -nopad -K "$KEY" -iv 000102030405060708090a0b0c0d0e0f -in kat.plain -out kat128iv.bin
# PKCS#7 padding (openssl's default) over 20 bytes: two blocks.
head -c 20 kat.plain > kat20.plain
openssl enc -aes-128-cbc -K "$KEY" -iv "$ZERO_IV" -in kat20.plain -out kat20pad.bin
# Without padding a part block goes in zero-filled: the same 20 bytes.
{ cat kat20.plain; zeros 12; } > kat20zero.plain
openssl enc -aes-128-cbc -nopad -K "$KEY" -iv "$ZERO_IV" -in kat20zero.plain -out kat20zero.bin
rm kat20zero.plain

# Crafted containers with headers a reader must refuse: HEADER_EXT HEADER_L
# and a 16-byte payload block.
crafted() {
    { header "$2" "$3"; printf '0123456789abcdef'; } > "$1.plain"
    openssl enc -aes-128-cbc -nopad -K "$KEY" -iv "$ZERO_IV" -in "$1.plain" -out "$1"
    rm "$1.plain"
}
crafted bad-length-text.vxlib c 1x
crafted zero-length.vxlib c 0
crafted length-past-end.vxlib c 17
crafted foreign-extension.vxlib exe 5
crafted listing-in-library.vxlib lst 5
crafted library-as-listing.aslib c 5
