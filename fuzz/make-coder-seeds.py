"""Seeds of the decoder fuzz programs, made with 7zz (and Python's own zip
and xz writers) from a little text and a piece of a program:
  make-coder-seeds.py OUTPUT-FOLDER
Whole archives go to the zip, sevenz and sevenzip corpora; the raw streams
taken out of them, in each program's input layout, to deflate64, bcj2,
ppmd7, ppmd8 and zipmethods. -lh2- and -lh3- streams of the tests' encoder
(no tool writes them) go to lzhold, and PKZIP's old methods from
pkzip_old_encoder.py to their own programs."""
import bz2
import lzma
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

out = sys.argv[1]
work = tempfile.mkdtemp()
text = b"".join(b"quorbel %d archive text, line %d\r\n" % (i % 7, i) for i in range(400))
# x86 code with calls and jumps back and forth, as BCJ and BCJ2 convert them.
prog = b"".join(b"\x55\x89\xe5\xe8" + struct.pack("<i", (i * 37) % 4000 - 2000) + b"\x5d\xe9" +
                struct.pack("<i", -(i % 50) * 8) + b"\xc3\x90" for i in range(1500))
for name, data in [("a.txt", text), ("p.exe", prog)]:
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)


def save(target, name, data):
    os.makedirs(os.path.join(out, target), exist_ok=True)
    with open(os.path.join(out, target, name), "wb") as f:
        f.write(data)


