#!/usr/bin/env python3
# UNLHA32.DLL end to end: archives made by the library pass jlha t, list
# the expected paths, methods and sizes in jlha v and extract to the input with
# jlha x; archives that jlha made (methods -lh5- to -lh7-, header levels 0 to 2)
# extract to the original files; t answers 0 exactly for sound LZH archives;
# hostile archives write nothing outside the destination; an update keeps old
# entries, replaces newer ones, and a failed or cancelled update leaves the
# old archive as it was. (The self-extracting commands have tests of their own.)
#
#   unlha_archive_test.py BUILD_DIR SOURCE_DIR
import os
import random
import re
import shutil
import struct
import subprocess
import sys

import archtest  # noqa: E402
from archtest import crc16, level2, tree, win, write  # noqa: E402

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
wine_exec = os.path.join(source, "scripts", "wine-exec")
arccmd = os.path.join(build, "bin", "arccmd.exe")
dll = os.path.join(build, "bin", "UNLHA32.DLL")
work = os.path.join(build, "tests", "archivers", "unlha_work")
# Code page 932 with an English user interface: the library writes English.
env = dict(os.environ, WINEPREFIX=os.environ.get("WINEPREFIX", os.path.join(build, "wineprefix")),
           QUORBEL_UI_LANGUAGE="en")


def check(ok, what):
    """Records a failure; what names the case first."""
    return archtest.check(ok, "unlha", what)


def run(command, cancel_ms=None):
    """Runs one command text (UTF-8 here, CP932 for the library); gives (result, output)."""
    cmdfile = os.path.join(work, "cmd.txt")
    with open(cmdfile, "wb") as f:
        f.write(command.encode("cp932"))
    args = [wine_exec, arccmd]
    if cancel_ms is not None:
        args += ["-c", str(cancel_ms)]
    args += [dll, "@" + win(cmdfile)]
    p = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=300)
    return p.returncode, p.stdout.decode("cp932", "replace")


def jlha_name(name):
    """How jlha writes a stored CP932 name on Linux: each byte as Latin-1."""
    return name.encode("cp932").decode("latin-1")


