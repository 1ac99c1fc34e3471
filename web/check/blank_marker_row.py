#!/usr/bin/env python3
"""Blanks the marker row (row 0) of a 24-bit BMP font sheet with the sheet's
transparent colour (its bottom-left pixel), in place: the sheet then holds
no glyph at all. Usage: blank_marker_row.py SHEET"""
import struct
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    with open(path, 'rb') as f:
        data = bytearray(f.read())
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    bits = struct.unpack_from('<H', data, 28)[0]
    if data[:2] != b'BM' or bits != 24 or width <= 0 or height <= 0:
        sys.exit(f'{path}: not a bottom-up 24-bit BMP picture')
    stride = (width * 3 + 3) & ~3
    key = data[offset:offset + 3]            # rows are stored bottom up
    marker_row = offset + (height - 1) * stride
    data[marker_row:marker_row + width * 3] = key * width
    with open(path, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
