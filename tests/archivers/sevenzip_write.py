"""7-zip32.dll writes ZIP and 7z archives that 7zz and unzip accept, with the
paths, sizes, times and methods each switch combination asks for."""
import os
import struct
import time
import zipfile

from archtest import (check, finish, listing, scratch, seven_zip, tool, tree, win, write)

root = scratch("write")
src = os.path.join(root, "in")
files = {
    "f.txt": b"hello\n",
    "表示.txt": "表示のテスト\n".encode("utf-8"),
    "dir/a.txt": b"".join(b"line %d of a compressible text\n" % i for i in range(4000)),
    "dir/sub/x.txt": b"x\n",
    "dir/.hid.txt": b"hidden under Wine\n",
    "dir/ソフト/能力.txt": "能力\n".encode("utf-8"),
    "dir/empty.txt": b"",
    "dir2/ü😀.txt": b"no CP932 form\n",
}
for name, data in files.items():
    write(os.path.join(src, name), data)
os.makedirs(os.path.join(src, "dir/emptydir"))
stamp = time.mktime((2024, 5, 6, 7, 8, 10, 0, 0, -1))
for dirpath, dirs, names in os.walk(src):
    for n in names + dirs:
        os.utime(os.path.join(dirpath, n), (stamp, stamp))

W = lambda p: win(os.path.join(src, p))
TREE = ["a.txt", "sub", "sub/x.txt", ".hid.txt", "ソフト", "ソフト/能力.txt", "empty.txt", "emptydir"]
# Per row: archive, command, expected entries (folders included), strong or not.
rows = [
    ("zip-r0", "a.zip", 'u -tzip -r0 "%s" "%s" "%s"' % ("{A}", W("f.txt"), W("dir\\*")), ["f.txt"] + TREE),
    ("zip-plain", "b.zip", 'u -tzip "{A}" "%s" "%s"' % (W("f.txt"), W("dir\\*")),
     ["f.txt", "a.txt", ".hid.txt", "empty.txt"]),
    ("zip-r-mx7", "c.zip", 'u -tzip -r -mx=7 "{A}" "%s" "%s"' % (W("表示.txt"), W("dir")),
     ["表示.txt", "dir"] + ["dir/" + t for t in TREE]),
    ("zip-wild", "d.zip", 'u -tzip -r0 "{A}" "%s" "%s"' % (W("dir\\*.txt"), W("dir2\\*")),
     ["a.txt", "sub/x.txt", ".hid.txt", "ソフト/能力.txt", "empty.txt", "ü😀.txt"]),
    ("7z-r-mx7", "a.7z", 'u -t7z -r -mx=7 "{A}" "%s" "%s"' % (W("f.txt"), W("dir")),
     ["f.txt", "dir"] + ["dir/" + t for t in TREE]),
    ("7z-plain", "b.7z", 'u -t7z "{A}" "%s" "%s"' % (W("表示.txt"), W("dir\\*")),
     ["表示.txt", "a.txt", ".hid.txt", "empty.txt"]),
    ("7z-r0", "c.7z", 'u -t7z -r0 "{A}" "%s" "%s" "%s"' % (W("f.txt"), W("dir\\*"), W("dir2\\*")),
     ["f.txt"] + TREE + ["ü😀.txt"]),
    ("7z-dbcs-path", "d.7z", 'u -t7z "{A}" "%s"' % W("dir\\ソフト\\能力.txt"), ["能力.txt"]),
]


def source_of(row_entries, name):
    """The source file behind an archive name, for sizes and times."""
    for cand in (name, "dir/" + name, "dir2/" + name, "dir/ソフト/" + name):
        p = os.path.join(src, cand)
        if os.path.exists(p) and (cand == name or not os.path.exists(os.path.join(src, name))):
            return p
    return None


for row, arc, command, expected in rows:
    path = os.path.join(root, arc)
    rc, out = seven_zip(command.replace("{A}", win(path)))
    if not check(rc == 0, row, "result %d, output:\n%s" % (rc, out)):
        continue
    rc, out = tool(["7zz", "t", path])
    check(rc == 0, row, "7zz t failed:\n" + out)
    if arc.endswith(".zip"):
        rc, out = tool(["unzip", "-t", path])
        check(rc == 0, row, "unzip -t failed:\n" + out)
    rc, entries = listing(path)
    got = sorted(e["Path"] for e in entries)
    check(got == sorted(expected), row, "paths: expected %s, got %s" % (sorted(expected), got))
    strong = "-mx=7" in command
    for e in entries:
        name = e["Path"]
        srcpath = os.path.join(src, name) if row.startswith(("zip-r-", "7z-r-")) else source_of(expected, name)
        if row.startswith(("zip-r-", "7z-r-")) and name in ("dir",) + tuple("dir/" + t for t in TREE):
            srcpath = os.path.join(src, name)
        if srcpath is None or not os.path.exists(srcpath):
            check(False, row, "no source for " + name)
            continue
        isdir = os.path.isdir(srcpath)
        folder = e.get("Folder") == "+" or e.get("Attributes", "").startswith("D")
        check(folder == isdir, row, "%s: folder flag %s" % (name, e.get("Attributes")))
        if not isdir:
            check(int(e["Size"]) == os.path.getsize(srcpath), row, "%s: size %s" % (name, e["Size"]))
            modified = e.get("Modified", "")
            want = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(stamp))
            check(modified.startswith(want), row, "%s: time %s, expected %s" % (name, modified, want))
            method = e.get("Method", "")
            if arc.endswith(".7z"):
                check(method.startswith("LZMA2") or os.path.getsize(srcpath) == 0, row,
                      "%s: method %s" % (name, method))
            elif os.path.getsize(srcpath) > 1000:
                want_m = "Deflate:Maximum" if strong else "Deflate"
                check(method == want_m, row, "%s: method %s, expected %s" % (name, method, want_m))
            elif os.path.getsize(srcpath) > 0 and os.path.getsize(srcpath) < 16:
                check(method == "Store", row, "%s: method %s, expected Store" % (name, method))

