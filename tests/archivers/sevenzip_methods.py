"""Every decompression method of 7-zip32.dll: 7z archives that 7zz makes with
each coder and filter, ZIP entries of each method (7zz, Python's zipfile, xz
and zstd streams wrapped here), with Japanese names. Extraction gives the
original bytes, the test command passes, the methods nothing here decodes
are named, and damaged or oversized coder data end in a clear refusal."""
import lzma
import os
import shutil
import struct
import subprocess
import zipfile
import zlib

from archtest import (BUILD, check, finish, listing, scratch, seven_zip, sevenz_number, tool, tree, win, write)

root = scratch("methods")
src = os.path.join(root, "in")
# Text that repeats from far back (so that Deflate64 uses distances beyond
# 32 KiB and lengths beyond 258), some noise, and a real x86 program.
far = os.urandom(40000)
files = {
    "表示.txt": "表示\n".encode("utf-8") * 300,
    "dir/far.bin": far + b"x" * 1000 + far + os.urandom(3000) + far * 3,
    "dir/ソフト/能力.txt": b"".join(b"line %d\n" % i for i in range(6000)),
    "dir/empty.txt": b"",
    "bin/prog.exe": open(os.path.join(BUILD, "bin", "arccmd.exe"), "rb").read(),
}
for name, data in files.items():
    write(os.path.join(src, name), data)
original = tree(src)


def extract_and_test(row, path, want=original):
    dest = os.path.join(root, "out-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    got = tree(dest)
    check(rc == 0 and got == want, row, "result %d, files differ: %s\n%s" % (
        rc, sorted(k for k in set(got) | set(want) if got.get(k, 0) != want.get(k, 0)), out))
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 0, row, "test gave %d:\n%s" % (rc, out))
    shutil.rmtree(dest, ignore_errors=True)


# ---- 7z: one archive per coder or filter, as 7zz makes them ----
lzma_bcj2 = ["-m0=BCJ2", "-m1=LZMA:d20", "-m2=LZMA:d16", "-m3=LZMA:d16", "-mb0:1", "-mb0s1:2", "-mb0s2:3"]
sevenz_rows = [
    # row, 7zz switches, a method name 7zz lists for the archive
    ("ppmd", ["-m0=PPMd:mem=16m:o=8"], "PPMD"),
    ("bzip2", ["-m0=BZip2"], "BZip2"),
    ("deflate", ["-m0=Deflate"], "Deflate"),
    ("deflate64", ["-m0=Deflate64"], "Deflate64"),
    ("delta", ["-mf=Delta:4"], "Delta:4"),
    ("bcj-copy", ["-mf=BCJ", "-m0=Copy"], "BCJ"),
    ("arm", ["-mf=ARM"], "ARM"),
    ("armt", ["-mf=ARMT"], "ARMT"),
    ("arm64", ["-mf=ARM64"], "ARM64"),
    ("ppc", ["-mf=PPC"], "PPC"),
    ("ia64", ["-mf=IA64"], "IA64"),
    ("sparc", ["-mf=SPARC"], "SPARC"),
    ("riscv", ["-mf=RISCV"], "RISCV"),
    ("bcj2", lzma_bcj2, "BCJ2"),
    ("ultra", ["-mx=9"], "BCJ2"),
    ("lzma-nonsolid", ["-m0=LZMA", "-ms=off"], "LZMA"),
]


def made_by_7zz(row, path, switches, method):
    """7zz packs the source tree with switches; it must list method for the
    archive, which then extracts and tests exactly."""
    rc, out = tool(["7zz", "a", "-bd"] + switches + [path, "."], cwd=src)
    if not check(rc == 0, row, "making the archive failed:\n" + out):
        return
    rc, entries = listing(path)
    check(any(method in e.get("Method", "") for e in entries), row,
          "7zz did not use %s: %s" % (method, sorted(set(e.get("Method", "") for e in entries))))
    extract_and_test(row, path)


for row, args, method in sevenz_rows:
    made_by_7zz(row, os.path.join(root, row + ".7z"), ["-t7z", "-mhc=off"] + args, method)


# ---- ZIP: each method, from 7zz, from Python, and wrapped here ----
def zip_entry(name, method, packed, data, flags=0, utf8=False):
    """One local header and data, and its central record (offset filled in later)."""
    raw = name.encode("utf-8" if utf8 else "cp932")
    flags |= 0x800 if utf8 else 0
    common = struct.pack("<HHHHHIIIHH", 63, flags, method, 0, 0x5821, zlib.crc32(data), len(packed), len(data),
                         len(raw), 0)
    local = b"PK\x03\x04" + common + raw + packed
    return local, common, raw


def zip_file(path, entries):
    """entries: (name, method, packed, data[, flags])."""
    body, central = b"", b""
    for e in entries:
        local, common, raw = zip_entry(*e)
        central += b"PK\x01\x02" + struct.pack("<H", 63) + common + struct.pack("<HHHII", 0, 0, 0, 0, len(body)) + raw
        body += local
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + central + end)


def zstd_frame(data):
    return subprocess.run(["zstd", "-q", "-c", "-19"], input=data, stdout=subprocess.PIPE, check=True).stdout


