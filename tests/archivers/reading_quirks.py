#!/usr/bin/env python3
# What the readers accept from other programs, and how x and t end: ZIP
# quirks (backslash names, a CP437 name with its Unicode Path field, an end
# record whose comment runs past the end, a stored ZIP before the end record,
# a ZIP in the comment, a UTF-8 flag on CP932 bytes, empty names), ZIP and LZH
# archives cut at several offsets, Mac archives (decomposed names, __MACOSX and
# .DS_Store), the closing line's count of failures, wildcards that match
# nothing, the folder left empty, and a 7z written as Commons Compress writes
# one. Every fixture is built by reading_fixtures.py and checked with 7zz,
# unzip or lhasa where they read it.
#
#   reading_quirks.py BUILD_DIR
import os
import subprocess
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archtest
from archtest import check, win
from reading_fixtures import ZipEntry, zip_bytes, unicode_path, lzh_bytes, commons_compress_7z

UNLHA = os.path.join(archtest.BUILD, "bin", "UNLHA32.DLL")
root = archtest.scratch("reading-quirks")


def put(name, data):
    path = os.path.join(root, name)
    archtest.write(path, data)
    return path


# Every command is queued with the check of its outcome, then they run a few
# at a time: check(rc, out) is called with each one's result and output.
jobs = []


def queue(library, command, checker):
    jobs.append((library, command, checker))


def extract_zip(row, path, checker, switches=""):
    dest = os.path.join(root, "out-" + row)
    queue(archtest.SEVENZIP, 'x -hide %s "%s" -o"%s\\" *' % (switches, win(path), win(dest)),
          lambda rc, out: checker(rc, out, dest))


def extract_lzh(row, path, checker, switches=""):
    dest = os.path.join(root, "out-" + row)
    queue(UNLHA, 'x -+ -n %s "%s" "%s\\"' % (switches, win(path), win(dest)), lambda rc, out: checker(rc, out, dest))


def tree_of(dest):
    return archtest.tree(dest) if os.path.isdir(dest) else {}


