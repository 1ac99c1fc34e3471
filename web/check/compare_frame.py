#!/usr/bin/env python3
"""Compares a browser screenshot of the page's test mode, enlarged FACTOR
times from the top left corner, with the capture program's PNG of the same
frame: every FACTOR x FACTOR block must be one colour, the colour of the
capture's pixel. Usage: compare_frame.py SCREENSHOT CAPTURE FACTOR"""
import struct
import sys
import zlib


def read_png(path):
    """Width, height and rows of RGB triples of an 8-bit RGB or RGBA PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG file')
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f'{path}: only 8-bit RGB or RGBA PNGs without interlacing')
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
    return width, height, rows


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    shot_w, shot_h, shot = read_png(sys.argv[1])
    want_w, want_h, want = read_png(sys.argv[2])
    factor = int(sys.argv[3])
    if shot_w < want_w * factor or shot_h < want_h * factor:
        sys.exit(f'screenshot {shot_w}x{shot_h} is smaller than {want_w}x{want_h} enlarged {factor} times')
    wrong = []
    for y in range(want_h):
        for x in range(want_w):
            block = {shot[y * factor + j][x * factor + i] for j in range(factor) for i in range(factor)}
            if block != {want[y][x]}:
                wrong.append((x, y, sorted(block), want[y][x]))
    if wrong:
        print(f'{len(wrong)} of {want_w * want_h} pixels differ; first: {wrong[:5]}')
        return 1
    print(f'all {want_w}x{want_h} pixels equal (screenshot enlarged {factor} times)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
