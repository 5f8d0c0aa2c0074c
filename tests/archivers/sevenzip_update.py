"""Updating an archive keeps the old entries, replaces an entry by a newer
file only, and a failure or a cancel leaves the old archive byte for byte."""
import os
import time

from archtest import (check, finish, listing, scratch, seven_zip, tool, tree, win, write)

root = scratch("update")
src = os.path.join(root, "in")
write(os.path.join(src, "f.txt"), b"first f\n")
write(os.path.join(src, "g.txt"), b"first g\n")
write(os.path.join(src, "sub/s.txt"), b"in a folder\n")
write(os.path.join(src, "h.txt"), b"added later\n")
write(os.path.join(src, "big.dat"), os.urandom(48 << 20))
t0 = time.time() - 3600
for n in ("f.txt", "g.txt", "sub/s.txt", "h.txt"):
    os.utime(os.path.join(src, n), (t0, t0))
W = lambda p: win(os.path.join(src, p))


def contents(archive, row):
    dest = os.path.join(root, "x-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(archive), win(dest)))
    check(rc == 0, row, "extraction gave %d:\n%s" % (rc, out))
    return {k: v for k, v in tree(dest).items() if v is not None}


for fmt in ("zip", "7z"):
    arc = os.path.join(root, "u." + fmt)
    rc, out = seven_zip('u -t%s -r "%s" "%s" "%s" "%s"' % (fmt, win(arc), W("f.txt"), W("g.txt"), W("sub")))
    check(rc == 0, fmt + "-create", "result %d:\n%s" % (rc, out))
    # Adding a file keeps the old entries.
    rc, out = seven_zip('u -t%s "%s" "%s"' % (fmt, win(arc), W("h.txt")))
    got = contents(arc, fmt + "-add")
    want = {"f.txt": b"first f\n", "g.txt": b"first g\n", "sub/s.txt": b"in a folder\n", "h.txt": b"added later\n"}
    check(rc == 0 and got == want, fmt + "-add", "result %d, contents %s" % (rc, got))
    rc, entries = listing(arc)
    check("sub" in [e["Path"] for e in entries], fmt + "-add", "the folder entry was lost")
    # A newer file replaces its entry; an older one does not.
    write(os.path.join(src, "f.txt"), b"second f, newer\n")
    write(os.path.join(src, "g.txt"), b"second g, older\n")
    os.utime(os.path.join(src, "g.txt"), (t0 - 7200, t0 - 7200))
    rc, out = seven_zip('u -t%s "%s" "%s" "%s"' % (fmt, win(arc), W("f.txt"), W("g.txt")))
    got = contents(arc, fmt + "-replace")
    want = dict(want, **{"f.txt": b"second f, newer\n"})
    check(rc == 0 and got == want, fmt + "-replace", "result %d, contents %s" % (rc, got))
    rc, out = tool(["7zz", "t", arc])
    check(rc == 0, fmt + "-replace", "7zz t failed:\n" + out)
    write(os.path.join(src, "f.txt"), b"first f\n")
    write(os.path.join(src, "g.txt"), b"first g\n")
    for n in ("f.txt", "g.txt"):
        os.utime(os.path.join(src, n), (t0, t0))

    before = open(arc, "rb").read()
    # A failure in the middle: the second input cannot be read.
    rc, out = seven_zip('u -t%s "%s" "%s" "Z:\\proc\\self\\mem"' % (fmt, win(arc), W("big.dat")))
    check(rc != 0 and "left as it was" in out, fmt + "-failure", "result %d, output %r" % (rc, out))
    check(open(arc, "rb").read() == before, fmt + "-failure", "the archive changed")
    # A cancel in the progress window. Each progress call is made slower, so
    # that the job (48 MiB in ZIP on two threads takes less) is still going
    # when the button is pressed.
    rc, out = seven_zip('u -t%s "%s" "%s"' % (fmt, win(arc), W("big.dat")), cancel_after=600, slow=25)
    check(rc == 9, fmt + "-cancel", "result %d, output %r" % (rc, out))
    check(open(arc, "rb").read() == before, fmt + "-cancel", "the archive changed")
    # A new archive that fails leaves nothing behind.
    new = os.path.join(root, "new." + fmt)
    rc, out = seven_zip('u -t%s "%s" "%s" "Z:\\proc\\self\\mem"' % (fmt, win(new), W("f.txt")))
    check(rc != 0 and not os.path.exists(new), fmt + "-failure-new", "result %d" % rc)
    leftovers = [n for n in os.listdir(root) if n.endswith(".tmp")]
    check(leftovers == [], fmt + "-tempfiles", "left behind: %s" % leftovers)

# Entries this library would not create (links made on Unix) stay what they were.
links = os.path.join(root, "links")
write(os.path.join(links, "target.txt"), b"target\n")
os.symlink("target.txt", os.path.join(links, "link"))
for row, make in [("7z-link", ["7zz", "a", "-t7z", "-snl", "-bd", "L", "target.txt", "link"]),
                  ("zip-link", ["zip", "-q", "-y", "L", "target.txt", "link"])]:
    arc = os.path.join(root, row + (".7z" if row.startswith("7z") else ".zip"))
    rc, out = tool([arc if a == "L" else a for a in make], cwd=links)
    check(rc == 0, row, "making the archive failed:\n" + out)
    rc, out = seven_zip('u -t%s "%s" "%s"' % ("7z" if row.startswith("7z") else "zip", win(arc), W("h.txt")))
    rc2, entries = listing(arc)
    link = [e for e in entries if e["Path"] == "link"]
    check(rc == 0 and len(link) == 1 and "l" in link[0].get("Attributes", "").split(" ")[-1][:1], row,
          "result %d, link entry %s" % (rc, link))
    rc, out = tool(["7zz", "t", arc])
    check(rc == 0, row, "7zz t failed:\n" + out)

# The existing archive is of the other format: refused, unchanged.
arc7 = os.path.join(root, "u.7z")
before = open(arc7, "rb").read()
rc, out = seven_zip('u -tzip "%s" "%s"' % (win(arc7), W("h.txt")))
check(rc != 0 and open(arc7, "rb").read() == before, "wrong-format", "result %d" % rc)
finish()