big = files["dir/far.bin"]
text = files["dir/ソフト/能力.txt"]
zip_rows = [
    ("zip-deflate64", ["-mm=Deflate64"], "Deflate64"),
    ("zip-bzip2", ["-mm=BZip2"], "BZip2"),
    ("zip-lzma", ["-mm=LZMA"], "LZMA"),
    ("zip-ppmd", ["-mm=PPMd"], "PPMd"),
    ("zip-ppmd-o2", ["-mm=PPMd:o=2:mem=1m"], "PPMd"),
]
for row, args, method in zip_rows:
    made_by_7zz(row, os.path.join(root, row + ".zip"), ["-tzip"] + args, method)

# Python writes LZMA with the end marker (flag bit 1) and BZip2.
for row, method in [("py-lzma-eos", zipfile.ZIP_LZMA), ("py-bzip2", zipfile.ZIP_BZIP2)]:
    path = os.path.join(root, row + ".zip")
    with zipfile.ZipFile(path, "w", method) as z:
        for name, data in files.items():
            z.writestr(name, data)
    extract_and_test(row, path)

# xz (95) and Zstandard (93, and the older 20), with CP932 names.
xz = lzma.compress(big, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64)
xz_x86 = lzma.compress(files["bin/prog.exe"], format=lzma.FORMAT_XZ,
                       filters=[{"id": lzma.FILTER_X86}, {"id": lzma.FILTER_LZMA2}])
path = os.path.join(root, "wrapped.zip")
zip_file(path, [("圧縮/xz.bin", 95, xz, big), ("圧縮/x86.exe", 95, xz_x86, files["bin/prog.exe"]),
                ("圧縮/zstd.txt", 93, zstd_frame(text), text),
                ("圧縮/zstd-old.txt", 20, zstd_frame(text[:1000]) + zstd_frame(text[1000:]), text)])
extract_and_test("xz-zstd", path, {"圧縮": None, "圧縮/xz.bin": big, "圧縮/x86.exe": files["bin/prog.exe"],
                                   "圧縮/zstd.txt": text, "圧縮/zstd-old.txt": text})

# ---- what stays refused is named as an unsupported method ----
refused = [
    # row, method, flags, the name in the output
    ("tokenize", 7, 0, "Tokenize"), ("dcl-implode", 10, 0, "PKWARE DCL Implode"), ("terse", 18, 0, "IBM TERSE"),
    ("strong-encryption", 8, 0x41, "PKWARE strong encryption"), ("unknown", 77, 0, "method 77"),
]
for row, method, flags, name in refused:
    path = os.path.join(root, "refused-%s.zip" % row)
    zip_file(path, [("ok.txt", 0, b"fine\n", b"fine\n"), ("拒否.bin", method, b"\x00" * 40, b"z" * 100, flags)])
    dest = os.path.join(root, "out-" + row)
    for cmd in ('t -hide "%s"' % win(path), 'x "%s" -o"%s\\" *' % (win(path), win(dest))):
        rc, out = seven_zip(cmd)
        check(rc == 7 and "unsupported method " + name in out and "damaged" not in out, row,
              "%s: result %d, expected 7 naming %s:\n%s" % (cmd.split()[0], rc, name, out))
    check(tree(dest) == {"ok.txt": b"fine\n"}, row, "extracted %s" % sorted(tree(dest)))


# ---- damaged and oversized coder data ----
num = sevenz_number


def seven_z_folder(path, coder, packs, unpack, name="f.bin"):
    """A 7z archive of one file in one folder of one coder:
    coder = (id bytes, in streams, properties); packs = the packed streams."""
    cid, ins, props = coder
    flags = len(cid) | (0x10 if ins != 1 else 0) | (0x20 if props else 0)
    c = bytes([flags]) + cid + (num(ins) + num(1) if ins != 1 else b"") + (num(len(props)) + props if props else b"")
    h = b"\x01\x04\x06" + num(0) + num(len(packs)) + b"\x09" + b"".join(num(len(p)) for p in packs) + b"\x00"
    h += b"\x07\x0b" + num(1) + b"\x00" + num(1) + c
    if ins > 1:
        h += b"".join(num(i) for i in range(ins))
    h += b"\x0c" + num(unpack) + b"\x00\x00"
    names = b"\x00" + name.encode("utf-16-le") + b"\0\0"
    h += b"\x05" + num(1) + b"\x11" + num(len(names)) + names + b"\x00\x00"
    data = b"".join(packs)
    tail = struct.pack("<QQI", len(data), len(h), zlib.crc32(h))
    with open(path, "wb") as f:
        f.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(tail)) + tail + data + h)