def seven(args, name):
    path = os.path.join(work, name)
    subprocess.run(["7zz", "a", "-bd"] + args + [path, "a.txt", "p.exe"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    return open(path, "rb").read()


def num(b, i):
    """A 7z NUMBER at b[i]: (value, next index)."""
    first, mask, v = b[i], 0x80, 0
    i += 1
    for k in range(8):
        if not first & mask:
            return v | ((first & (mask - 1)) << (8 * k)), i
        v |= b[i] << (8 * k)
        i += 1
        mask >>= 1
    return v, i


def pack_streams(a):
    """The packed streams of a 7z archive with a plain header."""
    off, size = struct.unpack("<QQ", a[12:28])
    h = a[32 + off:32 + off + size]
    if h[:3] != b"\x01\x04\x06":
        return []
    pos, i = num(h, 3)
    n, i = num(h, i)
    i += 1  # kSize
    sizes = []
    for _ in range(n):
        s, i = num(h, i)
        sizes.append(s)
    streams, at = [], 32 + pos
    for s in sizes:
        streams.append(a[at:at + s])
        at += s
    return streams


# 7z archives of every coder; PPMd and BCJ2 streams taken out.
for row, args in [("ppmd", ["-m0=PPMd:mem=1m:o=6"]), ("bzip2", ["-m0=BZip2"]), ("deflate64", ["-m0=Deflate64"]),
                  ("arm64", ["-mf=ARM64"]), ("delta", ["-mf=Delta:2"]), ("bcj2", ["-m0=BCJ2"]),
                  ("bcj-copy", ["-mf=BCJ", "-m0=Copy"])]:
    a = seven(["-t7z", "-ms=off", "-mhc=off"] + args, row + ".7z")
    save("sevenz", row, a)
    save("sevenzip", row, a)
    streams = pack_streams(a)
    if row == "ppmd" and streams:
        save("ppmd7", "7zz", b"\x01\x06" + struct.pack("<H", 1023) + streams[0])
    if row == "bcj2" and len(streams) >= 4:
        m, c, j, r = streams[-4:]  # the folder of p.exe
        save("bcj2", "7zz", b"\x00" + struct.pack("<HHH", len(c), len(j), len(r)) + c + j + r + m)

# ZIP entries of every method; the raw data taken out.
methods = [0, 8, 9, 12, 14, 20, 93, 95, 98]
for row, args in [("deflate64", ["-mm=Deflate64"]), ("bzip2", ["-mm=BZip2"]), ("lzma", ["-mm=LZMA"]),
                  ("ppmd", ["-mm=PPMd:mem=1m"])]:
    a = seven(["-tzip"] + args, row + ".zip")
    save("zip", row, a)
    save("sevenzip", "zip-" + row, a)
with zipfile.ZipFile(os.path.join(work, "py.zip"), "w") as z:
    z.writestr("lzma-eos.txt", text, zipfile.ZIP_LZMA)
    z.writestr("bzip2.txt", text, zipfile.ZIP_BZIP2)
save("zip", "python", open(os.path.join(work, "py.zip"), "rb").read())
for arc in ["deflate64.zip", "bzip2.zip", "lzma.zip", "ppmd.zip", "py.zip"]:
    with zipfile.ZipFile(os.path.join(work, arc)) as z:
        raw = open(os.path.join(work, arc), "rb").read()
        for info in z.infolist():
            h = raw[info.header_offset:info.header_offset + 30]
            start = info.header_offset + 30 + struct.unpack("<HH", h[26:30])[0] + struct.unpack("<HH", h[26:30])[1]
            data = raw[start:start + info.compress_size]
            name = "%s-%s" % (arc[:-4], info.filename.replace(".", "-"))
            if info.compress_type in methods:
                save("zipmethods", name, b"\x00" + bytes([methods.index(info.compress_type)]) +
                     struct.pack("<H", (info.file_size + 31) // 32) + data)
            if info.compress_type == 9:
                save("deflate64", name, b"\x00" + data)
            if info.compress_type == 98:
                save("ppmd8", name, b"\x00" + data)
xz = lzma.compress(text, format=lzma.FORMAT_XZ)
save("zipmethods", "xz", b"\x00" + bytes([methods.index(95)]) + struct.pack("<H", (len(text) + 31) // 32) + xz)
# fuzz_lzhold: method byte (7 -lh2-, 8 -lh3-), 3 bytes of original size, the stream.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "archivers"))
import lh23_encoder  # noqa: E402
import hang_inputs  # noqa: E402
# BZip2 entries past 1 MiB, for the threaded decoder: blocks of 100 kB, and a
# block whose symbols spell the block magic (its output a long run).
lines = b"".join(b"%d bzip2 block %x\n" % (i, i * 7919) for i in range(70000))
for name, (packed, data) in [("bzip2-blocks", (bz2.compress(lines, 1), lines)),
                             ("bzip2-false-magics", hang_inputs.false_magics(300, run=30000))]:
    save("zipmethods", name, b"\x00" + bytes([methods.index(12)]) + struct.pack("<H", (len(data) + 31) // 32) + packed)
for name, data in [("text", text), ("prog", prog[:30000])]:
    size = struct.pack("<I", len(data))[:3]
    save("lzhold", "lh2-" + name, b"\x07" + size + lh23_encoder.encode_lh2(data))
    save("lzhold", "lh3-" + name, b"\x08" + size + lh23_encoder.encode_lh3(data, block=2000))
import pkzip_old_encoder  # noqa: E402
for name, data in [("text", text), ("prog", prog[:30000])]:
    save("shrink", name, b"\x00" + pkzip_old_encoder.encode_shrink(data))
    save("shrink", "cleared-" + name, b"\x00" + pkzip_old_encoder.encode_shrink(data, clear_every=100))
    save("shrink", "cleared-after-string-" + name,
         b"\x00" + pkzip_old_encoder.encode_shrink(data, clear_every=100, after_strings=True))
    for factor in range(1, 5):
        save("reduce", "%s-%d" % (name, factor), bytes([0, factor - 1]) + pkzip_old_encoder.encode_reduce(data, factor))
    for big in (0, 1):
        for literals in (0, 1):
            flags, packed = pkzip_old_encoder.encode_implode(data, big, literals)
            save("implode", "%s-%d" % (name, flags), bytes([0, flags]) + packed)
# The zstd build of 7-Zip's coders: the packed streams of the tests'
# generator, which needs Debian's Python bindings (the system's python3).
gen = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "archivers", "sevenz_coders_gen.py")
coders = os.path.join(work, "coders")
os.makedirs(coders)
for python in (sys.executable, "/usr/bin/python3"):
    if subprocess.run([python, gen, coders], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        break
for f in sorted(os.listdir(coders)):
    if f.endswith(".7z") and "py7zr" not in f:
        arc = open(os.path.join(coders, f), "rb").read()
        packed = arc[32:32 + struct.unpack_from("<Q", arc, 12)[0]]
        size = len(open(os.path.join(coders, f[:-3] + ".data"), "rb").read())
        index = ["zstd", "brotli", "lz4"].index(f.split("-")[0])
        save("sevenzcoders", f[:-3], bytes([0, index]) + struct.pack("<H", min((size + 31) // 32, 0xFFFF)) + packed)
shutil.rmtree(work)
