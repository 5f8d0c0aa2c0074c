"""7-zip32.dll extracts what 7zz and zip made to exactly the original files,
and its test command tells sound ZIP and 7z archives from everything else."""
import os
import shutil
import struct

from archtest import (check, finish, scratch, seven_zip, tool, tree, win, write)

root = scratch("read")
src = os.path.join(root, "in")
files = {
    "f.txt": b"hello\n",
    "表示.txt": "表示\n".encode("utf-8"),
    "dir/a.txt": b"".join(b"line %d\n" % i for i in range(20000)),
    "dir/sub/x.txt": b"x\n",
    "dir/ソフト/能力.txt": "能力\n".encode("utf-8"),
    "dir/empty.txt": b"",
    "bin/prog": open("/bin/ls", "rb").read(),
    "bin/rand.dat": os.urandom(70000),
}
for name, data in files.items():
    write(os.path.join(src, name), data)
os.makedirs(os.path.join(src, "dir/emptydir"))
original = tree(src)

made = [
    ("7zz-lzma2", "a.7z", ["7zz", "a", "-t7z", "-bd", "A", "."]),
    ("7zz-lzma", "b.7z", ["7zz", "a", "-t7z", "-m0=LZMA", "-bd", "A", "."]),
    ("7zz-bcj", "c.7z", ["7zz", "a", "-t7z", "-mf=BCJ", "-bd", "A", "."]),
    ("7zz-copy", "d.7z", ["7zz", "a", "-t7z", "-m0=Copy", "-bd", "A", "."]),
    ("7zz-nonsolid", "e.7z", ["7zz", "a", "-t7z", "-ms=off", "-bd", "A", "."]),
    ("7zz-zip", "a.zip", ["7zz", "a", "-tzip", "-bd", "A", "."]),
    ("zip", "b.zip", ["zip", "-qr", "A", "."]),
    ("zip-stream", "c.zip", ["sh", "-c", "zip -q -r - . | cat > A"]),
]
for row, arc, cmd in made:
    path = os.path.join(root, arc)
    cmd = [path if c == "A" else c.replace("> A", "> " + path) for c in cmd]
    rc, out = tool(cmd, cwd=src)
    if not check(rc == 0, row, "making the archive failed:\n" + out):
        continue
    dest = os.path.join(root, "out-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    check(rc == 0, row, "result %d:\n%s" % (rc, out))
    got = tree(dest)
    check(got == original, row, "trees differ: only in source %s, only extracted %s, different %s" % (
        sorted(set(original) - set(got)), sorted(set(got) - set(original)),
        sorted(k for k in set(got) & set(original) if got[k] != original[k])))
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 0, row, "test gave %d:\n%s" % (rc, out))

# Zip64 end records and extra fields, as Python writes them (70,000 entries).
import zipfile
z64 = os.path.join(root, "many.zip")
with zipfile.ZipFile(z64, "w") as z:
    for i in range(70000):
        z.writestr("d%d/f%d.txt" % (i % 10, i), b"%d\n" % i)
    with z.open("forced.txt", "w", force_zip64=True) as f:
        f.write(b"forced zip64 sizes\n")
rc, out = seven_zip('t -hide "%s"' % win(z64), buffer=256)
check(rc == 0 and "70001 files" in out, "zip64", "result %d: %s" % (rc, out))
rc, out = seven_zip('x "%s" -o"%s\\" forced.txt' % (win(z64), win(os.path.join(root, "out-zip64"))))
check(rc == 0 and tree(os.path.join(root, "out-zip64")) == {"forced.txt": b"forced zip64 sizes\n"}, "zip64",
      "result %d: %s" % (rc, out))

# Extraction by wildcard: *.txt at any depth, with the folders on the way; destination created.
dest = os.path.join(root, "out-wild", "new", "deeper")
rc, out = seven_zip('x "%s" -o"%s\\" *.txt' % (win(os.path.join(root, "a.7z")), win(dest)))
got = sorted(k for k, v in tree(dest).items() if v is not None)
want = sorted(k for k in original if k.endswith(".txt"))
check(rc == 0 and got == want, "wildcard", "result %d, files %s, expected %s" % (rc, got, want))

# Existing files are overwritten.
dest = os.path.join(root, "out-over")
write(os.path.join(dest, "f.txt"), b"old content that is longer\n")
rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(os.path.join(root, "a.zip")), win(dest)))
check(rc == 0 and tree(dest)["f.txt"] == b"hello\n", "overwrite", "result %d" % rc)

# Test command: sound archives give 0, anything else a nonzero value.
ours_zip, ours_7z = os.path.join(root, "ours.zip"), os.path.join(root, "ours.7z")
seven_zip('u -tzip -r "%s" "%s"' % (win(ours_zip), win(os.path.join(src, "dir"))))
seven_zip('u -t7z -r "%s" "%s"' % (win(ours_7z), win(os.path.join(src, "dir"))))


def lzh(path):
    """A one-file LZH archive (header level 0, -lh0-)."""
    data, name = b"lzh content\n", b"f.txt"
    body = b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), 0x58A65000, 0x20, 0) + bytes([len(name)]) + name
    body += struct.pack("<H", 0)
    with open(path, "wb") as f:
        f.write(bytes([len(body), sum(body) & 0xFF]) + body + data + b"\0")


