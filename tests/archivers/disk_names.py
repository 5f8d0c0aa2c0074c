"""What the disk itself can do to the libraries, under Wine (the memory file
system of the native tests cannot show these):
- links planted in the destination at the names that Win32 would trim
  ("x " and "x.."): UNLHA32.DLL, 7-zip32.dll and the self-extracting program
  write inside the destination ("x_", "x__"), never through the link; a file
  link at an entry's name is replaced, its target untouched; a dangling link
  at a new name creates no target (a file is replaced, a folder refused);
- a file that is replaced keeps its attributes;
- files named NUL, AUX, CON, "trail." and "sp " (made on the disk as any
  program can through \\\\?\\) are compressed with their own data by both
  libraries, beside a "trail" that Win32 would take instead;
- a tree 70 levels deep is compressed whole by both libraries (file links
  cannot be told under Wine: the native test leaves them out through the
  memory file system);
- under code page 1252 a quoted path that ends in an e with an accent (a CP932
  lead byte) keeps its closing quote.

    python3 disk_names.py BUILD"""
import os
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "hostile"))
import archtest  # noqa: E402
from archtest import check, scratch, tree, win, write  # noqa: E402
import make_hostile  # noqa: E402

BUILD = archtest.BUILD
UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
STUB = os.path.join(BUILD, "archivers", "sfx", "sfxstub.exe")
if not all(os.path.exists(p) for p in (archtest.ARCCMD, archtest.SEVENZIP, UNLHA, STUB)):
    print("the libraries or the stub are not built here: nothing to test")
    sys.exit(0)

root = scratch("disk-names")

# ---- links planted where Win32 would trim a name

ENTRIES = [("x /a.txt", b"through a blank\n"), ("x../b.txt", b"through dots\n"), ("flink", b"new data\n"),
           ("dangle.txt", b"at a dangling link\n"), ("ddir/c.txt", b"through a dangling folder link\n")]
EXPECTED = {"x_/a.txt": b"through a blank\n", "x__/b.txt": b"through dots\n", "flink": b"new data\n",
            "dangle.txt": b"at a dangling link\n"}
archives = {}
archives["planted.zip"] = os.path.join(root, "planted.zip")
with zipfile.ZipFile(archives["planted.zip"], "w") as z:
    for n, d in ENTRIES:
        z.writestr(n, d)
archives["planted.7z"] = os.path.join(root, "planted.7z")
write(archives["planted.7z"], make_hostile.seven_z([(n, d, 0x20) for n, d in ENTRIES]))
archives["planted.lzh"] = os.path.join(root, "planted.lzh")
lzh = b"".join(make_hostile.lzh_level0(n, d) for n, d in ENTRIES) + b"\0"
write(archives["planted.lzh"], lzh)
stub = open(STUB, "rb").read()
for kind in ("lzh", "7z"):
    archives["planted-%s.exe" % kind] = os.path.join(root, "planted-%s.exe" % kind)
    write(archives["planted-%s.exe" % kind], stub + open(archives["planted." + kind], "rb").read())

runs = [("planted.zip", "7-zip32.dll"), ("planted.7z", "7-zip32.dll"), ("planted.lzh", "UNLHA32.DLL"),
        ("planted-lzh.exe", "self-extracting"), ("planted-7z.exe", "self-extracting")]
for name, tool in runs:
    row = "%s with %s" % (name, tool)
    case = os.path.join(root, "case-" + name.replace(".", "-"))
    dest, outside = os.path.join(case, "dest"), os.path.join(case, "outside")
    os.makedirs(dest)
    os.makedirs(outside)
    write(os.path.join(outside, "target.txt"), b"must stay\n")
    # Another user of a shared folder can plant these; Wine shows a folder
    # link as a reparse point, as Windows shows a junction.
    for planted in ("x ", "x.."):
        os.symlink(outside, os.path.join(dest, planted))
    os.symlink(os.path.join(outside, "target.txt"), os.path.join(dest, "flink"))
    # Dangling links: a new name must not create their targets.
    os.symlink(os.path.join(outside, "made-file.txt"), os.path.join(dest, "dangle.txt"))
    os.symlink(os.path.join(outside, "made-dir"), os.path.join(dest, "ddir"))
    if tool == "7-zip32.dll":
        rc, out = archtest.seven_zip('x "%s" -o"%s\\" *' % (win(archives[name]), win(dest)))
    elif tool == "UNLHA32.DLL":
        rc, out = archtest.run(UNLHA, 'x -+ -a2 -jf0 "%s" "%s\\" *' % (win(archives[name]), win(dest)))
    else:
        # /y: the planted names are replaced as by the libraries' x, not asked about
        p = subprocess.run([archtest.WINE_EXEC, archives[name], "-o" + win(dest), "/y"], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, env=dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix")),
                           timeout=120)
        rc, out = p.returncode, p.stdout.decode("cp932", "replace")
    check(rc == 8 and "ddir" in out, row, "the entry through a dangling folder link is not refused: %d\n%s" % (rc, out))
    check(tree(outside) == {"target.txt": b"must stay\n"}, row, "written through a planted link: %s" % tree(outside))
    got = {}
    for dirpath, dirs, names in os.walk(dest):
        for n in names:
            full = os.path.join(dirpath, n)
            if not os.path.islink(full):
                got[os.path.relpath(full, dest)] = open(full, "rb").read()
    check(got == EXPECTED, row, "expected %s, got %s" % (sorted(EXPECTED), got))
    for planted in ("x ", "x.."):
        check(os.path.islink(os.path.join(dest, planted)), row, "the planted link %r was removed" % planted)
    check(not os.path.islink(os.path.join(dest, "flink")), row, "the file link was kept")
    check(os.path.islink(os.path.join(dest, "ddir")), row, "the dangling folder link was removed")

