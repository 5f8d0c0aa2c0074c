#!/usr/bin/env python3
# UNLHA32.DLL and the LZH archives of other programs: the test archives of
# Debian's lhasa source package (fetched by scripts/setup into BUILD/deps/lhasa;
# its unlha32 folder is left out) extract exactly what lhasa extracts, for every
# method (-lh0- to -lh7-, -lh1-, -lz4-, -lz5-, -lzs-, -pm0- to -pm2-), header
# level (0 to 3) and system (MS-DOS, OS/2, OS-9, Amiga, Atari, X68000, Mac,
# Unix; MacLHA's files come out as their data fork, without the MacBinary
# header); the self-extracting programs of other tools give back their files
# through x, t and j; stored names keep their case; jlha's "." entry is
# skipped with success; Unix links are refused as links.
#
#   unlha_foreign_test.py BUILD_DIR
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archtest
from archtest import check, win

UNLHA = os.path.join(archtest.BUILD, "bin", "UNLHA32.DLL")
FIXTURES = os.path.join(archtest.BUILD, "deps", "lhasa", "test", "archives")
if not os.path.isdir(FIXTURES):
    print("lhasa's test archives are missing in %s: run scripts/setup" % FIXTURES)
    sys.exit(1)


def ours(command):
    return archtest.run(UNLHA, command)


def folded(t):
    """A tree with its names in lower case (lhasa lowers the names of MS-DOS
    archives) and without a trailing dot, which the library writes as "_"
    (Windows would drop it)."""
    return {"/".join(p[:-1] if p.endswith((".", "_")) else p for p in k.lower().split("/")): v
            for k, v in t.items()}


def expected_names(archive):
    """The files lhasa's own expected output says it extracts (test/output/.../NAME-e.txt),
    for the archives that Debian's lhasa build does not read yet."""
    rel = os.path.relpath(archive, FIXTURES)
    path = os.path.join(FIXTURES, "..", "output", rel + "-e.txt")
    if not os.path.exists(path):
        return None
    text = open(path, "rb").read().decode("latin-1").replace("\r", "\n")
    return {line.split("\t")[0].lower() for line in text.split("\n") if line.endswith("- Melted  ")}


# Level-0 archives whose folders have no names, which Debian's lhasa does not
# read and its expected outputs leave out: the file comes out at the top.
NAMELESS_FOLDERS = {"lha_osk_201/h0_subdir.lzh": {"hello.txt"}}