def unzip_reads(row, path, expect):
    """unzip -Z1 lists expect (its exit code 1 is a warning, which it gives
    for the comment that runs past the end)."""
    p = subprocess.run(["unzip", "-Z1", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    names = sorted(p.stdout.decode("utf-8", "replace").split())
    check(p.returncode in (0, 1) and names == sorted(expect), row, "unzip lists %r (%d), expected %r" %
          (names, p.returncode, sorted(expect)))


def sevenzz_reads(row, path, expect_count):
    """7zz lists the entries (its result 2 is its warning for a header that
    it reads all the same)."""
    rc, entries = archtest.listing(path)
    check(rc in (0, 2) and len(entries) == expect_count, row, "7zz: rc %d, %d entries, expected %d" %
          (rc, len(entries), expect_count))


hello = b"Hello, world\r\n" * 30
other = b"other file\n" * 50

# ---- ZIP quirks: (row, archive bytes, checker, expected tree, expected line or None)
inner, _ = zip_bytes([ZipEntry(b"inner.txt", b"from the inner archive\n")])
fake_data, _ = zip_bytes([ZipEntry(b"a.txt", hello), ZipEntry(b"inner.zip", inner, method=0)],
                         comment=b"short", comment_length=200)
cp437_name = "Ünïcode.txt"
quirks = [
    ("backslash", zip_bytes([ZipEntry(b"test/Hello.txt", hello, central_name=b"test\\Hello.txt"),
                             ZipEntry(b"win\\only.txt", other)])[0],
     ["test\\Hello.txt", "win\\only.txt"], {"test": None, "test/Hello.txt": hello, "win": None, "win/only.txt": other},
     None),
    ("unicode-path", zip_bytes([ZipEntry(cp437_name.encode("utf-8"), hello, central_name=cp437_name.encode("cp437"),
                                         local_flags=0x800, extra=b"",
                                         central_extra=unicode_path(cp437_name.encode("cp437"),
                                                                    cp437_name.encode("utf-8")))])[0],
     None, {cp437_name: hello}, None),
    ("comment-past-end", zip_bytes([ZipEntry(b"a.txt", hello)], comment=b"tail", comment_length=300)[0],
     ["a.txt"], {"a.txt": hello}, "warning: the archive comment runs past the end of the file"),
    ("stored-zip-before-end", fake_data, ["a.txt", "inner.zip"], {"a.txt": hello, "inner.zip": inner}, None),
    # unzip takes the end record in the comment: 7zz alone is the checker here
    ("zip-in-comment", zip_bytes([ZipEntry(b"real.txt", hello)], comment=inner)[0], None,
     {"real.txt": hello}, None),
    ("utf8-flag-cp932", zip_bytes([ZipEntry("表計算.txt".encode("cp932"), hello, flags=0x800)])[0], None,
     {"表計算.txt": hello}, None),
    ("empty-names", zip_bytes([ZipEntry(b"", hello), ZipEntry(b"", other), ZipEntry(b"named.txt", other)])[0],
     None, {"empty-names": hello, "empty-names_1": other, "named.txt": other}, None),
]
for row, data, unzip_names, expect, line in quirks:
    path = put(row + ".zip", data)
    if unzip_names is not None:
        unzip_reads(row, path, unzip_names)
    sevenzz_reads(row, path, sum(1 for v in expect.values() if v is not None))

    def quirk(rc, out, dest, row=row, expect=expect, line=line):
        got = tree_of(dest)
        check(rc == 0, row, "x result %d: %s" % (rc, out))
        check(got == expect, row, "extracted %r, expected %r" % (sorted(got), sorted(expect)))
        if line:
            check(line in out, row, "no line %r in %s" % (line, out))
    extract_zip(row, path, quirk)

# ---- cut archives: the whole members before the cut come back, the result is not 0
members = [("one.txt", hello), ("two.txt", other * 3), ("three.txt", b"third\n" * 400)]
for descriptor in (False, True, "unsigned", "sized"):
    data, cd = zip_bytes([ZipEntry(n.encode(), d, descriptor=descriptor) for n, d in members])
    second = data.index(b"PK\x03\x04", 4)
    third = data.index(b"PK\x03\x04", second + 4)
    cuts = [("in-header", second + 10, 1, None), ("in-data", second + 50, 1, "two.txt"),
            ("before-central", cd, 3, None), ("in-central", cd + 20, 3, None)]
    for where, cut, whole, named in cuts[1:3] if descriptor else cuts:
        row = "zip-cut-%s%s" % (where, "" if not descriptor else "-descriptor" if descriptor is True else
                                 "-descriptor-" + descriptor)
        path = put(row + ".zip", data[:cut])

        def cut_zip(rc, out, dest, row=row, whole=whole, named=named):
            expect = {n: d for n, d in members[:whole]}
            got = tree_of(dest)
            check(got == expect, row, "extracted %r, expected %r" % (sorted(got), sorted(expect)))
            check(rc == 6, row, "x result %d, expected 6: %s" % (rc, out))
            check("truncated archive" in out, row, "the cut is not told: %s" % out)
            if named:
                check("from %s on" % named in out, row, "the first incomplete entry is not named: %s" % out)
        extract_zip(row, path, cut_zip)
        if not descriptor and where in ("in-data", "before-central"):
            queue(archtest.SEVENZIP, 't -hide "%s"' % win(path), lambda rc, out, row=row: check(
                rc == 6 and "truncated archive" in out and "errors" in out.rstrip().splitlines()[-1], row + "-t",
                "t result %d: %s" % (rc, out)))

# An update of a cut ZIP is refused and leaves it as it was.
cut_zip_bytes = zip_bytes([ZipEntry(n.encode(), d) for n, d in members])[0][:200]
cut_update = put("cut-update.zip", cut_zip_bytes)
new_file = put("new.txt", b"new\n")
queue(archtest.SEVENZIP, 'u -hide "%s" "%s"' % (win(cut_update), win(new_file)), lambda rc, out: check(
    rc == 6 and open(cut_update, "rb").read() == cut_zip_bytes, "zip-cut-update", "result %d: %s" % (rc, out)))

lzh_members = [(b"one.txt", hello), (b"two.txt", other * 3), (b"three.txt", b"third\n" * 400)]
whole_lzh = lzh_bytes(lzh_members)
path = put("whole.lzh", whole_lzh)
rc, out = archtest.tool(["lhasa", "t", path])
check(rc == 0, "lzh-whole", "lhasa t: %s" % out)
second = len(archtest.level2([(1, b"one.txt")], hello))
for where, cut, whole, named in [("in-header", second + 10, 1, None), ("in-data", second + 60, 1, "two.txt"),
                                 ("before-end-byte", len(whole_lzh) - 1, 3, None)]:
    row = "lzh-cut-" + where
    path = put(row + ".lzh", whole_lzh[:cut])
    cut_expected = where != "before-end-byte"  # an archive may end without its end byte

    def cut_lzh(rc, out, dest, row=row, whole=whole, named=named, cut_expected=cut_expected):
        expect = {n.decode(): d for n, d in lzh_members[:whole]}
        got = tree_of(dest)
        check(got == expect, row, "extracted %r, expected %r" % (sorted(got), sorted(expect)))
        check((rc == 6) == cut_expected, row, "x result %d: %s" % (rc, out))
        check(("truncated archive" in out) == cut_expected, row, "the cut: %s" % out)
        if named:
            check("%s: truncated archive" % named in out, row, "the incomplete entry is not named: %s" % out)
    extract_lzh(row, path, cut_lzh)
    if named:
        queue(UNLHA, 't -n "%s"' % win(path), lambda rc, out, row=row: check(
            rc == 6 and "errors in 1 files" in out, row + "-t", "t result %d: %s" % (rc, out)))

# ---- Mac archives
nfd_ga = unicodedata.normalize("NFD", "がくせい.txt")
nfd_cafe = unicodedata.normalize("NFD", "Café.txt")
mac = zip_bytes([ZipEntry(nfd_ga.encode(), hello, flags=0x800), ZipEntry(nfd_cafe.encode(), other, flags=0x800),
                 ZipEntry(b"__MACOSX/", b"", method=0), ZipEntry(b"__MACOSX/._a.txt", b"\0\5\26\7", method=0),
                 ZipEntry(b"dir/.DS_Store", b"Bud1", method=0), ZipEntry(b"dir/a.txt", hello)])[0]
path = put("mac.zip", mac)
sevenzz_reads("mac", path, 6)


def mac_zip(rc, out, dest):
    got = tree_of(dest)
    expect = {"がくせい.txt": hello, "Café.txt": other, "dir": None, "dir/a.txt": hello}
    check(rc == 0 and got == expect, "mac", "result %d, extracted %r, expected %r" % (rc, sorted(got), sorted(expect)))
    check("3 Mac entries left out" in out, "mac", "the count of what was left out: %s" % out)


extract_zip("mac", path, mac_zip)
extract_zip("mac-kept", path, lambda rc, out, dest: check(
    rc == 0 and "__MACOSX/._a.txt" in tree_of(dest) and "dir/.DS_Store" in tree_of(dest), "mac-kept",
    "with -mac: %r" % sorted(tree_of(dest))), "-mac")

collide = zip_bytes([ZipEntry(nfd_ga.encode(), hello, flags=0x800),
                     ZipEntry("がくせい.txt".encode(), other, flags=0x800)])[0]
path = put("mac-collide.zip", collide)
extract_zip("mac-collide", path, lambda rc, out, dest: check(
    rc == 0 and tree_of(dest) == {nfd_ga: hello, "がくせい.txt": other}, "mac-collide",
    "extracted %r" % sorted(tree_of(dest))))

lzh_mac = lzh_bytes([(b"a.txt", hello), (b".DS_Store", b"Bud1")])
path = put("mac.lzh", lzh_mac)
extract_lzh("mac-lzh", path, lambda rc, out, dest: check(
    rc == 0 and tree_of(dest) == {"a.txt": hello} and "1 Mac entries left out" in out, "mac-lzh",
    "result %d, %r: %s" % (rc, sorted(tree_of(dest)), out)))
extract_lzh("mac-lzh-kept", path, lambda rc, out, dest: check(
    rc == 0 and ".DS_Store" in tree_of(dest), "mac-lzh-kept", "with -mac: %r" % sorted(tree_of(dest))), "-mac")

# ---- results: (row, library, command, expected result, expected line, folder expected afterwards)
bad_crc = bytearray(zip_bytes([ZipEntry(b"good.txt", hello), ZipEntry(b"bad.txt", other, method=0)])[0])
at = bytes(bad_crc).index(other)
bad_crc[at] ^= 1
bad_zip = put("bad-crc.zip", bytes(bad_crc))
only_bad = bytearray(zip_bytes([ZipEntry(b"bad.txt", other, method=0)])[0])
only_bad[bytes(only_bad).index(other)] ^= 1
only_bad_zip = put("only-bad.zip", bytes(only_bad))
lzh_bad = bytearray(lzh_bytes([(b"good.txt", hello), (b"bad.txt", other)]))
lzh_bad[bytes(lzh_bad).index(other)] ^= 1
bad_lzh = put("bad-crc.lzh", bytes(lzh_bad))
good_lzh = put("good.lzh", lzh_bytes([(b"good.txt", hello)]))
sevenz = archtest.seven_zip
results = [
    ("zip-x-crc", sevenz, 'x -hide "%s" -o"%s\\" *' % (win(bad_zip), win(os.path.join(root, "r1"))), 6,
     "1 files extracted to %s\\, errors in 1 files" % win(os.path.join(root, "r1")), True),
    ("zip-t-crc", sevenz, 't -hide "%s"' % win(bad_zip), 6, "1 files tested, errors in 1 files", None),
    ("zip-x-nothing-matches", sevenz, 'x -hide "%s" -o"%s\\" nomatch*.txt' % (win(bad_zip), win(os.path.join(root, "r2"))),
     2, "matches the wildcards", False),
    ("zip-x-all-failed", sevenz, 'x -hide "%s" -o"%s\\" *' % (win(only_bad_zip), win(os.path.join(root, "r3", "sub"))), 6,
     "errors in 1 files", False),
    ("lzh-x-crc", archtest.run, None, 6, "1 files extracted, errors in 1 files", True),
    ("lzh-t-crc", archtest.run, None, 6, "2 entries tested, errors in 1 files", None),
    ("lzh-x-nothing-matches", archtest.run, None, 2, "matches the wildcards", False),
]
commands = {
    "lzh-x-crc": 'x -+ -n "%s" "%s\\"' % (win(bad_lzh), win(os.path.join(root, "r4"))),
    "lzh-t-crc": 't -n "%s"' % win(bad_lzh),
    "lzh-x-nothing-matches": 'x -+ -n "%s" "%s\\" nomatch*.txt' % (win(good_lzh), win(os.path.join(root, "r5"))),
}
folders = {"zip-x-crc": "r1", "zip-x-nothing-matches": "r2", "zip-x-all-failed": "r3", "lzh-x-crc": "r4",
           "lzh-x-nothing-matches": "r5"}
for row, call, command, want_rc, line, folder_stays in results:
    def result_row(rc, out, row=row, want_rc=want_rc, line=line, folder_stays=folder_stays):
        check(rc == want_rc, row, "result %d, expected %d: %s" % (rc, want_rc, out))
        lines = out.rstrip().splitlines()
        check(bool(lines) and line in lines[-1], row, "last line %r, expected %r" % (lines[-1:] or "", line))
        if folder_stays is not None:
            there = os.path.isdir(os.path.join(root, folders[row]))
            check(there == folder_stays, row, "folder there: %s, expected %s" % (there, folder_stays))
    queue(UNLHA if call is archtest.run else archtest.SEVENZIP, commands.get(row, command), result_row)

# ---- a 7z as Commons Compress writes it
cc = put("commons.7z", commons_compress_7z([("dir", None), ("dir/a.txt", hello), ("empty.txt", b""),
                                            ("b.txt", other * 20)]))
sevenzz_reads("commons-compress", cc, 4)
extract_zip("commons-compress", cc, lambda rc, out, dest: check(
    rc == 0 and tree_of(dest) == {"dir": None, "dir/a.txt": hello, "empty.txt": b"", "b.txt": other * 20},
    "commons-compress", "result %d, %r: %s" % (rc, sorted(tree_of(dest)), out)))

for (library, command, checker), (rc, out) in zip(jobs, archtest.run_all([(j[0], j[1]) for j in jobs])):
    checker(rc, out)
archtest.finish()
