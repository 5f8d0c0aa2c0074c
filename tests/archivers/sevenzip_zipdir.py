"""How 7-zip32.dll finds and trusts a ZIP's central directory, on archives
built byte by byte: the last end record whose directory checks out (a comment
may hold another), Zip64 records after a program part, zero padding in extra
fields, the directory walked by its size. A count or a local header that
disagrees is damage (result 6, named in the output), and the sound entries
still come out."""
import os
import struct
import zlib

from archtest import (check, finish, scratch, seven_zip, tree, win)

root = scratch("zipdir")
MAX32 = 0xFFFFFFFF


def zip64_field(*values):
    return struct.pack("<HH", 1, 8 * len(values)) + b"".join(struct.pack("<Q", v) for v in values)


def build(entries, prefix=b"", comment=b"", zip64=False, count=None, lead=b""):
    """A Stored ZIP after prefix (which its offsets do not count) and lead
    (which they do). entries: dicts with name, data and optionally
    central_extra, local_extra, big (sizes in a Zip64 field), and local (fields
    of the local header to change: method, crc, size, name)."""
    body, central = lead, b""
    for e in entries:
        name, data = e["name"].encode("utf-8"), e["data"]
        crc = zlib.crc32(data)
        lo = dict(method=0, crc=crc, size=len(data), name=name)
        lo.update(e.get("local", {}))
        size32 = MAX32 if e.get("big") else len(data)
        lsize32 = MAX32 if e.get("big") else lo["size"]
        lextra = e.get("local_extra", b"") + (zip64_field(lo["size"], lo["size"]) if e.get("big") else b"")
        cextra = e.get("central_extra", b"") + (zip64_field(len(data), len(data)) if e.get("big") else b"")
        offset = len(body)
        flags = e.get("flags", 0x800)
        body += struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, flags, lo["method"], 0, 0x5021, lo["crc"], lsize32,
                            lsize32, len(lo["name"]), len(lextra)) + lo["name"] + lextra + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 63, 45, flags, 0, 0, 0x5021, crc, size32, size32,
                               len(name), len(cextra), 0, 0, 0, 0x20, offset) + name + cextra
    n = len(entries) if count is None else count
    tail = b""
    if zip64:
        at = len(body) + len(central)
        tail += struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, n, n, len(central), len(body))
        tail += struct.pack("<IIQI", 0x07064b50, 0, at, 1)
        tail += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, MAX32, MAX32, len(comment))
    else:
        tail += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, n, n, len(central), len(body), len(comment))
    return prefix + body + central + tail + comment


A = {"name": "a.txt", "data": b"alpha\n" * 50}
B = {"name": "表示.txt", "data": "表示\n".encode("utf-8") * 30}
C = {"name": "dir/c.bin", "data": bytes(range(256)) * 8}
fake_end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 7, 7, 500, 12345, 0)
padding = b"\0\0\0"
stub = b"MZ" + b"\x90" * 998

# Archives that other readers open: every entry comes out exactly, result 0.
sound = [
    ("comment holds an end record", build([A, B], comment=b"see " + fake_end + b" there")),
    ("comment ends with an end record", build([A, B], comment=fake_end)),
    ("Zip64 after a program part", build([A, B, C], prefix=stub, zip64=True)),
    ("Zip64 records, no prefix", build([A, C], zip64=True)),
    ("zero padding before the Zip64 field", build([dict(A, big=True, central_extra=padding, local_extra=padding),
                                                    B])),
    ("zero padding after the fields", build([dict(A, central_extra=b"\0\0\0\0\0", local_extra=b"\0\0"), C])),
    ("spanning signature counted", build([A, B], lead=struct.pack("<I", 0x08074b50))),
    ("spanning signature not counted", build([A, B], prefix=struct.pack("<I", 0x08074b50))),
]
for row, data in sound:
    path = os.path.join(root, row.replace(" ", "_") + ".zip")
    open(path, "wb").write(data)
    names = [e["name"] for e in (A, B, C) if e["name"].encode("utf-8") in data]
    dest = os.path.join(root, "out-" + os.path.basename(path))
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    got = {k: v for k, v in tree(dest).items() if v is not None}
    want = {e["name"].replace("/", os.sep): e["data"] for e in (A, B, C) if e["name"] in names}
    check(rc == 0 and got == want, row, "result %d, files %s:\n%s" % (rc, sorted(got), out))
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 0, row + " t", "result %d:\n%s" % (rc, out))

# Damage that leaves sound entries: result 6, the damage named, the sound
# entries extracted, the damaged ones not.
damaged = [
    # row, archive, words of the damage, names that come out
    ("end record counts fewer", build([A, B, C], count=2), "counts 2 entries", ["a.txt", "表示.txt", "dir/c.bin"]),
    ("end record counts more", build([A, B], count=3), "counts 3 entries", ["a.txt", "表示.txt"]),
    ("local method differs", build([A, dict(B, local={"method": 8}), C]), "method", ["a.txt", "dir/c.bin"]),
    ("local CRC differs", build([dict(A, local={"crc": 1}), B, C]), "CRC", ["表示.txt", "dir/c.bin"]),
    ("local size differs", build([A, B, dict(C, local={"size": 100})]), "sizes", ["a.txt", "表示.txt"]),
    ("local name differs", build([A, dict(B, local={"name": b"other.txt"}), C]), "name", ["a.txt", "dir/c.bin"]),
]
for row, data, words, names in damaged:
    path = os.path.join(root, row.replace(" ", "_") + ".zip")
    open(path, "wb").write(data)
    dest = os.path.join(root, "out-" + os.path.basename(path))
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    got = {k: v for k, v in tree(dest).items() if v is not None}
    want = {e["name"].replace("/", os.sep): e["data"] for e in (A, B, C) if e["name"] in names}
    check(rc == 6 and words in out and got == want, row, "result %d, expected 6 with %r and %s; files %s:\n%s" % (
        rc, words, names, sorted(got), out))
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 6 and words in out, row + " t", "result %d:\n%s" % (rc, out))
# PKWARE's strong encryption stays refused, named as a method, not as damage;
# the other entries come out.
path = os.path.join(root, "strong.zip")
open(path, "wb").write(build([A, dict(B, flags=0x841)]))
dest = os.path.join(root, "out-strong")
rc, out = seven_zip('x -hide -pPASS "%s" -o"%s\\" *' % (win(path), win(dest)))
got = {k: v for k, v in tree(dest).items() if v is not None}
check(rc == 7 and "unsupported method PKWARE strong encryption" in out and got == {"a.txt": A["data"]},
      "strong encryption", "result %d, files %s:\n%s" % (rc, sorted(got), out))
finish()