def lhasa_extract(archive, dest):
    os.makedirs(dest, exist_ok=True)
    p = subprocess.run(["lhasa", "xqf", os.path.abspath(archive)], cwd=dest,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode


def same_as_lhasa(row, archive, scratch):
    """x extracts what lhasa extracts; gives our output."""
    mine, theirs = os.path.join(scratch, "ours"), os.path.join(scratch, "lhasa")
    rc, out = ours('x -+ -a2 -jf0 -n "%s" "%s\\"' % (win(archive), win(mine)))
    check(rc == 0, row, "x gives 0, got %d: %s" % (rc, out[-400:]))
    check(lhasa_extract(archive, theirs) == 0, row, "lhasa x extracts it")
    a, b = folded(archtest.tree(mine)), folded(archtest.tree(theirs))
    if not b:
        names = expected_names(archive) or NAMELESS_FOLDERS.get(row)
        if names:
            check({k for k, v in a.items() if v is not None} == names, row,
                  "the files of lhasa's expected output: ours %s, lhasa's %s" % (sorted(a), sorted(names)))
            return out
    check(a == b, row, "the same files as lhasa's: ours %s, lhasa's %s" %
          (sorted(a), sorted(b)) if a.keys() != b.keys() else "the same contents as lhasa's")
    return out


# ---- Every archive of every tool (links and the hostile archives of the
# regression folder have rows of their own below, the unlha32 folder is left out).
skip_dirs = {"unlha32", "regression"}
archives = []
for d in sorted(os.listdir(FIXTURES)):
    if d in skip_dirs:
        continue
    for root, dirs, files in os.walk(os.path.join(FIXTURES, d)):
        for f in sorted(files):
            if f == "README" or "symlink" in f or f.startswith("sfx"):
                continue
            archives.append(os.path.join(root, f))
scratch = archtest.scratch("foreign")
methods_seen, levels_seen = set(), set()
for i, archive in enumerate(archives):
    row = os.path.relpath(archive, FIXTURES)
    out = same_as_lhasa(row, archive, os.path.join(scratch, str(i)))
    for m in ("-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lz4-", "-lz5-", "-lzs-",
              "-pm0-", "-pm1-", "-pm2-", "-lhd-"):
        if m in out:
            methods_seen.add(m)
for m in ("-lh1-", "-lz5-", "-lzs-", "-pm0-", "-pm1-", "-pm2-"):
    check(m in methods_seen, m, "an archive of the method is extracted and its lines name it")

# Header levels 0 to 3 and the systems behind them, tested (t) one by one.
for row, archive in [
        ("level 0 (OS-9)", "lha_os9_211c/h0_lh1.lzh"), ("level 1 (OS-9)", "lha_os9_211c/h1_lh1.lzh"),
        ("level 2 (OS-9/68K)", "lha_osk_201/h2_lh5.lzh"), ("level 3 (OS/2)", "lha_os2_208/h3_lh5.lzh"),
        ("level 3 folders", "lha_os2_208/h3_subdir.lzh"), ("level 0, nameless folders", "lha_unix114i/h0_subdir.lzh"),
        ("-lzs-", "larc333/long.lzs"), ("-pm2-", "pmarc2/pm2.pma"), ("-lh1- of 1 MiB", "lengths/lh1-1m.lzh")]:
    rc, out = ours('t -n "%s"' % win(os.path.join(FIXTURES, archive)))
    check(rc == 0, row, "t gives 0, got %d: %s" % (rc, out[-300:]))

# Stored names keep their case (lhasa lowers the capitals of MS-DOS names).
d = os.path.join(scratch, "case")
rc, out = ours('x -+ -a2 -jf0 -n "%s" "%s\\"' % (win(os.path.join(FIXTURES, "lha213/subdir.lzh")), win(d)))
names = set(archtest.tree(d))
check(rc == 0 and any(n != n.lower() for n in names), "lha213/subdir.lzh", "capital names stay: %s" % sorted(names))

# ---- Self-extracting programs of other tools: x gives back what lhasa
# extracts, t tests them, j writes their archive, which lhasa then tests.
sfx = [os.path.relpath(os.path.join(r, f), FIXTURES)
       for r, _, fs in os.walk(FIXTURES) for f in fs if f.startswith("sfx")]
sfx = sorted(p for p in sfx if not p.startswith("unlha32"))
check(len(sfx) >= 10, "sfx", "the fixtures hold the programs of many tools: %s" % sfx)
for i, rel in enumerate(sfx):
    program = os.path.join(FIXTURES, rel)
    same_as_lhasa(rel, program, os.path.join(scratch, "sfx%d" % i))
    rc, out = ours('t -n "%s"' % win(program))
    check(rc == 0, rel, "t gives 0, got %d: %s" % (rc, out[-300:]))
    taken = os.path.join(scratch, "sfx%d.lzh" % i)
    rc, out = ours('j "%s" "%s"' % (win(taken), win(program)))
    check(rc == 0, rel, "j gives 0, got %d: %s" % (rc, out[-300:]))
    p = subprocess.run(["lhasa", "t", taken], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(p.returncode == 0 and b"Tested" in p.stdout, rel, "lhasa t passes the taken archive: %s" % p.stdout[-300:])

# ---- jlha's "." entry (the folder it ran in) is the destination: skipped, success.
src = os.path.join(scratch, "dot", "in")
archtest.write(os.path.join(src, "a.txt"), b"alpha\n")
archtest.write(os.path.join(src, "sub", "b.txt"), b"beta\n")
for level in (0, 1, 2):
    row = "jlha level %d with \".\"" % level
    archive = os.path.join(scratch, "dot", "j%d.lzh" % level)
    subprocess.run(["jlha", "a%do5" % level, archive, "."], cwd=src, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    dest = os.path.join(scratch, "dot", "out%d" % level)
    rc, out = ours('x -+ -a2 -jf0 -n "%s" "%s\\"' % (win(archive), win(dest)))
    check(rc == 0 and "refused" not in out, row, "x gives 0 without a refusal, got %d: %s" % (rc, out))
    check(archtest.tree(dest) == archtest.tree(src), row, "the files come out: %s" % sorted(archtest.tree(dest)))

# ---- Unix links ("name|target" entries) are refused as links, result 8; the
# files beside them still come out.
for rel, link in [("lha_unix114i/h0_symlink.lzh", "symlink"), ("lha_unix114i/h1_symlink2.lzh", "symlink"),
                  ("lha_unix114i/h2_symlink3.lzh", "subdir\\symlink"), ("regression/symlink1.lzh", "foo.txt")]:
    dest = os.path.join(scratch, "link", rel.replace("/", "_"))
    rc, out = ours('x -+ -a2 -jf0 -n "%s" "%s\\"' % (win(os.path.join(FIXTURES, rel)), win(dest)))
    check(rc == 8, rel, "x gives 8 (refused), got %d: %s" % (rc, out))
    check("refused: %s (a symbolic link to" % link in out and "links are not created" in out, rel,
          "the refusal says it is a link: %s" % out)
    got = archtest.tree(dest)
    want = {"foo.txt": b"Hello world\n"} if rel.startswith("regression") else {}
    check(set(got) == set(want), rel, "only the files come out: %s" % sorted(got))
    rc, out = ours('t -n "%s"' % win(os.path.join(FIXTURES, rel)))
    check(rc == 0 and "link" in out, rel, "t lists the link and gives 0, got %d: %s" % (rc, out))

# ---- The same two in a self-extracting program made of such an archive (s):
# the program skips "." and refuses the link, in words that say so.
for rel, archive, want_rc, want in [
        ("program of jlha's \".\"", os.path.join(scratch, "dot", "j2.lzh"), 0, archtest.tree(src)),
        ("program with a link", os.path.join(FIXTURES, "regression", "symlink1.lzh"), 8, None)]:
    folder = os.path.join(scratch, "prog%d" % want_rc)
    os.makedirs(folder, exist_ok=True)
    rc, out = ours('s -gw1 -a1 "%s" "%s\\" -gr"p.exe"' % (win(archive), win(folder)))
    check(rc == 0, rel, "s gives 0, got %d: %s" % (rc, out))
    dest = os.path.join(folder, "out")
    p = subprocess.run([archtest.WINE_EXEC, os.path.join(folder, "p.exe"), "-o" + win(dest)],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=dict(os.environ, WINEPREFIX=os.path.join(archtest.BUILD, "wineprefix"),
                                QUORBEL_UI_LANGUAGE="en"), timeout=120)
    message = p.stderr.decode("cp932", "replace")
    check(p.returncode == want_rc, rel, "the program ends with %d, got %d: %s" % (want_rc, p.returncode, message))
    if want is not None:
        check(archtest.tree(dest) == want and "refused" not in message, rel,
              "the files come out, nothing refused: %s %s" % (sorted(archtest.tree(dest)), message))
    else:
        check("refused: foo.txt (links are not created)" in message, rel, "the refusal names the link: %s" % message)

archtest.finish()
