"""BZip2 data of many blocks, which 7-zip32.dll decodes on several threads:
streams of 100 kB blocks from bzip2 -1, a 7z archive 7zz packs with several
threads, streams one after another, a block whose compressed bits hold the
block magic by chance, and a damaged block (result 6, no file left)."""
import bz2
import os
import random
import struct
import zlib

from archtest import check, finish, scratch, seven_zip, tool, tree, win, write

root = scratch("bzip2-blocks")
rng = random.Random(16)


def mixed(n):
    """Text-like data that packs to many blocks: words, numbers and noise."""
    words = [b"%s%d" % (w, i) for i, w in enumerate([b"archive", b"block", b"magic", b"stream", b"\x82\xa0"] * 40)]
    out = []
    size = 0
    while size < n:
        part = rng.choice(words) + (b" " if rng.random() < 0.9 else bytes([rng.randrange(256)]))
        out.append(part)
        size += len(part)
    return b"".join(out)[:n]


def zip_of(path, name, packed, data):
    """A ZIP file of one BZip2 entry (method 12) with the given packed bytes."""
    raw = name.encode("cp932")
    common = struct.pack("<HHHHHIIIHH", 46, 0, 12, 0, 0x5821, zlib.crc32(data), len(packed), len(data), len(raw), 0)
    local = b"PK\x03\x04" + common + raw + packed
    central = b"PK\x01\x02" + struct.pack("<H", 46) + common + struct.pack("<HHHII", 0, 0, 0, 0, 0) + raw
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), len(local), 0)
    with open(path, "wb") as f:
        f.write(local + central + end)


def extracts(row, path, name, data):
    dest = os.path.join(root, "out-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    got = tree(dest)
    check(rc == 0 and got == {name: data}, row, "result %d, %s\n%s" % (
        rc, {k: len(v) if isinstance(v, bytes) else v for k, v in got.items()}, out))


def bzip2_crc(data, crc=0xFFFFFFFF):
    """The CRC of bzip2 blocks (CRC-32, most significant bit first), unfinished."""
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def false_magic_block():
    """One block whose header holds the block magic 0x314159265359 from bit
    22 of its CRC on: the CRC ends in 0x0C5, the first rotation sorts at
    706866 (so many bytes sort below the first), and the bytes used fall in
    the 16-byte ranges that the magic's last 13 bits name."""
    low = list(range(0x00, 0x10)) + list(range(0x30, 0x50))
    high = list(range(0x80, 0xA0)) + list(range(0xC0, 0xD0))
    body = [rng.choice(low) for _ in range(706866)] + [rng.choice(high) for _ in range(140000)]
    rng.shuffle(body)
    for i in range(1, len(body)):  # no runs (bzip2 shortens runs of 4 before sorting)
        if body[i] == body[i - 1]:
            body[i] = (low if body[i] in low else high)[(low if body[i] in low else high).index(body[i]) - 1]
    prefix = bytes([0x60] + body)
    state = bzip2_crc(prefix)
    for a in high:
        for b in high:
            for c in high:
                if a == prefix[-1] or a == b or b == c:
                    continue
                if (bzip2_crc(bytes([a, b, c]), state) ^ 0xFFFFFFFF) & 0x3FF == 0x0C5:
                    return prefix + bytes([a, b, c])
    return None


# Streams of bzip2 -1 (blocks of 100 kB) over a few MB, and two streams one after another.
data = mixed(3 << 20)
zip_of(os.path.join(root, "one.zip"), "多い.txt", bz2.compress(data, 1), data)
extracts("bzip2-1", os.path.join(root, "one.zip"), "多い.txt", data)
second = mixed(1500000)
zip_of(os.path.join(root, "two.zip"), "二つ.txt", bz2.compress(data, 1) + bz2.compress(second, 3), data + second)
extracts("two-streams", os.path.join(root, "two.zip"), "二つ.txt", data + second)

# 7zz packing with four threads.
write(os.path.join(root, "in", "多い.txt"), data)
path = os.path.join(root, "mmt.7z")
rc, out = tool(["7zz", "a", "-bd", "-t7z", "-m0=BZip2:d=300k", "-mmt=4", path, "多い.txt"], cwd=os.path.join(root, "in"))
if check(rc == 0, "7zz-mmt", "7zz failed:\n" + out):
    extracts("7zz-mmt", path, "多い.txt", data)

# The block magic inside a block's header, then a stream of more blocks.
crafted = false_magic_block()
if check(crafted is not None, "false-magic", "no tail gives the CRC"):
    packed = bz2.compress(crafted, 9)
    bits = int.from_bytes(packed[:20], "big")
    at = (bits >> (160 - 102 - 48)) & ((1 << 48) - 1)
    if check(at == 0x314159265359, "false-magic", "the magic is not at bit 102: %x" % at):
        zip_of(os.path.join(root, "false.zip"), "偽.bin", packed + bz2.compress(second, 1), crafted + second)
        extracts("false-magic", os.path.join(root, "false.zip"), "偽.bin", crafted + second)

# A damaged block in the middle: result 6, and the file is not left behind.
packed = bytearray(bz2.compress(data, 1))
packed[len(packed) // 2] ^= 0x10
zip_of(os.path.join(root, "bad.zip"), "壊れ.txt", bytes(packed), data)
dest = os.path.join(root, "out-bad")
rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(os.path.join(root, "bad.zip")), win(dest)))
check(rc == 6 and tree(dest) == {}, "damaged-block", "result %d, left %s:\n%s" % (rc, sorted(tree(dest)), out))

finish()