# Name encoding in ZIP: CP932 with a Unicode Path field, UTF-8 (bit 11) when CP932 lacks a character.
z = zipfile.ZipFile(os.path.join(root, "c.zip"))
info = [i for i in z.infolist() if i.orig_filename.encode("cp437", "replace") and "txt" in i.filename and
        i.flag_bits & 0x800 == 0 and not i.filename.isascii()]
raw = {}
with open(os.path.join(root, "c.zip"), "rb") as f:
    data = f.read()
for want in ("表示.txt", "dir/ソフト/能力.txt"):
    enc = want.encode("cp932")
    at = data.find(b"PK\x01\x02")
    found = False
    while at >= 0:
        n, m = struct.unpack("<HH", data[at + 28:at + 32])
        name = data[at + 46:at + 46 + n]
        extra = data[at + 46 + n:at + 46 + n + m]
        flags = struct.unpack("<H", data[at + 8:at + 10])[0]
        if name == enc:
            found = True
            check(flags & 0x800 == 0, "zip-names", want + ": bit 11 set on a CP932 name")
            k = extra.find(b"up")
            check(k >= 0 and extra[k + 4] == 1 and extra[k + 9:k + 4 + struct.unpack("<H", extra[k + 2:k + 4])[0]]
                  == want.encode("utf-8"), "zip-names", want + ": no Unicode Path field with the UTF-8 name")
        at = data.find(b"PK\x01\x02", at + 4)
    check(found, "zip-names", want + ": not stored in CP932")
z = zipfile.ZipFile(os.path.join(root, "d.zip"))
utf = [i for i in z.infolist() if i.filename == "ü😀.txt"]
check(len(utf) == 1 and utf[0].flag_bits & 0x800, "zip-names", "ü😀.txt not stored as UTF-8 with bit 11")
rc, out = tool(["unzip", "-l", os.path.join(root, "c.zip")])
check("dir/ソフト/能力.txt" in out and "表示.txt" in out, "zip-names", "unzip -l does not show the names:\n" + out)

# -mx=7 makes stronger archives than the default.
big = os.path.join(src, "dir", "a.txt")
for fmt in ("zip", "7z"):
    sizes = []
    for sw in ("", " -mx=7"):
        p = os.path.join(root, "strength%s.%s" % (sw.strip(), fmt))
        rc, out = seven_zip('u -t%s%s "%s" "%s"' % (fmt, sw, win(p), win(big)))
        sizes.append(os.path.getsize(p))
    check(sizes[1] <= sizes[0], "strength-" + fmt, "-mx=7 gave %d bytes, default %d" % (sizes[1], sizes[0]))

# Small files are read (and for ZIP compressed) ahead on worker threads; a file
# above the size kept in memory is streamed between them, and the order holds.
mix = os.path.join(root, "mix")
mixed = {"m%02d.txt" % i: b"small %d\n" % i * (i * 50) for i in range(40)}
mixed["m10.txt"] = b"".join(b"big line %d\n" % i for i in range(900000))  # about 12 MB
mixed["m11.bin"] = os.urandom(5000)
mixed["m12.txt"] = b""
for name, data in mixed.items():
    write(os.path.join(mix, name), data)
for fmt in ("zip", "7z"):
    p = os.path.join(root, "mix." + fmt)
    rc, out = seven_zip('u -t%s "%s" "%s"' % (fmt, win(p), win(os.path.join(mix, "*"))))
    got = os.path.join(root, "mix-" + fmt)
    rc2, out2 = tool(["7zz", "x", "-o" + got, p])
    check(rc == 0 and rc2 == 0 and tree(got) == mixed, "mixed-sizes-" + fmt, "result %d, 7zz %d:\n%s" % (rc, rc2, out))
    if fmt == "zip":
        added = [l.split("  ")[1] for l in out.splitlines() if l.startswith("Adding  ")]
        check(added == sorted(mixed), "mixed-sizes-zip", "not added in order: %s" % added)

# Failures: a missing input, no archive, a command that cannot be parsed; no archive made.
for row, command, want in [
    ("missing-input", 'u -tzip "%s" "%s"' % (win(os.path.join(root, "m.zip")), W("nothere.txt")), 2),
    ("no-archive", "u -tzip", 1),
    ("no-command", '"%s"' % W("f.txt"), 1),
    ("unknown-command", "q abc", 1),
    ("empty", "", 1),
]:
    rc, out = seven_zip(command)
    check(rc == want, row, "result %d, expected %d; output %r" % (rc, want, out))
    check(out.strip() != "", row, "no reason given")
check(not os.path.exists(os.path.join(root, "m.zip")),
      "failures", "an archive was left behind")
check([n for n in os.listdir(root) if n.endswith(".tmp")] == [], "failures", "temporary files left behind")

# The output never passes the buffer: arccmd checks a guard byte after it (result 105).
for size in (1, 2, 17, 64):
    rc, out = seven_zip('u -tzip -r "%s" "%s"' % (win(os.path.join(root, "o%d.zip" % size)), W("dir")),
                        buffer=size)
    check(rc == 0 and len(out.encode("cp932")) <= size - 1, "buffer-%d" % size, "result %d, %d bytes" % (rc, len(out)))
rc, out = seven_zip('u -tzip -r "%s" "%s"' % (win(os.path.join(root, "o0.zip")), W("dir")), buffer=0)
check(rc == 0 and out == "", "buffer-none", "result %d, output %r" % (rc, out))
finish()
