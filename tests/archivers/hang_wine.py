"""Inputs whose cost once grew much faster than their size, under Wine
through the libraries' commands (made by hang_inputs.py): an LZH scan over
40,000 headers, a BZip2 entry whose symbols spell the block magic 140,000
times, a 7z whose LZMA output is a BZip2 block longer than any bzip2 writes,
an entry of 150,000 small BZip2 streams, and a cancel while the blocks full of
false magics are decoded (result 9)."""
import os
import sys
import time
import zlib

from archtest import BUILD, check, finish, run, scratch, seven_zip, tree, win, write

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hang_inputs  # noqa: E402

root = scratch("hang")
UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")

# The LZH scan: every candidate's chain is walked once; the chain never
# reaches the end, so the archive is damaged.
path = os.path.join(root, "chain.exe")
write(path, hang_inputs.lzh_chain(40000))
rc, out = run(UNLHA, 't "%s"' % win(path))
check(rc == 6 and "damaged" in out, "lzh scan of 40,000 headers", "result 6 expected, got %d:\n%s" % (rc, out[:400]))


def extracts(row, path, name, data):
    dest = os.path.join(root, "out-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    got = tree(dest)
    check(rc == 0 and got == {name: data}, row, "result 0 and the data expected, got %d, %s\n%s" % (
        rc, {k: len(v) if isinstance(v, bytes) else v for k, v in got.items()}, out[:400]))


rows = [
    ("bzip2 false magics", "magics.zip", "偽.bin", hang_inputs.false_magics(140000, run=5000)),
    ("bzip2 small streams", "small.zip", "小.bin",
     (hang_inputs.bz2.compress(b"8 bytes.", 1) * 150000, b"8 bytes." * 150000)),
]
for row, name, entry, (packed, data) in rows:
    path = os.path.join(root, name)
    write(path, hang_inputs.zip_of([(entry, packed, data)]))
    extracts(row, path, entry, data)

# LZMA feeding BZip2: one block of 16 MB, bounded in memory and decoded right.
packed, data = hang_inputs.long_block(16 << 20, run=30000)
path = os.path.join(root, "long.7z")
write(path, hang_inputs.sevenz_lzma_bzip2("長.bin", packed, data))
extracts("7z lzma feeding a long bzip2 block", path, "長.bin", data)

# A cancel while blocks full of false magics are decoded: 60 blocks of 20 MB
# of output each, every one decoded again alone.
packed, block = hang_inputs.false_magics(1000, run=400000)
copies = 60
stream = hang_inputs.stream([hang_inputs.forged_block(1000, 400000)] * copies)
crc = 0
for _ in range(copies):
    crc = zlib.crc32(block, crc)
path = os.path.join(root, "cancel.zip")
write(path, hang_inputs.zip_of([("多い.bin", stream, (len(block) * copies, crc))]))
start = time.time()
rc, out = seven_zip('t "%s"' % win(path), cancel_after=600)
print("cancelled test of %d MB: %.1f s" % (len(block) * copies >> 20, time.time() - start))
check(rc == 9, "cancel during the bzip2 blocks decoded alone", "result 9 expected, got %d:\n%s" % (rc, out[:400]))

finish()
