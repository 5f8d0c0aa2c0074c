"""The Mark of the Web under Wine, which has no named streams.

Beside every archive and program lies a file literally named
"NAME:Zone.Identifier" with zone 3, as a stream call on a volume without
streams would see it. x of both libraries, s, j and the self-extracting
program work as without it (same result, same output, same files), no new
name with a colon appears anywhere, and -nozone is accepted by both.

usage: zone_wine.py BUILD"""
import os
import shutil
import subprocess

from archtest import BUILD, WINE_EXEC, check, finish, run, scratch, tree, win, write

UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")
MARK = b"[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.com/a\r\n"

root = scratch("zone")
src = os.path.join(root, "in")
write(os.path.join(src, "f.txt"), "file\r\n")
write(os.path.join(src, "dir", "表示.txt"), "表示\r\n".encode("cp932"))
W = lambda *p: win(os.path.join(*p))
expected = tree(src)


def colon_names():
    """Every name with a colon under the scratch folder."""
    found = []
    for dirpath, dirs, files in os.walk(root):
        found += [os.path.relpath(os.path.join(dirpath, n), root) for n in dirs + files if ":" in n]
    return sorted(found)


def program(exe, folder):
    """Runs a self-extracting program unattended; returns (exit code, message)."""
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"))
    p = subprocess.run([WINE_EXEC, exe, "-o" + win(folder)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, timeout=120)
    return p.returncode, p.stderr.decode("cp932", "replace")


arc = os.path.join(root, "arc")
os.makedirs(arc)
made = [
    (UNLHA, 'u -+ -a1 -r1 "%s" "%s"' % (W(arc, "a.lzh"), W(src, "*"))),
    (SEVENZIP, 'u -hide -tzip -r0 "%s" "%s"' % (W(arc, "a.zip"), W(src, "*"))),
    (SEVENZIP, 'u -hide -t7z -r0 "%s" "%s"' % (W(arc, "a.7z"), W(src, "*"))),
    (UNLHA, 's -gw1 -a1 "%s" "%s\\" -gr"p.exe"' % (W(arc, "a.lzh"), win(arc))),
]
for lib, command in made:
    rc, text = run(lib, command)
    check(rc == 0, "making the inputs", "%s gave %d: %s" % (command, rc, text))

out = os.path.join(root, "out")
# (row, library, command, what it makes: a folder to compare or a file)
rows = [
    ("UNLHA32 x", UNLHA, 'x -+ -a2 -jf0 -n "%s" "%s\\"' % (W(arc, "a.lzh"), win(out)), "a.lzh", out),
    ("7-zip32 x ZIP", SEVENZIP, 'x -hide -o"%s\\" "%s"' % (win(out), W(arc, "a.zip")), "a.zip", out),
    ("7-zip32 x 7z", SEVENZIP, 'x -hide -o"%s\\" "%s"' % (win(out), W(arc, "a.7z")), "a.7z", out),
    ("UNLHA32 x from a program", UNLHA, 'x -+ -a2 -jf0 -n "%s" "%s\\"' % (W(arc, "p.exe"), win(out)), "p.exe", out),
    ("s", UNLHA, 's -gw1 -a1 "%s" "%s\\" -gr"q.exe"' % (W(arc, "a.lzh"), win(out)), "a.lzh", "q.exe"),
    ("j", UNLHA, 'j "%s" "%s"' % (W(out, "b.lzh"), W(arc, "p.exe")), "p.exe", "b.lzh"),
]
for row, lib, command, source, made in rows:
    results = []
    for with_mark in (False, True):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        sibling = os.path.join(arc, source + ":Zone.Identifier")
        if with_mark:
            write(sibling, MARK)
        rc, text = run(lib, command)
        got = tree(out) if made == out else open(os.path.join(out, made), "rb").read()
        results.append((rc, text, got))
        if with_mark:
            check(colon_names() == [os.path.relpath(sibling, root)], row, "names with a colon: %s" % colon_names())
            check(open(sibling, "rb").read() == MARK, row, "the sibling file changed")
            os.unlink(sibling)
    check(results[0][0] == 0, row, "result %d: %s" % results[0][:2])
    check(results[0] == results[1], row, "with a sibling file: %r, without: %r" % (results[1][:2], results[0][:2]))
    if made == out:
        check(results[0][2] == expected, row, "extracted %s" % sorted(results[0][2]))

# The self-extracting program with a file named like its stream beside it.
for with_mark in (False, True):
    sibling = os.path.join(arc, "p.exe:Zone.Identifier")
    if with_mark:
        write(sibling, MARK)
    x = os.path.join(root, "x-p")
    shutil.rmtree(x, ignore_errors=True)
    rc, msg = program(os.path.join(arc, "p.exe"), x)
    row = "p.exe -o" + (" with a sibling file" if with_mark else "")
    check(rc == 0 and msg == "" and tree(x) == expected, row, "exit %d, message %r, got %s" % (rc, msg, sorted(tree(x))))
    check(colon_names() == ([os.path.relpath(sibling, root)] if with_mark else []), row,
          "names with a colon: %s" % colon_names())
    if with_mark:
        os.unlink(sibling)

# -nozone is a switch both libraries take.
for row, lib, command in [
    ("UNLHA32 x -nozone", UNLHA, 'x -+ -a2 -jf0 -n -nozone "%s" "%s\\"' % (W(arc, "a.lzh"), win(out))),
    ("7-zip32 x -nozone", SEVENZIP, 'x -hide -nozone -o"%s\\" "%s"' % (win(out), W(arc, "a.zip"))),
]:
    shutil.rmtree(out, ignore_errors=True)
    rc, text = run(lib, command)
    check(rc == 0 and tree(out) == expected, row, "result %d: %s" % (rc, text))

finish()
