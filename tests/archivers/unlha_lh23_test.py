#!/usr/bin/env python3
# UNLHA32.DLL decodes LHa 2.x's -lh2- (adaptive Huffman) and -lh3- (static
# Huffman blocks), which no tool here writes: lh23_encoder.py makes the
# streams. Text, binary, long runs and data past the 8 KiB window come back
# exactly through x, t tests them and both name the method; streams cut short
# or with codes that cannot be built end in an error that says so.
#
#   unlha_lh23_test.py BUILD_DIR
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archtest
import lh23_encoder
from archtest import check, win

UNLHA = os.path.join(archtest.BUILD, "bin", "UNLHA32.DLL")
ROOT = archtest.ROOT


def ours(command):
    return archtest.run(UNLHA, command)


def entry(name, method, data, packed):
    """A level-2 entry: header (name in its own extended header), then packed."""
    h = bytearray(24)
    h[2:7] = method
    h[7:19] = struct.pack("<III", len(packed), len(data), 1700000000)
    h[19], h[20] = 0x20, 2
    h[21:23] = struct.pack("<H", archtest.crc16(data))
    h[23] = ord("w")
    h += struct.pack("<H", len(name) + 3) + b"\x01" + name + b"\0\0"
    h[0:2] = struct.pack("<H", len(h))
    return bytes(h) + packed


rng = random.Random(23)
text = b"".join(open(os.path.join(ROOT, p), "rb").read() for p in ("README.md", "archivers/README.md"))[:40000]
KINDS = [
    ("text.txt", text),                                               # > 8 KiB: the window wraps
    ("binary.bin", bytes(rng.getrandbits(8) for _ in range(40000))),  # > 32768 codes: the code tree is rebuilt
    ("runs.bin", b"\0" * 30000 + b"ab" * 5000 + b"\xff" * 700),
    ("mixed.bin", b"".join(text[k:k + 700] + bytes(rng.getrandbits(8) for _ in range(300))
                           for k in range(0, 12000, 1000))),
    ("short.txt", b"a"),
    ("empty.txt", b""),
]
ENCODERS = [(b"-lh2-", lh23_encoder.encode_lh2),
            # blocks of 3000 codes, own and ready-made position trees in turn
            (b"-lh3-", lambda d: lh23_encoder.encode_lh3(d, block=3000))]

scratch = archtest.scratch("lh23")
for method, encode in ENCODERS:
    row = method.decode()
    archive = os.path.join(scratch, row.strip("-") + ".lzh")
    archtest.write(archive, b"".join(entry(n.encode(), method, d, encode(d)) for n, d in KINDS) + b"\0")
    dest = os.path.join(scratch, row.strip("-"))
    rc, out = ours('x -+ -a2 -jf0 -n "%s" "%s\\"' % (win(archive), win(dest)))
    check(rc == 0, row, "x gives 0, got %d: %s" % (rc, out[-400:]))
    check(row in out, row, "x names the method: %s" % out[-400:])
    got = archtest.tree(dest)
    for name, data in KINDS:
        check(got.get(name) == data, row + " " + name, "the exact bytes come back (%d bytes, got %s)" %
              (len(data), None if got.get(name) is None else len(got[name])))
    rc, out = ours('t -n "%s"' % win(archive))
    check(rc == 0 and row in out, row, "t gives 0 and names the method, got %d: %s" % (rc, out[-400:]))

# Damaged streams: (row, method, packed data, original data, words of the refusal).
data = text[:20000]
lh2, lh3 = lh23_encoder.encode_lh2(data), lh23_encoder.encode_lh3(data, block=3000)
no_codes = bytes([0x0B, 0xB8]) + bytes(36) + b"\xff" * 8   # 3000 codes, no code has a length
DAMAGED = [
    ("-lh2- cut in half", b"-lh2-", lh2[:len(lh2) // 2], "ends early"),
    ("-lh3- cut in half", b"-lh3-", lh3[:len(lh3) // 2], "ends early"),
    ("-lh3- cut in its first tree", b"-lh3-", lh3[:20], "ends early"),
    ("-lh3- code tree that cannot be built", b"-lh3-", no_codes, "damaged"),
    ("-lh2- bits changed", b"-lh2-", lh2[:100] + bytes(b ^ 0x5A for b in lh2[100:140]) + lh2[140:], ""),
]
for i, (row, method, packed, words) in enumerate(DAMAGED):
    archive = os.path.join(scratch, "bad%d.lzh" % i)
    archtest.write(archive, entry(b"data.txt", method, data, packed) + b"\0")
    dest = os.path.join(scratch, "bad%d" % i)
    rc, out = ours('x -+ -a2 -jf0 -n "%s" "%s\\"' % (win(archive), win(dest)))
    check(rc != 0, row, "x gives nonzero, got 0: %s" % out[-300:])
    check(words in out, row, "x says %r: %s" % (words, out[-300:]))
    check(archtest.tree(dest).get("data.txt") is None, row, "no damaged file is left")
    rc, out = ours('t -n "%s"' % win(archive))
    check(rc != 0 and words in out, row, "t gives nonzero and says %r, got %d: %s" % (words, rc, out[-300:]))

archtest.finish()
