"""Hostile and damaged archives: nothing is written outside the destination,
links are neither created nor followed, refused entries are named, a zip bomb
and damaged data end cleanly."""
import os
import random
import struct
import zipfile
import zlib

from archtest import (BUILD, check, finish, scratch, seven_zip, sevenz_number, tree, win, write)

root = scratch("hostile")


def seven_z(path, entries):
    """A 7z archive with the Copy method: entries are (name, data, attributes)."""
    num = sevenz_number
    data = b"".join(d for _, d, _ in entries if d)
    streams = [d for _, d, _ in entries if d]
    h = b"\x01"
    if streams:
        h += b"\x04\x06" + num(0) + num(1) + b"\x09" + num(len(data)) + b"\x00"
        h += b"\x07\x0b" + num(1) + b"\x00" + num(1) + b"\x01\x00" + b"\x0c" + num(len(data)) + b"\x00"
        h += b"\x08\x0d" + num(len(streams)) + b"\x09" + b"".join(num(len(s)) for s in streams[:-1])
        h += b"\x0a\x01" + b"".join(struct.pack("<I", zlib.crc32(s)) for s in streams) + b"\x00\x00"
    names = b"\x00" + b"".join(n.encode("utf-16-le") + b"\0\0" for n, _, _ in entries)
    h += b"\x05" + num(len(entries))
    empty = [not d for _, d, _ in entries]
    if any(empty):
        bits = bytearray((len(entries) + 7) // 8)
        for i, e in enumerate(empty):
            if e:
                bits[i // 8] |= 0x80 >> (i % 8)
        h += b"\x0e" + num(len(bits)) + bytes(bits)
    h += b"\x11" + num(len(names)) + names
    attrs = b"\x01\x00" + b"".join(struct.pack("<I", a) for _, _, a in entries)
    h += b"\x15" + num(len(attrs)) + attrs + b"\x00\x00"
    tail = struct.pack("<QQI", len(data), len(h), zlib.crc32(h))
    with open(path, "wb") as f:
        f.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(tail)) + tail + data + h)


