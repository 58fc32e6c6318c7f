#!/usr/bin/env python3
"""Crops a PNG to its top-left WIDTH x HEIGHT and writes it as 8-bit RGBA.

crop_png.py IN OUT WIDTH HEIGHT. Reads non-interlaced 8-bit grey, RGB, grey
with alpha and RGBA files (what Chromium writes); the standard library only.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit(f'{path}: not a PNG')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise SystemExit(f'{path}: unsupported PNG layout')
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    def rgba(line, x):
        px = line[x * channels:(x + 1) * channels]
        if channels == 1:
            return bytes((px[0], px[0], px[0], 255))
        if channels == 2:
            return bytes((px[0], px[0], px[0], px[1]))
        if channels == 3:
            return bytes((px[0], px[1], px[2], 255))
        return bytes(px)
    return width, height, rows, rgba


def write_png(path, width, height, pixel_rows):
    raw = b''.join(b'\x00' + row for row in pixel_rows)
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n')
        out.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        out.write(chunk(b'IEND', b''))


def main():
    src, dst, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    w, h, rows, rgba = read_png(src)
    if w < width or h < height:
        raise SystemExit(f'{src}: {w} x {h} is smaller than {width} x {height}')
    out = [b''.join(rgba(rows[y], x) for x in range(width)) for y in range(height)]
    write_png(dst, width, height, out)


if __name__ == '__main__':
    main()
