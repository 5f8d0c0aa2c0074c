"""The extraction plan both libraries share, through each DLL under Wine: an
LZH archive (UNLHA32.DLL) and a ZIP archive (7-zip32.dll) of the same entries
("." as a folder, two files, "../evil.txt", a link) give the same outcome in
every row. Only what the wildcards ask for is refused; "." is the destination
and is skipped; the refusals come before the folder is made."""
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archtest  # noqa: E402
from archtest import check, level2, win  # noqa: E402

UNLHA = os.path.join(archtest.BUILD, "bin", "UNLHA32.DLL")
work = archtest.scratch("extract-plan")

FILES = [("a.txt", b"alpha\r\n"), ("sub/b.txt", b"beta\r\n"), ("../evil.txt", b"outside\r\n")]
LINK, LINK_TARGET = "link", "../outside"


def lzh_name(name):
    """The extended headers of a level-2 entry: file name, then its folder (0xFF separators)."""
    folder, _, base = name.rpartition("/")
    exts = [(1, base.encode())]
    if folder:
        exts.append((2, folder.encode().replace(b"/", b"\xff") + b"\xff"))
    return exts


lzh = os.path.join(work, "a.lzh")
archtest.write(lzh, level2([(2, b".\xff")], b"", method=b"-lhd-")
               + b"".join(level2(lzh_name(n), d) for n, d in FILES)
               + level2([(1, (LINK + "|" + LINK_TARGET).encode())], b"", method=b"-lhd-") + b"\0")
zip_path = os.path.join(work, "a.zip")
with zipfile.ZipFile(zip_path, "w") as z:
    z.writestr(zipfile.ZipInfo("./"), b"")
    for n, d in FILES:
        z.writestr(n, d)
    info = zipfile.ZipInfo(LINK)
    info.create_system = 3
    info.external_attr = 0o120777 << 16
    z.writestr(info, LINK_TARGET)

LIBRARIES = [
    ("UNLHA32.DLL", UNLHA, lambda dest, w: 'x -+ -a2 -jf0 -n "%s" "%s\\"%s' % (win(lzh), win(dest), w)),
    ("7-zip32.dll", archtest.SEVENZIP, lambda dest, w: 'x -hide -o"%s\\" "%s"%s' % (win(dest), win(zip_path), w)),
]
ROWS = [
    # (row, wildcards, result, files written, what the refusals name)
    ("every entry", "", 8, {"a.txt", "sub/b.txt"}, ["evil.txt", LINK]),
    ("one safe file asked for: nothing refused", " a.txt", 0, {"a.txt"}, []),
    ("the unsafe name asked for", " evil.txt", 8, set(), ["evil.txt"]),
    ("the link asked for", " " + LINK, 8, set(), [LINK]),
]


def refusals(out):
    return [l for l in out.splitlines() if l.startswith("refused:") or l.startswith("Refused  ")]


for lib, path, command in LIBRARIES:
    for i, (row, wildcards, want_rc, want_files, want_refused) in enumerate(ROWS):
        name = "%s: %s" % (lib, row)
        dest = os.path.join(work, "out-%s-%d" % (lib[:5], i))
        rc, out = archtest.run(path, command(dest, wildcards))
        got = {k for k, v in archtest.tree(dest).items() if v is not None} if os.path.isdir(dest) else set()
        check(rc == want_rc, name, "result %d, expected %d:\n%s" % (rc, want_rc, out))
        check(got == want_files, name, "files %s, expected %s" % (sorted(got), sorted(want_files)))
        lines = refusals(out)
        check(len(lines) == len(want_refused) and all(w in l for w, l in zip(want_refused, lines)), name,
              "refusals %s, expected ones of %s" % (lines, want_refused))
        check(not os.path.exists(os.path.join(work, "evil.txt")) and not os.path.exists(os.path.join(work, "outside")),
              name, "something was written outside the folder")
    # The folder is made after the checks: with a file where it would go, the
    # refusals come first and its failure last.
    name = "%s: the folder is made after the checks" % lib
    blocker = os.path.join(work, "blocked-%s" % lib[:5])
    archtest.write(blocker, b"a file where the folder would go\r\n")
    rc, out = archtest.run(path, command(blocker, ""))
    lines = out.splitlines()
    check(rc == 4 and len(refusals(out)) == 2 and lines and lines[-1] not in refusals(out)
          and lines.index(refusals(out)[0]) == 0, name, "result %d, expected 4 after two refusals:\n%s" % (rc, out))

archtest.finish()
