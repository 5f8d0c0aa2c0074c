"""The window of the self-extracting program under Wine, driven by
sfx_window_driver.exe as a user would drive it.

The question 「上書きしますか？」 for files already in the destination, with
each of its answers (はい, いいえ keeps the changed file, すべて上書き,
すべてスキップ), with and without the window; the switches /y and /n, which
answer it for every file; the status line at the end (done with the counts,
or failed with the reason); the check box 「展開後にフォルダーを開く」
(Wine's Explorer window opens on the folder, and only when checked); and the
layout at 96, 120, 144 and 192 DPI on a 1366x768 screen (Wine's virtual
desktop, in a copy of the test prefix): every control inside its window and
large enough for its text, every window inside the work area.

usage: sfx_window.py BUILD"""
import os
import shutil
import subprocess
import sys

from archtest import BUILD, check, finish, run, scratch, win, write

if not os.environ.get("DISPLAY"):
    print("no display: the window tests need one")
    sys.exit(0)

UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")
DRIVER = os.path.join(BUILD, "archivers", "sfx", "sfx_window_driver.exe")
PREFIX = os.path.join(BUILD, "wineprefix")


def drive(args, prefix=PREFIX, desktop=None):
    """Runs the driver; returns its lines as (tag, text) pairs, with what the
    program wrote to the standard error handle as ("STDERR", text)."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LC_ALL="ja_JP.UTF-8")
    cmd = ["wine"] + (["explorer", "/desktop=%s,1366x768" % desktop] if desktop else []) + [DRIVER] + args
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=180)
    lines = [("STDERR", p.stderr.decode("cp932", "replace"))]
    for line in p.stdout.decode("utf-8", "replace").splitlines():
        tag, _, text = line.partition(" ")
        if tag in ("LAYOUT", "CHECK", "QUESTION", "STATUS", "BOX", "EXIT", "EXPLORER"):
            lines.append((tag, text))
    return lines


def tagged(lines, tag):
    return [text for t, text in lines if t == tag]


root = scratch("sfxwin")
src = os.path.join(root, "in")
NAMES = ["a.txt", "b.txt", "c.txt", "d.txt", "e.txt"]
NEW = {n: ("new %s\n" % n).encode() for n in NAMES}
EDITED = {n: ("edited by the user: %s\n" % n).encode() for n in NAMES}
for n in NAMES:
    write(os.path.join(src, n), NEW[n])
programs = {"LZH": os.path.join(root, "p.exe"), "7z": os.path.join(root, "s.exe")}
for kind, lib, command in [("LZH", UNLHA, 'u -+ -a1 -gw2 "%s" "%s\\*"'), ("7z", SEVENZIP, 'u -sfx "%s" "%s\\*"')]:
    rc, text = run(lib, command % (win(programs[kind]), win(src)))
    check(rc == 0 and os.path.exists(programs[kind]), "making the %s program" % kind, "%d: %s" % (rc, text))


def destination(name):
    """A destination holding a.txt to d.txt as the user edited them (e.txt is new)."""
    d = os.path.join(root, name)
    shutil.rmtree(d, ignore_errors=True)
    for n in NAMES[:4]:
        write(os.path.join(d, n), EDITED[n])
    return d


# (row, program, switches, answers, files asked about, files replaced, status line)
# Every file not replaced keeps the user's text; e.txt is always written, unasked.
DONE = "展開が終わりました: %d 個のファイル"
KEPT = " (既存の %d 個は残しました)"
rows = [
    ("はい, いいえ, すべて上書き (layout)", "LZH", [], "yna", "abc", "acd", DONE % 4 + KEPT % 1),
    ("はい, すべてスキップ", "LZH", [], "ys", "ab", "a", DONE % 2 + KEPT % 3),
    ("いいえ to each (7z)", "7z", [], "nnnn", "abcd", "", DONE % 1 + KEPT % 4),
    ("すべて上書き at once (7z)", "7z", [], "a", "a", "abcd", DONE % 5),
    ("Enter and Esc keep (いいえ is the default)", "LZH", [], "rey", "abcd", "c", DONE % 2 + KEPT % 3),
    ("/y", "LZH", ["/y"], "", "", "abcd", DONE % 5),
    ("/n (7z)", "7z", ["/n"], "", "", "", DONE % 1 + KEPT % 4),
    ("-o /y", "7z", ["-o{D}", "/y"], "", "", "abcd", None),
    ("-o /n", "LZH", ["/n", "-o{D}"], "", "", "", None),
    ("-o asks without the window", "LZH", ["-o", "{D}"], "ns", "ab", "", None),
]
for row, kind, switches, answers, asked, replaced, status in rows:
    d = destination("dest")
    args = [a.replace("{D}", win(d)) for a in switches]
    driver = ["-a", answers, "-c", "0"] + ([] if any(a.startswith("-o") for a in args) else ["-d", win(d)])
    if "layout" in row:
        driver.append("-l")
    out = drive(driver + [win(programs[kind])] + args)
    check(tagged(out, "EXIT") == ["0"], row, "exit %s" % tagged(out, "EXIT"))
    questions = tagged(out, "QUESTION")
    want = [win(os.path.join(d, c + ".txt")) for c in asked]
    check([q.split(" | ")[0] for q in questions] == want, row, "asked about %s, expected %s" % (questions, want))
    for q in questions:
        # the file on the disk against the archive's: the user's text is the longer one
        name = os.path.basename(q.split(" | ")[0].replace("\\", "/"))
        parts = q.split(" | ")
        ok = len(parts) == 3 and parts[1].endswith(" %d バイト" % len(EDITED[name])) and \
            parts[2].endswith(" %d バイト" % len(NEW[name])) and "/" in parts[1] and "/" in parts[2]
        check(ok, row, "the question does not show both files' dates and sizes: %r" % q)
    for n in NAMES:
        got = open(os.path.join(d, n), "rb").read()
        expected = NEW[n] if n == "e.txt" or n[0] in replaced else EDITED[n]
        check(got == expected, row, "%s holds %r, expected %r" % (n, got, expected))
    if status is not None:
        check(tagged(out, "STATUS") == [status], row, "status %s, expected %r" % (tagged(out, "STATUS"), status))
        box = tagged(out, "BOX")
        check(len(box) == 1 and "展開が終わりました" in box[0], row, "final message %s" % box)
        check(tagged(out, "CHECK") == ["1"], row, "「展開後にフォルダーを開く」 is not checked at first")
    else:
        check(not tagged(out, "STATUS") and not tagged(out, "BOX"), row, "a message without the window: %s" % out)
        kept = [n for n in NAMES[:4] if n[0] not in replaced]
        told = [n for n in NAMES if "%s: 同じ名前のファイルがあったので、そのまま残しました" % n in "".join(tagged(out, "STDERR"))]
        check(told == kept, row, "the standard error names %s as kept, expected %s" % (told, kept))
    layouts = tagged(out, "LAYOUT")
    check(all(l.endswith(" ok") for l in layouts) and len(layouts) == (5 if "layout" in row else 0), row,
          "layout on the large screen: %s" % layouts)
    check(not [n for n in os.listdir(d) if n.endswith(".tmp")], row, "temporary files left: %s" % os.listdir(d))

# ---- a failure: the status line says so, with the file and the reason (not
# the file kept before it)
bad = os.path.join(root, "bad.exe")
big = os.path.join(root, "big")
write(os.path.join(big, "a.txt"), NEW["a.txt"])
write(os.path.join(big, "big.txt"), ("line %d of a text that compresses\n" * 4000 % tuple(range(4000))).encode())
rc, text = run(UNLHA, 'u -+ -a1 -gw2 "%s" "%s" "%s"' % (win(bad), win(os.path.join(big, "a.txt")),
                                                        win(os.path.join(big, "big.txt"))))
check(rc == 0, "damaged program", "made with %d: %s" % (rc, text))
data = bytearray(open(bad, "rb").read())
data[len(data) - 2000] ^= 0x55  # inside big.txt's compressed data: its check fails
open(bad, "wb").write(bytes(data))
d = destination("x-bad")
out = drive(["-c", "1", "-a", "n", "-d", win(d), win(bad)])
status = tagged(out, "STATUS")
check(len(status) == 1 and status[0].startswith("展開できませんでした: big.txt: ") and len(status[0]) > 25,
      "damaged program", "status %s" % status)
check(tagged(out, "EXIT") == ["6"] and "展開できなかった" in "".join(tagged(out, "BOX")), "damaged program",
      "exit %s, message %s" % (tagged(out, "EXIT"), tagged(out, "BOX")))
check(open(os.path.join(d, "a.txt"), "rb").read() == EDITED["a.txt"] and not os.path.exists(os.path.join(d, "big.txt")),
      "damaged program", "files %s" % sorted(os.listdir(d)))

# ---- 「展開後にフォルダーを開く」: off, then on; Wine's Explorer opens on the folder only for the second
off, on = os.path.join(root, "閉じたまま"), os.path.join(root, "開く先")
out = drive(["-c", "0", "-d", win(off), "-E", win(programs["LZH"])])
check(tagged(out, "EXIT") == ["0"] and not any("閉じたまま" in t for t in tagged(out, "EXPLORER")), "check box off",
      "exit %s, Explorer windows %s" % (tagged(out, "EXIT"), tagged(out, "EXPLORER")))
out = drive(["-c", "1", "-d", win(on), "-e", "開く先", win(programs["LZH"])])
titles = tagged(out, "EXPLORER")
check(tagged(out, "EXIT") == ["0"] and any("開く先" in t for t in titles), "check box on",
      "exit %s, Explorer windows %s" % (tagged(out, "EXIT"), titles))
check(not any("閉じたまま" in t for t in titles), "check box off", "Explorer opened on its folder: %s" % titles)
check(not any("x-bad" in t for t in titles), "damaged program", "Explorer opened after a failure: %s" % titles)

# ---- the layout at four DPI settings on a 1366x768 screen, in a copy of the prefix
prefix = os.path.join(root, "prefix")
subprocess.run(["cp", "-a", PREFIX, prefix], check=True)
env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
try:
    for dpi in (96, 120, 144, 192):
        row = "layout at %d DPI" % dpi
        subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(dpi), "/f"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=120)
        d = destination("dest-%d" % dpi)
        out = drive(["-l", "-a", "a", "-c", "0", "-d", win(d), win(programs["LZH"])], prefix=prefix,
                    desktop="sfxdpi%d" % dpi)
        layouts = tagged(out, "LAYOUT")
        check([l.split()[0] for l in layouts] == ["QuorbelSfxWindow", "QuorbelSfxQuestion", "QuorbelSfxWindow"], row,
              "windows seen: %s" % layouts)
        for l in layouts:
            check(l.endswith(" ok") and " dpi=%d " % dpi in l and " work=1366x" in l, row, l)
        check(tagged(out, "EXIT") == ["0"], row, "exit %s" % tagged(out, "EXIT"))
        print("%s: %s" % (row, "; ".join(layouts)))
finally:
    subprocess.run(["wineserver", "-k"], env=env, timeout=60)
    shutil.rmtree(prefix, ignore_errors=True)

finish()
