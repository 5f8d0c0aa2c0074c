"""PKZIP's old methods, which no tool here writes, from pkzip_old_encoder.py:
Shrink (1) with partial clears (after a byte's code, and after a longer
string's, which the clearing frees), a full table and a raised code width; Reduce
(2 to 5) with follower sets of every size; Implode (6) with both windows and
with and without the literal tree. Every archive extracts byte for
byte through x and passes t; where 7zz reads the method (Shrink and Implode,
not Reduce) it extracts the same. Hand-worked streams decode as worked out;
damaged streams end in result 6 and leave no file.

No reader of Reduce is at hand to check ours against: Debian's unzip 6.0 is
built COPYRIGHT_CLEAN (the unreduce.c of its source package is the empty
stand-in), and 7zz ("Unsupported Method"), unar 1.10 ("File is not fully
supported": it names the method but has no decoder of it), Commons Compress
("Unsupported compression method 2 (EXPANDING_LEVEL_1)"), bsdtar and python's
zipfile refuse methods 2 to 5."""
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pkzip_old_encoder as enc
from archtest import ROOT, check, finish, scratch, seven_zip, tool, tree, win

root = scratch("oldmethods")
rng = random.Random(27)
text = b"".join(open(os.path.join(ROOT, p), "rb").read() for p in ("README.md", "archivers/README.md"))[:60000]
noise = bytes(rng.getrandbits(8) for _ in range(30000))
mixed = b"".join(text[k:k + 500] + bytes(rng.getrandbits(3) for _ in range(200)) for k in range(0, 20000, 700))
DATA = {"text.txt": text, "noise.bin": noise, "mixed.bin": mixed, "runs.bin": b"\0" * 20000 + b"ab" * 3000,
        "one.txt": b"a", "empty.txt": b""}

DATA["dle.bin"] = bytes([144]) * 300 + b"\x90\x00" * 100 + noise[:3000]
REUSED = b"baaabaaaabaaabababababbbaaabaabaaaaaabba"
# row: the entries (name, method, flags, packed stream, original)
ARCHIVES = {
    "shrink": [(n, 1, 0, enc.encode_shrink(d), d) for n, d in DATA.items()]
    + [("cleared-" + n, 1, 0, enc.encode_shrink(d, clear_every=200), d) for n, d in DATA.items()]
    + [("cleared-after-string-" + n, 1, 0, enc.encode_shrink(d, clear_every=150, after_strings=True), d)
       for n, d in DATA.items()]
    # A slot freed by a clear and taken again by a new string changes the
    # strings of the codes that extend it, and so their first bytes: a
    # decoder that kept each code's first byte read this one wrong.
    + [("slot-taken-again.txt", 1, 0, enc.encode_shrink(REUSED, clear_every=8, after_strings=True), REUSED)],
    "reduce": [("%d-%s" % (f, n), f + 1, 0, enc.encode_reduce(d, f), d) for f in range(1, 5) for n, d in DATA.items()],
    "implode": [("%dk%d-%s" % (4 << big, 2 + lit, n), 6) + enc.encode_implode(d, big, lit) + (d,)
                for big in (0, 1) for lit in (0, 1) for n, d in DATA.items()],
}
PEER_READS = {"shrink", "hand-shrink", "implode", "hand-implode"}

# Streams worked out by hand from the method's description.
HAND = [
    # "aaaa": codes 97, 257 (97 + 'a'), 97 in 9 bits, lowest bit first
    ("shrink-aaaa", 1, 0, bytes([0x61, 0x02, 0x86, 0x01]), b"aaaa"),
    # factor 1, no follower sets (256 counts of 0 in 6 bits), then bytes of 8
    # bits: a, b, DLE, V = 3 (length 3 + 3, distance's high bit 0), distance 2 - 1
    ("reduce-match", 2, 0, bytes(192) + bytes([97, 98, 144, 3, 1]), b"abababab"),
    # factor 4: one follower of byte 0 ('a', its count at bits 1530 to 1535),
    # then bit 0 and index 0 (one bit) give 'a', then 'b' in 8 bits
    ("reduce-follower", 5, 0, bytes(191) + bytes([0x04, 0x61, 0x88, 0x01]), b"ab"),
    # factor 2: a length past V's 6 bits (V = 63 | 1 << 6, then 200 more: 266
    # bytes) from 257 back, where the bytes before the start read as 0
    ("reduce-long", 3, 0, bytes(192) + bytes([120, 144, 127, 200, 0]), b"x" + b"\0" * 256 + b"x" + b"\0" * 9),
    # 4 KiB, two trees: length and distance trees of 64 six-bit codes (runs
    # of 16, bytes F5), symbol s coded 63 - s. Bit 1 and 8 bits: 'a'; bit 0,
    # 6 low distance bits 0, high part 0 (111111), length 3 - 2 (111110).
    ("implode-match", 6, 0, bytes.fromhex("03f5f5f5f5" "03f5f5f5f5" "c300ff07"), b"aaaa"),
]
for row, method, flags, packed, data in HAND:
    if method == 1:
        check(enc.encode_shrink(data) == packed, row, "the encoder gives %s" % enc.encode_shrink(data).hex())