ppmd = b"\x03\x04\x01"
bcj2 = b"\x03\x03\x01\x1b"
bad = [
    # row, archive maker, expected result, words in the output
    ("ppmd-huge-model", lambda p: seven_z_folder(p, (ppmd, 1, b"\x06" + struct.pack("<I", 0xFFFFFF00)),
                                                 [b"\x00" * 64], 100), 11, "too large"),
    ("ppmd-1g-model-small-file", lambda p: seven_z_folder(p, (ppmd, 1, b"\x06" + struct.pack("<I", 1 << 30)),
                                                          [b"\x00" * 64], 100), 11, "too large"),
    ("bcj2-sizes", lambda p: seven_z_folder(p, (bcj2, 4, b""), [b"m" * 100, b"c" * 8, b"j" * 4, b"\0" * 5], 1 << 40),
     6, "do not add up"),
    ("bcj2-odd-call", lambda p: seven_z_folder(p, (bcj2, 4, b""), [b"m" * 100, b"c" * 3, b"", b"\0" * 5], 103),
     6, "do not add up"),
    ("bcj2-truncated-rc", lambda p: seven_z_folder(p, (bcj2, 4, b""), [b"\xe8" * 100, b"", b"", b"\0\0"], 100),
     6, "shorter"),
    ("deflate64-garbage", lambda p: seven_z_folder(p, (b"\x04\x01\x09", 1, b""), [b"\xff" * 50], 1000), 6, "damaged"),
    ("ppmd-garbage", lambda p: seven_z_folder(p, (ppmd, 1, b"\x06" + struct.pack("<I", 1 << 20)), [b"\x5a" * 9], 5000),
     6, "damaged"),
]


def xz_asking(data, prop):
    """An xz stream of data whose one block header asks for the LZMA2
    dictionary of property byte prop (37: 1.5 GiB), its CRC made to match."""
    xz = bytearray(lzma.compress(data, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC32,
                                 filters=[{"id": lzma.FILTER_LZMA2, "dict_size": 4096}]))
    size = (xz[12] + 1) * 4
    header = xz[12:12 + size]
    at = header.find(b"\x21\x01", 2)
    assert header[1] == 0 and at == 2, "one filter, no sizes in the header"
    header[at + 2] = prop
    struct.pack_into("<I", header, size - 4, zlib.crc32(bytes(header[:size - 4])))
    xz[12:12 + size] = header
    return bytes(xz)


# xz entries whose blocks ask for more dictionary than they hold are fitted
# to the entry (1.5 GiB is past the decoder's limit); streams of several
# blocks, and streams one after another with padding between, read whole.
blocks = subprocess.run(["xz", "-T1", "--block-size=60KiB", "-c"], input=big, stdout=subprocess.PIPE,
                        check=True).stdout
two = lzma.compress(text[:5000], format=lzma.FORMAT_XZ) + bytes(8) + lzma.compress(text[5000:], format=lzma.FORMAT_XZ)
path = os.path.join(root, "xz-fitted.zip")
zip_file(path, [("five.bin", 95, xz_asking(b"12345", 37), b"12345"),
                ("page.bin", 95, xz_asking(text[:70000], 37), text[:70000]),
                ("blocks.bin", 95, blocks, big), ("two.txt", 95, two, text)])
extract_and_test("xz-fitted", path, {"five.bin": b"12345", "page.bin": text[:70000], "blocks.bin": big,
                                     "two.txt": text})
path = os.path.join(root, "xz-bad-padding.zip")
zip_file(path, [("壊れ.bin", 95, lzma.compress(b"abc", format=lzma.FORMAT_XZ) + bytes(3) +
                 lzma.compress(b"def", format=lzma.FORMAT_XZ), b"abcdef")])
rc, out = seven_zip('t -hide "%s"' % win(path))
check(rc == 6 and "壊れ.bin" in out, "xz-bad-padding", "result %d, expected 6:\n%s" % (rc, out))

for row, make, result, words in bad:
    path = os.path.join(root, row + ".7z")
    make(path)
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == result and words in out, row, "result %d, expected %d with '%s':\n%s" % (rc, result, words, out))

# Damaged ZIP bit streams end in an error, without a crash or a hang.
deflate64_zip = open(os.path.join(root, "zip-deflate64.zip"), "rb").read()
for row, method, packed in [("zip-deflate64-cut", 9, None), ("zip-bzip2-garbage", 12, b"BZh9" + b"\x31" * 60),
                            ("zip-ppmd-garbage", 98, b"\x17\x00" + b"\xa5" * 30),
                            ("zip-lzma-header", 14, b"\x10\x02\x09\x00" + b"\x5d" * 9),
                            ("zip-zstd-garbage", 93, b"\x28\xb5\x2f\xfd" + b"\x77" * 20),
                            ("zip-xz-garbage", 95, b"\xfd7zXZ\x00" + b"\x00" * 20)]:
    path = os.path.join(root, row + ".zip")
    if packed is None:
        # The Deflate64 stream of far.bin, cut in the middle.
        with zipfile.ZipFile(os.path.join(root, "zip-deflate64.zip")) as z:
            info = z.getinfo("dir/far.bin")
        hdr = deflate64_zip[info.header_offset:info.header_offset + 30]
        start = info.header_offset + 30 + struct.unpack("<H", hdr[26:28])[0] + struct.unpack("<H", hdr[28:30])[0]
        packed = deflate64_zip[start:start + info.compress_size // 2]
    zip_file(path, [("壊れ.bin", method, packed, big)])
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 6 and "壊れ.bin" in out, row,
          "result %d, expected 6:\n%s" % (rc, out))

finish()
