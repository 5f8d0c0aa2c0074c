"""Split sets in 7-zip32.dll: x and t on the first part (NAME.7z.001,
NAME.zip.001, or the NAME.zip of a split ZIP with NAME.z01, NAME.z02, ...)
read the parts in order; a missing part is named; a later part named first
is refused."""
import os
import shutil

from archtest import (check, finish, scratch, seven_zip, tool, tree, win, write)

root = scratch("split")
src = os.path.join(root, "in")
files = {
    "表示.txt": "表示\n".encode("utf-8"),
    "dir/能力.txt": b"".join(b"line %d\n" % i for i in range(20000)),
    "dir/rand.bin": os.urandom(300000),
}
for name, data in files.items():
    write(os.path.join(src, name), data)
original = tree(src)

sets = [
    # row, folder, first part, command, the parts it makes (in order)
    ("7z volumes", "v7", "s.7z.001", ["7zz", "a", "-t7z", "-bd", "-v100k", "S", "."]),
    ("zip volumes", "vz", "s.zip.001", ["7zz", "a", "-tzip", "-bd", "-v100k", "S", "."]),
    ("split zip", "zs", "s.zip", ["zip", "-qr", "-s", "100k", "S", "."]),
]
for row, sub, first, cmd in sets:
    folder = os.path.join(root, sub)
    os.makedirs(folder)
    path = os.path.join(folder, first)
    rc, out = tool([path.replace(".001", "") if c == "S" else c for c in cmd], cwd=src)
    parts = sorted(os.listdir(folder))
    if not check(rc == 0 and len(parts) >= 3, row, "making the set failed (%s):\n%s" % (parts, out)):
        continue
    dest = os.path.join(root, "out-" + sub)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    check(rc == 0 and tree(dest) == original, row, "result %d, files %s:\n%s" % (rc, sorted(tree(dest)), out))
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 0, row + " t", "result %d:\n%s" % (rc, out))

    # A later part named first is refused, and the first one is named.
    later = [p for p in parts if p != first][0 if row == "split zip" else 1]
    rc, out = seven_zip('t -hide "%s"' % win(os.path.join(folder, later)))
    check(rc == 5 and first in out, row + " out of order", "result %d, naming %s:\n%s" % (rc, first, out))

    # A missing part, in the middle and at the end (the ZIP's .zip holds the
    # directory: its last numbered part is taken away instead).
    numbered = [p for p in parts if p != first or row != "split zip"]
    if row == "split zip":
        numbered = sorted(p for p in parts if p != first)
    for where, gone in (("middle", numbered[1]), ("end", numbered[-1])):
        keep = os.path.join(root, "kept-" + gone)
        shutil.move(os.path.join(folder, gone), keep)
        rc, out = seven_zip('t -hide "%s"' % win(path))
        check(rc == 2 and gone in out, "%s missing %s" % (row, where), "result %d, naming %s:\n%s" % (rc, gone, out))
        dest = os.path.join(root, "out-%s-missing-%s" % (sub, where))
        rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
        check(rc == 2 and gone in out and not os.path.exists(dest), "%s missing %s x" % (row, where),
              "result %d, naming %s:\n%s" % (rc, gone, out))
        shutil.move(keep, os.path.join(folder, gone))

# A set of hundreds of small parts reads whole (only a few are open at once).
folder = os.path.join(root, "many")
os.makedirs(folder)
rc, out = tool(["7zz", "a", "-t7z", "-bd", "-mx=0", "-v1k", os.path.join(folder, "m.7z"), "."], cwd=src)
if check(rc == 0 and len(os.listdir(folder)) > 300, "many parts", "making the set failed:\n" + out):
    dest = os.path.join(root, "out-many")
    rc, out = seven_zip('x -hide "%s" -o"%s\\" *' % (win(os.path.join(folder, "m.7z.001")), win(dest)))
    check(rc == 0 and tree(dest) == original, "many parts", "result %d, files %s:\n%s" % (rc, sorted(tree(dest)), out))


def many_parts(folder, names):
    """One-byte parts under the given names: more than a set may have."""
    os.makedirs(folder)
    for name in names:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"x")


# Past the bound on parts: refused with a message that says so, before any
# part is opened.
for row, sub, first, names in [
        ("too many volumes", "over7", "p.7z.001", ["p.7z.%03d" % k for k in range(1, 1002)]),
        ("too many zip parts", "overz", "p.zip", ["p.z%02d" % k for k in range(1, 1001)] + ["p.zip"])]:
    folder = os.path.join(root, sub)
    many_parts(folder, names)
    rc, out = seven_zip('t -hide "%s"' % win(os.path.join(folder, first)))
    check(rc == 7 and "more than 1000 parts" in out, row, "result %d:\n%s" % (rc, out))
    dest = os.path.join(root, "out-" + sub)
    rc, out = seven_zip('x -hide "%s" -o"%s\\" *' % (win(os.path.join(folder, first)), win(dest)))
    check(rc == 7 and "more than 1000 parts" in out and not os.path.exists(dest), row + " x",
          "result %d:\n%s" % (rc, out))
finish()
