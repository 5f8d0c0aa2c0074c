#!/usr/bin/env python3
"""Draws the program icon (ui/quorbel.ico): a blue parcel tied with a yellow
band and a white clasp, at 16x16 and 32x32, as 32-bit images with alpha."""
import struct, sys

def pixel(x, y, n):
    """Colour (r, g, b, a) of point x, y in an n x n image."""
    m = n // 16                      # 1 at 16 px, 2 at 32 px
    edge = 1 * m
    if x < edge or y < 2 * m or x >= n - edge or y >= n - edge:
        return (0, 0, 0, 0)
    inner = x < 2 * m or y < 3 * m or x >= n - 2 * m or y >= n - 2 * m
    band_x = abs(x - n // 2 + 0.5) < 1.5 * m
    band_y = abs(y - n // 2 - m + 0.5) < 1.5 * m
    if band_x and band_y and abs(x - n // 2 + 0.5) < m and abs(y - n // 2 - m + 0.5) < m:
        return (255, 255, 255, 255)
    if band_x or band_y:
        return (235, 180, 20, 255) if not inner else (150, 110, 0, 255)
    if inner:
        return (20, 50, 120, 255)
    shade = 160 + (y * 60) // n
    return (30, 90, shade, 255)

def image(n):
    rows = []
    for y in range(n - 1, -1, -1):   # bottom-up
        row = b"".join(struct.pack("BBBB", b, g, r, a)
                       for (r, g, b, a) in (pixel(x, y, n) for x in range(n)))
        rows.append(row)
    xor = b"".join(rows)
    mask_row = ((n + 31) // 32) * 4
    and_mask = bytes(mask_row * n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask

def main(out):
    sizes = [16, 32]
    images = [image(n) for n in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "ui/quorbel.ico")
