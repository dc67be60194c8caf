#!/usr/bin/env python3
"""Writes the saved corpus of the picture_png fuzz target: small PNG files of
every colour type and bit depth the loader expands, with and without
transparency, gamma and interlacing, plus broken ones (truncated, bad CRC,
oversized header, not a PNG). Run it from anywhere; it replaces the files in
fuzz/corpus/picture_png/."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "picture_png")
SIG = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def bits_per_pixel(color_type, depth):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    return channels * depth


def pack_rows(width, height, color_type, depth, sample):
    """Raw scanlines (filter byte 0) of a non-interlaced image."""
    bpp = bits_per_pixel(color_type, depth)
    out = b""
    for y in range(height):
        bits = 0
        nbits = 0
        row = bytearray()
        for x in range(width):
            for v in sample(x, y):
                if depth == 16:
                    row += struct.pack(">H", v)
                elif depth == 8:
                    row.append(v)
                else:
                    bits = (bits << depth) | v
                    nbits += depth
                    while nbits >= 8:
                        row.append((bits >> (nbits - 8)) & 0xFF)
                        nbits -= 8
        if nbits:
            row.append((bits << (8 - nbits)) & 0xFF)
        assert len(row) == (width * bpp + 7) // 8
        out += b"\x00" + bytes(row)
    return out


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_interlaced(width, height, color_type, depth, sample):
    out = b""
    for x0, y0, dx, dy in ADAM7:
        xs = list(range(x0, width, dx))
        ys = list(range(y0, height, dy))
        if not xs or not ys:
            continue
        out += pack_rows(len(xs), len(ys), color_type, depth, lambda i, j: sample(xs[i], ys[j]))
    return out


def png(width, height, color_type, depth, sample, interlace=0, extra=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    pack = pack_interlaced if interlace else pack_rows
    raw = pack(width, height, color_type, depth, sample)
    return SIG + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def files():
    yield "rgb_2x2.png", png(2, 2, 2, 8, lambda x, y: (x * 100, y * 100, 50))
    yield "rgba_alpha0.png", png(3, 2, 6, 8, lambda x, y: (10 * x, 20 * y, 30, 0 if x == 1 else 255))
    yield "rgba16.png", png(2, 2, 6, 16, lambda x, y: (0x1234 * (x + 1), 0xFFFF, 0, 0x8000 * y))
    plte = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9]))
    trns = chunk(b"tRNS", bytes([255, 128, 0]))
    yield "palette_trns.png", png(4, 2, 3, 8, lambda x, y: ((x + y) % 4,), extra=plte + trns)
    yield "palette_2bit.png", png(5, 3, 3, 2, lambda x, y: ((x + y) % 4,), extra=plte)
    yield "grey16.png", png(3, 1, 0, 16, lambda x, y: (0x1111 * (x + 1),))
    yield "grey1.png", png(9, 2, 0, 1, lambda x, y: ((x + y) & 1,))
    yield "grey_trns.png", png(2, 2, 0, 8, lambda x, y: (77 if x == y else 5,), extra=chunk(b"tRNS", struct.pack(">H", 77)))
    yield "grey_alpha.png", png(2, 1, 4, 8, lambda x, y: (60 + x, 200 * (1 - x)))
    yield "gamma.png", png(2, 2, 2, 8, lambda x, y: (128, 64, 32), extra=chunk(b"gAMA", struct.pack(">I", 45455)))
    yield "interlaced.png", png(5, 5, 2, 8, lambda x, y: (x * 40, y * 50, x + y), interlace=1)
    whole = png(16, 16, 2, 8, lambda x, y: ((x * 13 + y) & 255, (y * 7) & 255, (x ^ y) & 255))
    yield "truncated.png", whole[: len(whole) // 2]
    bad = bytearray(whole)
    bad[20] ^= 0x40  # IHDR data: the CRC no longer matches
    yield "bad_crc.png", bytes(bad)
    ihdr = struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)
    yield "oversized.png", SIG + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0\0\0\0")) + chunk(b"IEND", b"")
    yield "not_png.png", b"just some text, not a picture\n"
    yield "signature_only.png", SIG


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in files():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