def zip_with(path, entries):
    """entries: (name, data, unix mode or None)."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)


evil_names = ["../../evil1.txt", "..\\..\\evil2.txt", "dir\\..\\..\\evil3.txt", "dir/../../../evil4.txt",
              "dir/b:evil6.txt", "C:..\\evil7.txt", "CON", "dir/nul.txt"]
stripped = ["a:evil5.txt", "C:\\evil8.txt", "\\\\server\\share\\evil9.txt", "/abs/evil10.txt", "\\\\?\\C:\\evil11.txt"]
link_target = "../../../outside/linked.txt"
zip_with(os.path.join(root, "evil.zip"),
         [("good.txt", b"good\n", None)] + [(n, b"evil\n", None) for n in evil_names + stripped] +
         [("link", link_target.encode(), 0o120777), ("linkdir", b"../../outside", 0o120777),
          ("linkdir/through.txt", b"evil\n", None), ("oldlink/through.txt", b"evil\n", None),
          ("filelink", b"replaced\n", None)])
seven_z(os.path.join(root, "evil.7z"),
        [("good.txt", b"good\n", 0x20)] + [(n, b"evil\n", 0x20) for n in evil_names + stripped] +
        [("link", link_target.encode(), 0x8000 | (0o120777 << 16)), ("rlink", b"x", 0x420),
         ("oldlink/through.txt", b"evil\n", 0x20), ("filelink", b"replaced\n", 0x20)])

for arc in ("evil.zip", "evil.7z"):
    row = arc
    base = os.path.join(root, "case-" + arc)
    dest = os.path.join(base, "a", "b", "dest")
    outside = os.path.join(base, "outside")
    os.makedirs(outside)
    write(os.path.join(outside, "target.txt"), b"must stay\n")
    os.makedirs(dest)
    os.symlink(outside, os.path.join(dest, "oldlink"))
    os.symlink(os.path.join(outside, "target.txt"), os.path.join(dest, "filelink"))
    drive_c = os.path.join(BUILD, "wineprefix", "drive_c")
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(os.path.join(root, arc)), win(dest)))
    check(rc == 8, row, "result %d, expected 8 (refused):\n%s" % (rc, out))
    for n in evil_names + ["link", "oldlink/through.txt"]:
        check(("Refused  " + n) in out or ("Refused  " + n.replace("\\", "/")) in out, row,
              "refusal of %s not in the output" % n)
    # Nothing outside the destination: the case folder holds only dest's tree and the untouched outside.
    got = tree(base)
    stray = [k for k in got if not k.startswith(("a/b/dest", "outside")) and k not in ("a", "a/b")]
    check(stray == [], row, "written outside the destination: %s" % stray)
    check(tree(outside) == {"target.txt": b"must stay\n"}, row, "the folder behind a link changed: %s" % tree(outside))
    check(not [n for n in os.listdir(drive_c) if n.startswith("evil")], row, "written to drive C:")
    inside = tree(dest)
    check(inside.get("good.txt") == b"good\n", row, "good.txt not extracted")
    for n in ("evil5.txt", "evil8.txt", "evil9.txt", "abs/evil10.txt", "evil11.txt"):
        check(inside.get(n) == b"evil\n", row, "%s not extracted inside the folder" % n)
    check(not os.path.islink(os.path.join(dest, "link")) and "link" not in inside, row, "a link was created")
    check(not os.path.islink(os.path.join(dest, "filelink")) and inside.get("filelink") == b"replaced\n", row,
          "an existing file link was written through or kept")

# Zip bomb: twelve entries share one Deflate stream of 10 MB of zeros, over 10,000 to 1 in all.
zeros = zlib.compressobj(9, zlib.DEFLATED, -15)
packed = zeros.compress(bytes(10 << 20)) + zeros.flush()
crc = zlib.crc32(bytes(10 << 20))
local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(packed), 10 << 20, 5, 0) + b"b.bin"
central, count = b"", 12
for i in range(count):
    name = b"b%d.bin" % i
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc, len(packed), 10 << 20,
                           len(name), 0, 0, 0, 0, 0, 0) + name
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(central), len(local) + len(packed), 0)
bomb = os.path.join(root, "bomb.zip")
open(bomb, "wb").write(local + packed + central + end)
ratio = (count * (10 << 20)) / os.path.getsize(bomb)
check(ratio > 10000, "bomb", "ratio only %d" % ratio)
dest = os.path.join(root, "bomb-out")
rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(bomb), win(dest)))
written = sum(len(v) for v in tree(dest).values() if v)
check(rc != 0 and written <= 10 << 20, "bomb", "result %d, %d bytes written" % (rc, written))
check(out.count("overlaps") == count - 1, "bomb", "overlapping entries not named:\n" + out)
# An entry whose data inflate to more than its recorded size stops at that size.
liar = os.path.join(root, "liar.zip")
local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(packed), 1000, 5, 0) + b"l.bin"
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc, len(packed), 1000,
                      5, 0, 0, 0, 0, 0, 0) + b"l.bin"
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(central), len(local) + len(packed), 0)
open(liar, "wb").write(local + packed + central + end)
rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(liar), win(os.path.join(root, "liar-out"))))
check(rc == 6 and not tree(os.path.join(root, "liar-out")), "liar", "result %d:\n%s" % (rc, out))
# A 7z entry that claims more bytes than any disk holds.
huge = os.path.join(root, "huge.7z")
seven_z(huge, [("big.bin", b"tiny", 0x20)])
data = bytearray(open(huge, "rb").read())
hpos = data.rfind(b"\x0c\x04")  # the unpack size of the folder: 4
data[hpos + 1:hpos + 2] = b"\xff"
data[hpos + 2:hpos + 2] = struct.pack("<Q", 1 << 60)
hdr = bytes(data[32 + 4:])
data[12:32] = struct.pack("<QQI", 4, len(hdr), zlib.crc32(hdr))
data[8:12] = struct.pack("<I", zlib.crc32(bytes(data[12:32])))
open(huge, "wb").write(data)
rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(huge), win(os.path.join(root, "huge-out"))))
check(rc != 0 and out.strip(), "huge-7z", "result %d:\n%s" % (rc, out))

# Damaged archives of every kind end with a reason, never a crash (arccmd's own
# codes 100 and above would show an overrun, a crash gives no output at all).
good_zip, good_7z = os.path.join(root, "g.zip"), os.path.join(root, "g.7z")
write(os.path.join(root, "gin", "t.txt"), b"".join(b"%d\n" % i for i in range(3000)))
write(os.path.join(root, "gin", "u.txt"), os.urandom(3000))
seven_zip('u -tzip "%s" "%s"' % (win(good_zip), win(os.path.join(root, "gin", "*"))))
seven_zip('u -t7z "%s" "%s"' % (win(good_7z), win(os.path.join(root, "gin", "*"))))
rng = random.Random(5)
for src in (good_zip, good_7z):
    base = open(src, "rb").read()
    for k in range(12):
        data = bytearray(base)
        if k % 3 == 0:
            data = data[:rng.randrange(1, len(data))]
        else:
            for _ in range(1 + k % 4):
                data[rng.randrange(len(data))] = rng.randrange(256)
        bad = os.path.join(root, "bad%d%s" % (k, os.path.splitext(src)[1]))
        open(bad, "wb").write(data)
        for cmd in ('t -hide "%s"', 'x "%%s" -o"%s\\" *' % win(os.path.join(root, "bad-out"))):
            rc, out = seven_zip(cmd % win(bad))
            check(rc < 100 and out.strip() != "", os.path.basename(bad), "result %d, output %r" % (rc, out))
# Many small files are written by worker threads: the output still follows the
# archive, a name stored twice ends with the later data, a file where a later
# entry needs a folder refuses that entry, and a damaged entry leaves no file.
many = [("many/%03d.txt" % i, b"file %d\n" % i * (i % 7 + 1)) for i in range(300)]
big = random.Random(9).randbytes(9 << 20)  # above the size kept in memory
order_entries = (many[:100] + [("dup.txt", b"first\n"), ("f", b"a file\n"), ("big.bin", big)] + many[100:200] +
                 [("dup.txt", b"second\n"), ("f/inner.txt", b"under a file\n"), ("q/r/x.txt", b"deep\n"),
                  ("q", b"where a folder is\n"), ("bad.txt", b"BADBADBAD" * 50)] +
                 many[200:])
order_zip = os.path.join(root, "order.zip")
with zipfile.ZipFile(order_zip, "w", zipfile.ZIP_STORED) as z:
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the duplicate name is the point
        for name, data in order_entries:
            z.writestr(name, data)
raw = bytearray(open(order_zip, "rb").read())
at = raw.find(b"BADBADBAD")
raw[at] ^= 0x20  # stored data no longer matches its CRC
open(order_zip, "wb").write(raw)
order_7z = os.path.join(root, "order.7z")
seven_z(order_7z, [(n, d, 0x20) for n, d in order_entries if n != "bad.txt"])
for arc in (order_zip, order_7z):
    row = "order-" + os.path.basename(arc)
    dest = os.path.join(root, row)
    rc, out = seven_zip('x -hide "%s" -o"%s\\" *' % (win(arc), win(dest)), buffer=1 << 20)
    got = tree(dest)
    check(rc != 0, row, "result 0 despite the refused entry")
    check(got.get("dup.txt") == b"second\n", row, "dup.txt holds %r" % got.get("dup.txt"))
    check(got.get("f") == b"a file\n" and "f/inner.txt" not in got, row, "f or f/inner.txt wrong")
    check("Refused  f/inner.txt: a file stands where its folder should be" in out, row, "refusal not named:\n" + out[-2000:])
    check(got.get("q/r/x.txt") == b"deep\n" and "Refused  q: a folder exists with that name" in out, row,
          "file q over the folder q: %r" % got.get("q"))
    check(got.get("big.bin") == big, row, "big.bin differs")
    check(all(got.get(n) == d for n, d in many), row, "small files differ")
    if arc == order_zip:
        check("bad.txt" not in got and "Error  bad.txt: CRC error" in out, row, "damaged entry: %r" % got.get("bad.txt"))
    shown = [l.split("  ")[1] for l in out.splitlines() if l.startswith("Extracting  many/")]
    check(shown == [n for n, _ in many], row, "output not in archive order")
    # the damaged entry is counted on the closing line
    summary = "files extracted to %s\\" % win(dest) + (", errors in 1 files" if arc == order_zip else "")
    check(out.rstrip().splitlines()[-1].endswith(summary), row, "summary line missing:\n" + out[-500:])

# A cancel while the writers work leaves only whole files behind.
lots = [("d%02d/%04d.txt" % (i % 40, i), b"line %d\n" % i * 30) for i in range(8000)]
lots_zip = os.path.join(root, "lots.zip")
with zipfile.ZipFile(lots_zip, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in lots:
        z.writestr(name, data)
lots_7z = os.path.join(root, "lots.7z")
seven_z(lots_7z, [(n, d, 0x20) for n, d in lots])
whole = dict(lots)
for arc in (lots_zip, lots_7z):
    row = "cancel-" + os.path.basename(arc)
    dest = os.path.join(root, row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(arc), win(dest)), cancel_after=600)
    got = {k: v for k, v in tree(dest).items() if v is not None}
    check(rc == 9, row, "result %d" % rc)
    check(0 < len(got) < len(lots), row, "%d of %d files" % (len(got), len(lots)))
    check(all(whole.get(k) == v for k, v in got.items()), row, "a file is not whole")
    check(not [k for k in got if k.endswith(".tmp")], row, "a temporary file is left")

finish()