def flipped(srcpath, dst, at):
    data = bytearray(open(srcpath, "rb").read())
    data[at] ^= 0x40
    open(dst, "wb").write(data)


def truncated(srcpath, dst, keep):
    data = open(srcpath, "rb").read()
    open(dst, "wb").write(data[:int(len(data) * keep)])


lzh(os.path.join(root, "p.lzh"))
write(os.path.join(root, "text.txt"), b"just a text file\r\n" * 10)
write(os.path.join(root, "pk.zip"), b"PK\x03\x04 not really a zip archive")
zdata = open(ours_zip, "rb").read()
flipped(ours_zip, os.path.join(root, "flip.zip"), zdata.find(b"a.txt") + 200)
flipped(ours_7z, os.path.join(root, "flip.7z"), 32 + 300)
flipped(ours_7z, os.path.join(root, "fliphead.7z"), os.path.getsize(ours_7z) - 20)
truncated(ours_zip, os.path.join(root, "trunc.zip"), 0.6)
truncated(ours_7z, os.path.join(root, "trunc.7z"), 0.6)
copy = os.path.join(root, "p.7z.renamed.zip")
shutil.copy(ours_7z, copy)
tests = [
    ("ours-zip", ours_zip, True), ("ours-7z", ours_7z, True), ("7z-named-zip", copy, True),
    ("lzh", os.path.join(root, "p.lzh"), False), ("text", os.path.join(root, "text.txt"), False),
    ("fake-zip", os.path.join(root, "pk.zip"), False), ("flipped-zip", os.path.join(root, "flip.zip"), False),
    ("flipped-7z", os.path.join(root, "flip.7z"), False), ("flipped-7z-header", os.path.join(root, "fliphead.7z"), False),
    ("truncated-zip", os.path.join(root, "trunc.zip"), False), ("truncated-7z", os.path.join(root, "trunc.7z"), False),
    ("missing", os.path.join(root, "none.7z"), False), ("folder", src, False),
]
for row, path, sound in tests:
    rc, out = seven_zip('t -hide "%s"' % win(path), buffer=0)
    check((rc == 0) == sound, row, "test gave %d" % rc)
# The damaged archives also fail to extract, name the reason, and leave no damaged file.
for row, path in [("flipped-zip", "flip.zip"), ("flipped-7z", "flip.7z"), ("truncated-zip", "trunc.zip"),
                  ("truncated-7z", "trunc.7z")]:
    dest = os.path.join(root, "out-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(os.path.join(root, path)), win(dest)))
    check(rc != 0 and out.strip() != "", row, "extraction gave %d, output %r" % (rc, out))
    bad = [k for k, v in tree(dest).items() if v is not None and v != original.get(k)]
    check(bad == [], row, "damaged files written: %s" % bad)

# Large solid folders (BZip2 goes through the threaded block decoder): several
# files in one folder come out exactly, each starting inside a decoded block;
# damage in the middle fails the file it falls in and leaves no damaged file;
# a cancel leaves only whole files.
letters = bytes.maketrans(bytes(range(256)), b"abcdefghijklmnop" * 16)
large = {
    "大きい/一.txt": os.urandom(6 << 20).translate(letters),
    "大きい/二.txt": b"".join(b"row %d\n" % i for i in range(400000)),
    "大きい/三.bin": os.urandom(3 << 20),
}
lsrc = os.path.join(root, "large-in")
for name, data in large.items():
    write(os.path.join(lsrc, name), data)
for row, method in [("large-lzma2", "LZMA2"), ("large-bzip2", "BZip2"), ("large-ppmd", "PPMd:mem=32m:o=16")]:
    path = os.path.join(root, row + ".7z")
    rc, out = tool(["7zz", "a", "-t7z", "-bd", "-mmt=1", "-ms=on", "-m0=" + method, path, "大きい"], cwd=lsrc)
    if not check(rc == 0, row, "7zz failed:\n" + out):
        continue
    dest = os.path.join(root, "out-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    got = tree(dest)
    check(rc == 0 and all(got.get(k) == v for k, v in large.items()), row, "result %d, %s:\n%s" % (
        rc, {k: len(v) if isinstance(v, bytes) else v for k, v in got.items()}, out))
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 0, row, "test gave %d:\n%s" % (rc, out))
    # A byte changed two thirds into the packed data: the CRC or the coder
    # fails, the file it falls in is not left, and the result is damage.
    bad = path + ".flip.7z"
    flipped(path, bad, 32 + (os.path.getsize(path) - 32) * 2 // 3)
    dest = os.path.join(root, "out-" + row + "-flip")
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(bad), win(dest)))
    got = {k: v for k, v in tree(dest).items() if v is not None}
    check(rc != 0 and all(large.get(k) == v for k, v in got.items()) and len(got) < len(large), row + " damaged",
          "result %d, left %s:\n%s" % (rc, sorted(got), out))
# PPMd decodes slowly enough for the cancel to come in the middle of the folder.
path = os.path.join(root, "large-ppmd.7z")
dest = os.path.join(root, "out-large-cancel")
if os.path.exists(path):
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)), cancel_after=150)
    got = {k: v for k, v in tree(dest).items() if v is not None}
    check(rc == 9 and len(got) < len(large) and all(large.get(k) == v for k, v in got.items()), "large-cancel",
          "result %d, left %s:\n%s" % (rc, sorted(got), out))
finish()
