#!/usr/bin/python3
"""Writes the picture fixtures of the image handler tests into this folder.

Every file is built here from first principles (zlib and struct only), so the
tests read pictures that our own writer never touched. The pixel formulas must
stay in step with the expectations in quartzgraphichandler_test.cpp.
Run: /usr/bin/python3 makefixtures.py
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, bit_depth):
    if bit_depth == 8:
        return bytes(samples)
    if bit_depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, used = bytearray(), 0, 0
    for s in samples:
        acc = (acc << bit_depth) | s
        used += bit_depth
        if used == 8:
            out.append(acc)
            acc, used = 0, 0
    if used:
        out.append(acc << (8 - used))
    return bytes(out)


def filter_row(kind, row, prev, bpp):
    """PNG filters 0..4 applied to one row of bytes."""
    out = bytearray()
    for i, value in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev else 0
        c = prev[i - bpp] if prev and i >= bpp else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out.append((value - pred) & 0xFF)
    return bytes([kind]) + bytes(out)


def image_data(rows, bit_depth, channels):
    """Filters the rows (lists of samples), cycling through all five filters."""
    bpp = max(1, bit_depth * channels // 8)
    out, prev = bytearray(), None
    for y, samples in enumerate(rows):
        raw = pack_row(samples, bit_depth)
        out += filter_row(y % 5, raw, prev, bpp)
        prev = raw
    return bytes(out)


def png(name, width, height, bit_depth, color_type, pixel, extra=b"", interlace=False):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    if interlace:
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        data = b""
        for x0, y0, dx, dy in passes:
            rows = [[s for x in range(x0, width, dx) for s in pixel(x, y)] for y in range(y0, height, dy)]
            if rows and rows[0]:
                data += image_data(rows, bit_depth, channels)
    else:
        rows = [[s for x in range(width) for s in pixel(x, y)] for y in range(height)]
        data = image_data(rows, bit_depth, channels)
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 1 if interlace else 0)
    content = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(data, 9))
    content += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(content)


# --- JPEG: baseline, quantiser 1, blocks of one colour (DC only) ---------------

DC_COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]  # the usual luminance DC table
DC_VALUES = list(range(12))


def canonical_codes(counts, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out, self.acc, self.used = bytearray(), 0, 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.used += 1
            if self.used == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.used = 0, 0

    def finish(self):
        if self.used:
            self.put((1 << (8 - self.used)) - 1, 8 - self.used)
        return bytes(self.out)


def segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data


def jpeg(name, width, height, blocks, comment_size=0):
    """blocks: for each 8x8 block in row order, a tuple of component levels."""
    ncomp = len(blocks[0])
    dc = canonical_codes(DC_COUNTS, DC_VALUES)
    bits = BitWriter()
    previous = [0] * ncomp
    for levels in blocks:
        for c, level in enumerate(levels):
            coefficient = 8 * (level - 128)
            diff = coefficient - previous[c]
            previous[c] = coefficient
            size = abs(diff).bit_length()
            code, length = dc[size]
            bits.put(code, length)
            if size:
                bits.put(diff if diff >= 0 else diff + (1 << size) - 1, size)
            bits.put(0, 1)  # end of block: the only AC code
    out = b"\xff\xd8"
    if comment_size:
        out += segment(0xFE, bytes((i * 7) & 0x7F for i in range(comment_size)))
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    sof = struct.pack(">BHHB", 8, height, width, ncomp)
    for c in range(ncomp):
        sof += bytes([c + 1, 0x11, 0])
    out += segment(0xC0, sof)
    out += segment(0xC4, b"\x00" + bytes(DC_COUNTS) + bytes(DC_VALUES))
    out += segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    sos = bytes([ncomp])
    for c in range(ncomp):
        sos += bytes([c + 1, 0x00])
    out += segment(0xDA, sos + b"\x00\x3f\x00")
    out += bits.finish() + b"\xff\xd9"
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def ycc(r, g, b):
    y = 0.299 * r + 0.587 * g + 0.114 * b
    cb = -0.168736 * r - 0.331264 * g + 0.5 * b + 128
    cr = 0.5 * r - 0.418688 * g - 0.081312 * b + 128
    return tuple(max(0, min(255, int(round(v)))) for v in (y, cb, cr))


def main():
    # 5 x 4 straight R,G,B,A.
    png("rgba8.png", 5, 4, 8, 6, lambda x, y: (x * 50 + 10, y * 60 + 20, (x * y * 30 + 5) & 0xFF, x * 40 + y * 10 + 15))
    # 5 x 4 R,G,B: opaque.
    png("rgb8.png", 5, 4, 8, 2, lambda x, y: (x * 50 + 10, y * 60 + 20, (x * y * 30 + 5) & 0xFF))
    # 6 x 3 grey of 2 bits: level (x + y) % 4, i.e. 0, 85, 170, 255.
    png("gray2.png", 6, 3, 2, 0, lambda x, y: ((x + y) % 4,))
    # 4 x 2 palette with transparency: index (x + y) % 3.
    palette = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])) + chunk(b"tRNS", bytes([255, 128, 0]))
    png("palette.png", 4, 2, 8, 3, lambda x, y: ((x + y) % 3,), extra=palette)
    # 3 x 3 grey and alpha of 16 bits: grey x * 0x5555 (0, 0x5555, 0xAAAA), alpha 0xFFFF - y * 0x7FFF.
    png("grayalpha16.png", 3, 3, 16, 4, lambda x, y: (x * 0x5555, 0xFFFF - y * 0x7FFF))
    # 9 x 9 R,G,B, interlaced (every pass non-empty).
    png("interlaced.png", 9, 9, 8, 2, lambda x, y: (x * 28, y * 28, (x + y) * 14), interlace=True)

    # 16 x 8 colour: left block (200, 40, 60), right block (30, 120, 220), with a
    # comment longer than the reader's 4096-byte buffer in front.
    jpeg("twoblocks.jpg", 16, 8, [ycc(200, 40, 60), ycc(30, 120, 220)], comment_size=6000)
    # 8 x 8 grey 77.
    jpeg("gray.jpg", 8, 8, [(77,)])


if __name__ == "__main__":
    main()