# ---- a replaced file keeps its attributes (and its access list, which Wine
# does not show): a hidden file stays hidden


def peer_extract(fmt, archive, back):
    """Unpacks archive into the new folder back with the peer tool (lhasa for
    LZH, 7zz otherwise); returns back."""
    os.makedirs(back)
    if fmt == "lzh":
        archtest.tool(["lhasa", "xw=" + back, archive])
    else:
        archtest.tool(["7zz", "x", "-y", "-o" + back, archive])
    return back


def attrib(args):
    p = subprocess.run([archtest.WINE_EXEC, "cmd", "/c", "attrib"] + args, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, env=dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix")),
                       timeout=60)
    return p.stdout.decode("cp932", "replace")


for name, tool in (("planted.zip", "7-zip32.dll"), ("planted.lzh", "UNLHA32.DLL")):
    row = "replacing with %s" % tool
    dest = os.path.join(root, "keep-" + name.replace(".", "-"))
    write(os.path.join(dest, "flink"), b"old\n")
    attrib(["+h", win(os.path.join(dest, "flink"))])
    if tool == "7-zip32.dll":
        rc, out = archtest.seven_zip('x "%s" -o"%s\\" flink' % (win(archives[name]), win(dest)))
    else:
        rc, out = archtest.run(UNLHA, 'x -+ -a2 -jf0 "%s" "%s\\" flink' % (win(archives[name]), win(dest)))
    shown = attrib([win(os.path.join(dest, "flink"))])
    check(rc == 0 and open(os.path.join(dest, "flink"), "rb").read() == b"new data\n", row, "not replaced: %s" % out)
    check(" H " in shown, row, "the hidden attribute was lost: %s" % shown.strip())

# ---- names that Win32 trims or takes for devices, compressed

src = os.path.join(root, "reserved", "src")
names = {"NUL": b"nul data\n", "AUX": b"aux data\n", "CON": b"con data\n", "trail.": b"trail with a dot\n",
         "trail": b"trail plain\n", "sp ": b"ends in a blank\n", "com1.txt": b"com1 data\n"}
for n, d in names.items():
    write(os.path.join(src, n), d)
made = {}
for fmt, lib, cmd in (("7z", archtest.SEVENZIP, 'u -t7z -hide -r "%s" "%s\\"'),
                      ("zip", archtest.SEVENZIP, 'u -tzip -hide -r "%s" "%s\\"'),
                      ("lzh", UNLHA, 'u -+ -a1 -n "%s" "%s\\"')):
    row = "reserved names to " + fmt
    archive = os.path.join(root, "reserved", "r." + fmt)
    try:
        rc, out = archtest.run(lib, cmd % (win(archive), win(src)), timeout=60)
    except subprocess.TimeoutExpired:
        check(False, row, "the command hung")
        continue
    check(rc == 0, row, "result %d:\n%s" % (rc, out))
    back = peer_extract(fmt, archive, os.path.join(root, "reserved", "back-" + fmt))
    got = {os.path.basename(k): v for k, v in tree(back).items() if v is not None}
    check(got == names, row, "stored: %s" % {k: got.get(k) for k in names if got.get(k) != names[k]})

# ---- a tree 70 levels deep

deep = os.path.join(root, "deep", "top")
p = deep
for i in range(70):
    p = os.path.join(p, "d%d" % i)
write(os.path.join(p, "bottom.txt"), b"the deepest file\n")
write(os.path.join(deep, "real.txt"), b"real\n")
for fmt, lib, cmd in (("7z", archtest.SEVENZIP, 'u -t7z -hide -r "%s" "%s\\"'),
                      ("lzh", UNLHA, 'u -+ -a1 -r1 -n "%s" "%s\\"')):
    row = "70 levels to " + fmt
    archive = os.path.join(root, "deep", "deep." + fmt)
    rc, out = archtest.run(lib, cmd % (win(archive), win(deep)), timeout=120)
    check(rc == 0, row, "result %d:\n%s" % (rc, out[-400:]))
    back = peer_extract(fmt, archive, os.path.join(root, "deep", "back-" + fmt))
    bottom = [k for k, v in tree(back).items() if k.endswith("bottom.txt")]
    check(len(bottom) == 1 and bottom[0].count(os.sep) >= 70, row, "the deepest file is missing: %s" % bottom)

# ---- the caller's code page decides what is a lead byte

# The archive's name ends in the e with an accent; the library makes it.
cp = os.path.join(root, "cp1252")
write(os.path.join(cp, "a.txt"), b"a\n")
cmdfile = os.path.join(cp, "cmd.txt")
with open(cmdfile, "wb") as f:
    f.write(('u -t7z -hide "%s\\out\u00e9" "%s"' % (win(cp), win(os.path.join(cp, "a.txt")))).encode("cp1252"))
env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"), WINEDEBUG="-all", LC_ALL="C.UTF-8")  # code page 1252, file names in UTF-8
p = subprocess.run(["wine", archtest.ARCCMD, archtest.SEVENZIP, "@" + win(cmdfile)], stdout=subprocess.PIPE,
                   stderr=subprocess.STDOUT, env=env, timeout=120)
made = [n for n in os.listdir(cp) if n.startswith("out")]
check(p.returncode == 0 and len(made) == 1, "code page 1252",
      "a quoted name ending in e-acute lost its closing quote: %d %s %s"
      % (p.returncode, p.stdout.decode("cp1252", "replace"), made))

archtest.finish()
