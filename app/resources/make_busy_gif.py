#!/usr/bin/env python3
"""Writes busy.gif: the 300 x 80 animation shown while an import runs.

A row of eight rounded blocks on white; a highlight travels along the row. Plain
Python, no imaging library: a minimal GIF89a encoder with LZW compression.
Run: python3 make_busy_gif.py busy.gif
"""
import struct
import sys

WIDTH, HEIGHT = 300, 80
PALETTE = [
    (255, 255, 255),  # 0 background
    (214, 228, 245),  # 1 idle block
    (150, 190, 235),  # 2 trailing block
    (70, 130, 210),   # 3 lit block
    (40, 80, 150),    # 4 outline of the lit block
    (0, 0, 0), (0, 0, 0), (0, 0, 0),
]
BLOCKS, BLOCK_W, BLOCK_H, GAP = 8, 26, 26, 8
FRAMES = BLOCKS


def frame_pixels(step):
    pixels = bytearray(WIDTH * HEIGHT)
    total_w = BLOCKS * BLOCK_W + (BLOCKS - 1) * GAP
    left0 = (WIDTH - total_w) // 2
    top = (HEIGHT - BLOCK_H) // 2
    for b in range(BLOCKS):
        colour = 1
        if b == step:
            colour = 3
        elif b == (step - 1) % BLOCKS:
            colour = 2
        left = left0 + b * (BLOCK_W + GAP)
        for y in range(BLOCK_H):
            for x in range(BLOCK_W):
                corner = (x in (0, BLOCK_W - 1)) and (y in (0, BLOCK_H - 1))
                if corner:
                    continue
                edge = x in (0, BLOCK_W - 1) or y in (0, BLOCK_H - 1)
                c = 4 if (colour == 3 and edge) else colour
                pixels[(top + y) * WIDTH + left + x] = c
    return pixels


def lzw_encode(pixels, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, code_size = reset()
    emit(clear, code_size)
    prefix = b""
    for p in pixels:
        candidate = prefix + bytes([p])
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], code_size)
        if next_code < 4096:
            table[candidate] = next_code
            if next_code == (1 << code_size) and code_size < 12:
                code_size += 1
            next_code += 1
        else:
            emit(clear, code_size)
            table, next_code, code_size = reset()
        prefix = bytes([p])
    if prefix:
        emit(table[prefix], code_size)
    emit(end, code_size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def main(path):
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", WIDTH, HEIGHT, 0xF2, 0, 0)  # global table of 8 colours
    for r, g, b in PALETTE:
        gif += bytes([r, g, b])
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for step in range(FRAMES):
        gif += b"\x21\xF9\x04\x00" + struct.pack("<H", 12) + b"\x00\x00"  # 120 ms a frame
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, WIDTH, HEIGHT, 0)
        gif += bytes([3]) + sub_blocks(lzw_encode(frame_pixels(step), 3))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "busy.gif")