ARCHIVES["hand-shrink"] = [(row + ".bin", m, f, p, d) for row, m, f, p, d in HAND if m == 1]
ARCHIVES["hand-reduce"] = [(row + ".bin", m, f, p, d) for row, m, f, p, d in HAND if 2 <= m <= 5]
ARCHIVES["hand-implode"] = [(row + ".bin", m, f, p, d) for row, m, f, p, d in HAND if m == 6]


def extract(row, path, want, peer):
    dest = os.path.join(root, "out-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    got = tree(dest)
    check(rc == 0 and got == want, row, "x gave %d, files differ: %s\n%s" % (
        rc, sorted(k for k in set(got) | set(want) if got.get(k, 0) != want.get(k, 0)), out))
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 0, row, "t gave %d:\n%s" % (rc, out))
    shutil.rmtree(dest, ignore_errors=True)
    if peer:
        other = os.path.join(root, "7zz-" + row)
        rc, out = tool(["7zz", "x", "-y", "-o" + other, path])
        check(rc == 0 and tree(other) == want, row, "7zz extracts otherwise (%d):\n%s" % (rc, out))
        shutil.rmtree(other, ignore_errors=True)


for row, entries in ARCHIVES.items():
    path = os.path.join(root, row + ".zip")
    enc.zip_file(path, entries)
    extract(row, path, {n: d for n, m, f, p, d in entries}, row in PEER_READS)


s = enc.encode_shrink(text, clear_every=200)
BAD = [
    ("shrink-cut", 1, 0, s[:len(s) // 2], text),
    ("shrink-first-code-not-a-byte", 1, 0, bytes([0x01, 0x01]) + b"\0" * 8, b"a" * 40),  # code 257 first
    ("shrink-unknown-code", 1, 0, bytes([0x61, 0x58, 0x02]) + b"\0" * 8, b"a" * 40),  # 97, then 300
    ("shrink-bad-control", 1, 0, bytes([0x00, 0x07, 0x00]) + b"\0" * 8, b"a" * 40),  # 256, then 3
    ("shrink-garbage", 1, 0, bytes(rng.getrandbits(8) for _ in range(300)), text[:2000]),
    ("reduce-cut-in-sets", 2, 0, bytes(100), b"a" * 10),
    ("reduce-cut", 4, 0, enc.encode_reduce(text, 3)[:3000], text),
    # a follower index past the set: byte 0 has 3 followers, index 3 in 2 bits
    ("reduce-index-past-set", 2, 0, bytes(191) + bytes([0x0C, 0x61, 0x62, 0x63, 0x06]) + bytes(8), b"a" * 20),
    ("reduce-garbage", 5, 0, bytes(rng.getrandbits(8) for _ in range(2000)), text[:3000]),
    ("implode-cut", 6, 6, enc.encode_implode(text, 1, 1)[1][:4000], text),
    ("implode-cut-in-trees", 6, 4, bytes([200, 0x15]), b"a" * 10),
    # the runs of a tree make 63 lengths, not 64
    ("implode-short-tree", 6, 0, bytes.fromhex("03f5f5f5e5" "03f5f5f5f5") + bytes(8), b"a" * 10),
    # 64 codes of one bit cannot all be told apart
    ("implode-oversubscribed", 6, 0, bytes.fromhex("03f0f0f0f0" "03f5f5f5f5") + bytes(8), b"a" * 10),
    ("implode-garbage", 6, 2, bytes(rng.getrandbits(8) for _ in range(2000)), text[:3000]),
]
# All damaged streams in one archive beside a whole entry: t and x end in 6,
# each damaged entry is named with its error, and x leaves only the whole one.
path = os.path.join(root, "damaged.zip")
enc.zip_file(path, [("whole.txt", 1, 0, enc.encode_shrink(b"whole\n"), b"whole\n")]
             + [(row + ".bin", m, f, p, d) for row, m, f, p, d in BAD])
dest = os.path.join(root, "out-damaged")
for command in ('t -hide "%s"' % win(path), 'x "%s" -o"%s\\" *' % (win(path), win(dest))):
    rc, out = seven_zip(command)
    check(rc == 6, command[0], "gave %d, expected 6:\n%s" % (rc, out))
    errors = [l for l in out.splitlines() if l.startswith("Error")]
    for row, *_ in BAD:
        check(any(row + ".bin" in l for l in errors), row, "%s names no error of it:\n%s" % (command[0], out))
check(tree(dest) == {"whole.txt": b"whole\n"}, "damaged", "x left %s" % sorted(tree(dest)))

finish()