def lha_list(archive):
    """jlha v as {name: (packed, size, method)}; folders end with '/'."""
    p = subprocess.run(["jlha", "v", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = p.stdout.decode("utf-8", "surrogateescape")
    rows = {}
    for line in text.splitlines():
        m = re.match(r"^\S+\s+(\d+)\s+(\d+)\s+\S+\s+(-\w\w\w-)\s+\w+\s+\w+\s+\d+\s+\S+\s(.*)$", line)
        if m:
            rows[m.group(4)] = (int(m.group(1)), int(m.group(2)), m.group(3))
    return rows


# ---- Input files.
rng = random.Random(7)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
src = os.path.join(work, "in")
text = b"".join(b"line %d of the LZH test, some words repeat: archive header window\r\n" % i for i in range(4000))
files = {
    "f.txt": text,
    "dir/a.txt": b"hello\n",
    "dir/empty.txt": b"",
    "dir/rnd.bin": bytes(rng.getrandbits(8) for _ in range(20000)),
    "dir/sub/x.txt": text[::-1] * 3,
    "表示.txt": "表示のテスト\r\n".encode("cp932") * 50,
    "ソフト/能力.txt": "能力\r\n".encode("cp932") * 300,
}
for name, data in files.items():
    write(os.path.join(src, name), data)


def expect_method(name, data, strong):
    if data is None:
        return "-lhd-"
    if len(data) == 0 or name.endswith("rnd.bin") or name.endswith("a.txt"):
        return "-lh0-"
    return "-lh6-" if strong else "-lh5-"


# ---- Archives made by the library, one per switch combination.
I = win(src) + "\\"
combos = [
    # (what, switches, entries, expected names in the archive ('/' separators, None for folders))
    ("-a1", "-a1", ['"%sf.txt"' % I, '"%sdir\\*"' % I],
     {"f.txt": files["f.txt"], "a.txt": files["dir/a.txt"], "empty.txt": b"", "rnd.bin": files["dir/rnd.bin"]}),
    ("-a1 -r1 -jm3", "-a1 -r1 -jm3", ['"%sf.txt"' % I, '"%sdir\\*"' % I],
     {"f.txt": files["f.txt"], "a.txt": files["dir/a.txt"], "empty.txt": b"", "rnd.bin": files["dir/rnd.bin"],
      "sub": None, "sub/x.txt": files["dir/sub/x.txt"]}),
    ("-a1 -r1 Japanese", "-a1 -r1", ['"%s*"' % I],
     dict([(k, v) for k, v in files.items()] + [("dir", None), ("dir/sub", None), ("ソフト", None)])),
    ("-d1", "-d1", ['"%s" "f.txt"' % I, '"%s" "dir"' % I, '"%s" "ソフト"' % I, '"%s" "表示.txt"' % I],
     dict([(k, v) for k, v in files.items()] + [("dir", None), ("dir/sub", None), ("ソフト", None)])),
    ("-d1 -jm3", "-d1 -jm3", ['"%s" "ソフト"' % I, '"%sdir\\" "sub"' % I],
     {"ソフト": None, "ソフト/能力.txt": files["ソフト/能力.txt"], "sub": None, "sub/x.txt": files["dir/sub/x.txt"]}),
]
for i, (what, switches, entries, expect) in enumerate(combos):
    archive = os.path.join(work, "c%d.lzh" % i)
    rc, out = run('u -+ %s "%s" %s' % (switches, win(archive), " ".join(entries)))
    check(rc == 0, "%s: u gives 0, got %d: %s" % (what, rc, out))
    p = subprocess.run(["jlha", "t", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(p.returncode == 0, "%s: jlha t passes: %s" % (what, p.stdout[-300:]))
    listed = lha_list(archive)
    strong = "-jm3" in switches
    want = {}
    for name, data in expect.items():
        key = jlha_name(name) + ("/" if data is None else "")
        want[key] = (None if data is None else len(data), expect_method(name, data, strong))
    got = {k: (None if v[2] == "-lhd-" else v[1], v[2]) for k, v in listed.items()}
    check(got == want, "%s: jlha v lists %s, expected %s" % (what, sorted(got.items()), sorted(want.items())))
    # jlha x gives back the files (names as jlha renders CP932 bytes)
    out_dir = os.path.join(work, "lx%d" % i)
    os.makedirs(out_dir)
    subprocess.run(["jlha", "xq", archive], cwd=out_dir)
    want_tree = {jlha_name(k): v for k, v in expect.items()}
    for k in list(want_tree):
        parts = k.split("/")
        for j in range(1, len(parts)):
            want_tree.setdefault("/".join(parts[:j]), None)
    check(tree(out_dir) == want_tree, "%s: jlha x gives back the input" % what)
    # our own x gives back the real names
    ours = os.path.join(work, "ox%d" % i)
    rc, out = run('x -+ -a2 -jf0 "%s" "%s\\" *' % (win(archive), win(ours)))
    want_tree = dict(expect)
    for k in list(want_tree):
        parts = k.split("/")
        for j in range(1, len(parts)):
            want_tree.setdefault("/".join(parts[:j]), None)
    check(rc == 0 and tree(ours) == want_tree, "%s: x gives back the input: %d %s" % (what, rc, out))
    rc, out = run('t -n -gm "%s"' % win(archive))
    check(rc == 0, "%s: t gives 0, got %d: %s" % (what, rc, out))

# A wildcard in the extraction picks entries.
archive = os.path.join(work, "c2.lzh")
ours = os.path.join(work, "pick")
rc, out = run('x -+ -a2 -jf0 "%s" "%s\\" *.txt' % (win(archive), win(ours)))
picked = {k for k, v in tree(ours).items() if v is not None}
check(rc == 0 and picked == {k for k in files if k.endswith(".txt")}, "x with *.txt: %s" % sorted(picked))

# ---- Archives made by jlha: methods -lh5- to -lh7-, header levels 0 to 2.
ascii_src = os.path.join(work, "ascii")
ascii_files = {k: v for k, v in files.items() if k.isascii()}
for name, data in ascii_files.items():
    write(os.path.join(ascii_src, name), data)
names = sorted(ascii_files)
for level in "012":
    for method in "567":
        archive = os.path.join(work, "j%s%s.lzh" % (level, method))
        subprocess.run(["jlha", "a%so%s" % (level, method), archive] + names, cwd=ascii_src,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        listed = lha_list(archive)
        check(any(v[2] == "-lh%s-" % method for v in listed.values()), "jlha level %s -lh%s- made" % (level, method))
        dest = os.path.join(work, "jx%s%s" % (level, method))
        rc, out = run('x -+ -a2 -jf0 "%s" "%s\\" *' % (win(archive), win(dest)))
        got = {k: v for k, v in tree(dest).items() if v is not None}
        check(rc == 0 and got == ascii_files, "jlha level %s -lh%s-: x gives back the files: %d %s" % (level, method, rc, out))
        rc, out = run('t -n -gm "%s"' % win(archive))
        check(rc == 0, "jlha level %s -lh%s-: t gives 0: %s" % (level, method, out))

# ---- t: 0 exactly for sound LZH archives.
sound = os.path.join(work, "c1.lzh")
with open(sound, "rb") as f:
    sound_bytes = f.read()
zip_file = os.path.join(work, "z.zip")
subprocess.run(["zip", "-qr", zip_file, "."], cwd=ascii_src)
flipped = bytearray(sound_bytes)
flipped[len(flipped) // 2] ^= 0x10
write(os.path.join(work, "flipped.lzh"), bytes(flipped))
hdr_flipped = bytearray(sound_bytes)
hdr_flipped[30] ^= 0x01
write(os.path.join(work, "hflipped.lzh"), bytes(hdr_flipped))
write(os.path.join(work, "text.lzh"), b"just some text, no archive\r\n" * 10)
write(os.path.join(work, "empty.lzh"), b"")
for name in ["z.zip", "flipped.lzh", "hflipped.lzh", "text.lzh", "empty.lzh", "missing.lzh"]:
    rc, out = run('t -n -gm "%s"' % win(os.path.join(work, name)))
    check(rc != 0, "t on %s is nonzero, got %d" % (name, rc))


# ---- Hostile archives.
def level0(name, data):
    h = bytearray(22)
    h[2:7] = b"-lh0-"
    h[7:11] = struct.pack("<I", len(data))
    h[11:15] = struct.pack("<I", len(data))
    h[19] = 0x20
    h[21] = len(name)
    h += name + struct.pack("<H", crc16(data))
    h[0] = len(h) - 2
    h[1] = sum(h[2:]) & 0xFF
    return bytes(h) + data


def with_crc(entry):
    """Fills the header-CRC extended header (the first one) of a level-2 entry."""
    e = bytearray(entry)
    size = struct.unpack("<H", e[0:2])[0]
    e[27:29] = struct.pack("<H", crc16(bytes(e[:size])))
    return bytes(e)


evil = b"evil data\n"
good = level2([(1, b"good.txt")], b"good\n")
long_name = level2([(1, b"n" * 1000 + b".txt")], evil)
with open(os.path.join(work, "c0.lzh"), "rb") as f:
    c0 = f.read()
# the -lh5- data of f.txt, the first entry of c0.lzh
lh5_text = c0[struct.unpack("<H", c0[0:2])[0]:][:struct.unpack("<I", c0[7:11])[0]]
lh5_garbage = bytes(rng.getrandbits(8) for _ in range(400))
hostile = [
    # (what, archive bytes, result must be nonzero, word the output must hold)
    ("..\\ name (level 0)", level0(b"..\\evil.txt", evil) + good + b"\0", True, "refused"),
    ("..\\..\\ name (level 0)", level0(b"..\\..\\evil.txt", evil) + b"\0", True, "refused"),
    (".. in the folder header", level2([(1, b"evil.txt"), (2, b"..\xff")], evil) + good + b"\0", True, "refused"),
    (".. deep in the folder header", level2([(1, b"evil.txt"), (2, b"a\xff..\xff..\xff")], evil) + b"\0", True, "refused"),
    ("dir\\..\\..\\ name", level2([(1, b"dir\\..\\..\\evil.txt")], evil) + b"\0", True, "refused"),
    ("absolute C:\\ name", level0(b"C:\\evil.txt", evil) + b"\0", False, ""),
    ("absolute \\ name", level0(b"\\evil.txt", evil) + b"\0", False, ""),
    ("UNC name", level0(b"\\\\server\\share\\evil.txt", evil) + b"\0", False, ""),
    ("':' in a name", level2([(1, b"evil:stream.txt"), (2, b"d\xff")], evil) + b"\0", True, "refused"),
    ("name of 1000 bytes", long_name + good + b"\0", None, ""),
    ("name of 1100 bytes", level2([(1, b"n" * 1100)], evil) + good + b"\0", True, "refused"),
    ("extended header of size 0", level2([], evil) + b"\0", True, "damaged"),
    ("extended header past its header", level2([(1, b"evil.txt")], evil)[:24] + b"\xf0\x00" + level2([(1, b"evil.txt")], evil)[26:] + b"\0", True, "damaged"),
    ("wrong header CRC", level2([(0, b"\x12\x34"), (1, b"evil.txt")], evil) + b"\0", True, "damaged"),
    ("sizes past the file", level2([(1, b"evil.txt")], evil, packed=100000, original=100000) + b"\0", True, "evil.txt: truncated archive"),
    ("truncated body", with_crc(level2([(0, b"\0\0"), (1, b"evil.txt")], text[:5000], method=b"-lh5-", packed=5000, original=5000))[:200], True, "evil.txt: truncated archive"),
    ("data cut inside the stream", level2([(1, b"evil.txt")], lh5_text[:len(lh5_text) // 2], method=b"-lh5-", original=len(text), crc=crc16(text)) + b"\0", True, "evil.txt"),
    ("out-of-range codes", level2([(1, b"evil.txt")], lh5_garbage, method=b"-lh5-", original=100000) + b"\0", True, "evil.txt"),
    ("-lh3- data that is no stream", level2([(1, b"old.txt")], evil, method=b"-lh3-", original=50) + b"\0", True, "old.txt"),
]
root = os.path.join(work, "hostile")
for i, (what, data, nonzero, word) in enumerate(hostile):
    case_root = os.path.join(root, "h%d" % i)
    sandbox = os.path.join(case_root, "sb")
    dest = os.path.join(sandbox, "dest")
    archive = os.path.join(case_root, "a.lzh")
    write(archive, data)
    rc, out = run('x -+ -a2 -jf0 "%s" "%s\\" *' % (win(archive), win(dest)))
    outside = [k for k in tree(case_root) if k not in ("a.lzh", "sb", "sb/dest") and not k.startswith("sb/dest/")]
    check(not outside, "%s: nothing outside the destination, found %s" % (what, outside))
    if nonzero is not None:
        check((rc != 0) == nonzero, "%s: result %d" % (what, rc))
    check(word in out, "%s: the output names it (%r): %s" % (what, word, out))
    check(rc < 128, "%s: no crash (%d)" % (what, rc))
    rc, out = run('t -n -gm "%s"' % win(archive))
    check(rc < 128, "%s: t does not crash (%d)" % (what, rc))
# the relativised absolute names land inside the destination
for i, (what, data, nonzero, word) in enumerate(hostile):
    if what.startswith("absolute") or what == "UNC name":
        got = tree(os.path.join(root, "h%d" % i, "sb", "dest"))
        check(got.get("evil.txt") == evil, "%s: written as dest/evil.txt: %s" % (what, sorted(got)))

# ---- Many small files are written by worker threads: the output follows the
# archive, a name stored twice ends with the later data, a file where a later
# entry needs a folder refuses that entry, a damaged entry leaves no file, and
# a cancel leaves only whole files behind.
def named(name, data, **kw):
    folder, _, base = name.rpartition("/")
    exts = [(1, base.encode())] + ([(2, folder.encode().replace(b"/", b"\xff") + b"\xff")] if folder else [])
    return level2(exts, data, **kw)


many = [("many/%03d.txt" % i, b"file %d\n" % i * (i % 7 + 1)) for i in range(300)]
big_data = rng.randbytes(9 << 20)  # above the size kept in memory
order = (many[:100] + [("dup.txt", b"first\n"), ("f", b"a file\n"), ("big.bin", big_data)] + many[100:200] +
         [("dup.txt", b"second\n"), ("f/inner.txt", b"under a file\n"), ("q/r/x.txt", b"deep\n"),
          ("q", b"where a folder is\n")] + many[200:])
order_lzh = os.path.join(work, "order.lzh")
write(order_lzh, b"".join(named(n, d) for n, d in order) + named("bad.txt", b"damaged\n", crc=1) + b"\0")
dest = os.path.join(work, "order-out")
rc, out = run('x -+ -a2 -jf0 -n "%s" "%s\\" *' % (win(order_lzh), win(dest)))
got = tree(dest)
check(rc != 0, "order: result 0 despite the refused entry")
check(got.get("dup.txt") == b"second\n", "order: dup.txt holds %r" % got.get("dup.txt"))
check(got.get("f") == b"a file\n" and "f/inner.txt" not in got, "order: f or f/inner.txt wrong")
check("refused: f/inner.txt (a file stands where its folder should be)" in out, "order: refusal not named: " + out[-800:])
check(got.get("q/r/x.txt") == b"deep\n" and "refused: q (a folder exists with that name)" in out,
      "order: file q over the folder q: %r" % got.get("q"))
check(got.get("big.bin") == big_data, "order: big.bin differs")
check(all(got.get(n) == d for n, d in many), "order: small files differ")
check("bad.txt" not in got and "bad.txt: CRC error" in out, "order: damaged entry %r" % got.get("bad.txt"))
shown = [l.split("  ")[0] for l in out.splitlines() if l.startswith("many/")]
check(shown == [n for n, _ in many], "order: output not in archive order")
# bad.txt's CRC error is counted on the closing line
check(out.rstrip().splitlines()[-1] == "305 files extracted, errors in 1 files", "order: summary %r" % out.rstrip().splitlines()[-1])

lots = [("d%02d/%04d.txt" % (i % 40, i), b"line %d\n" % i * 30) for i in range(8000)]
lots_lzh = os.path.join(work, "lots.lzh")
write(lots_lzh, b"".join(named(n, d) for n, d in lots) + b"\0")
dest = os.path.join(work, "lots-out")
rc, out = run('x -+ -a2 -jf0 "%s" "%s\\" *' % (win(lots_lzh), win(dest)), cancel_ms=600)
got = {k: v for k, v in tree(dest).items() if v is not None}
whole = dict(lots)
check(rc == 9, "cancelled extraction: result %d" % rc)
check(0 < len(got) < len(lots), "cancelled extraction: %d of %d files" % (len(got), len(lots)))
check(all(whole.get(k) == v for k, v in got.items()), "cancelled extraction: a file is not whole")
check(not [k for k in got if k.endswith(".tmp")], "cancelled extraction: a temporary file is left")

# ---- Update: new files are added, a newer file replaces its entry, the others stay.
up = os.path.join(work, "up")
write(os.path.join(up, "one.txt"), b"one\n" * 100)
write(os.path.join(up, "two.txt"), b"two\n" * 100)
archive = os.path.join(work, "up.lzh")
rc, out = run('u -+ -a1 "%s" "%s\\one.txt"' % (win(archive), win(up)))
check(rc == 0, "update: first u: %s" % out)
rc, out = run('u -+ -a1 "%s" "%s\\two.txt"' % (win(archive), win(up)))
check(rc == 0 and set(lha_list(archive)) == {"one.txt", "two.txt"}, "update: adding keeps the old entry: %s" % lha_list(archive))
write(os.path.join(up, "one.txt"), b"one, changed\n" * 100)
os.utime(os.path.join(up, "one.txt"), (2000000000, 2000000000))
rc, out = run('u -+ -a1 "%s" "%s\\*"' % (win(archive), win(up)))
got = os.path.join(work, "upx")
run('x -+ -a2 -jf0 "%s" "%s\\" *' % (win(archive), win(got)))
check(tree(got) == {"one.txt": b"one, changed\n" * 100, "two.txt": b"two\n" * 100}, "update: the newer file replaces its entry")

# ---- A failed or cancelled update leaves the old archive byte for byte.
with open(archive, "rb") as f:
    before = f.read()
rc, out = run('u -+ -a1 "%s" "%s\\nothere.txt"' % (win(archive), win(up)))
with open(archive, "rb") as f:
    check(rc != 0 and f.read() == before, "failed update (missing input) leaves the archive: %d" % rc)
big = os.path.join(up, "big.bin")
write(big, os.urandom(40 << 20))  # incompressible: long enough to cancel
rc, out = run('u -+ -a1 "%s" "%s"' % (win(archive), win(big)), cancel_ms=300)
with open(archive, "rb") as f:
    check(rc != 0 and f.read() == before, "cancelled update leaves the archive: %d %s" % (rc, out))
check(not [n for n in os.listdir(work) if n.endswith(".tmp")], "no temporary file is left behind")

archtest.finish()
