"""Self-extracting programs of UNLHA32.DLL and 7-zip32.dll, under Wine.

The four commands that make or take apart such programs (u ... -gw2, s, j,
u -sfx): every program made extracts, unattended (-o<folder>), to exactly the
input files; 7zz tests the 7z ones; j gives back an archive that jlha tests and
whose entries are the original's. The test commands take our programs and
refuse an ordinary one; damaged programs end with a message and a nonzero
code; updating a program keeps it one; a failed update leaves it as it was;
the stub is small, imports only kernel32 and msvcrt, and loads no library
planted beside it.

usage: sfx_commands.py BUILD"""
import os
import shutil
import subprocess
import time

from archtest import BUILD, WINE_EXEC, check, finish, run, scratch, tool, tree, win, write

UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")
STUB = os.path.join(BUILD, "archivers", "sfx", "sfxstub.exe")
PLANT = os.path.join(BUILD, "archivers", "sfx", "plant")
PREFIX = os.path.join(BUILD, "wineprefix")

# Result values of common/results.h that the stub returns.
NOT_ARCHIVE, DAMAGED = 5, 6


def wine(args, overrides=None, timeout=120):
    """Runs a Windows program; returns (exit code, stderr as text)."""
    env = dict(os.environ, WINEPREFIX=PREFIX)
    cmd = [WINE_EXEC] + args
    if overrides:
        # wine-exec fixes the overrides; these runs need their own
        env.update(WINEDEBUG="-all", WINEDLLOVERRIDES=overrides, LC_ALL="ja_JP.UTF-8")
        cmd = ["wine"] + args
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=timeout)
    return p.returncode, p.stderr.decode("cp932", "replace")


def extract(program, folder):
    """Runs a program unattended into folder; returns (exit code, message)."""
    shutil.rmtree(folder, ignore_errors=True)
    return wine([program, "-o" + win(folder)])


def lha_names(archive):
    """The entry names and sizes that jlha lists, in order."""
    rc, out = tool(["jlha", "l", archive])
    rows = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 6 and parts[0].startswith("["):
            rows.append((parts[-1], parts[1]))
    return rc, rows


root = scratch("sfx")
src = os.path.join(root, "in")
write(os.path.join(src, "f.txt"), "file beside the folder\n")
write(os.path.join(src, "dir", "表示.txt"), "表示\n".encode("cp932"))
write(os.path.join(src, "dir", "ソフト", "能力.txt"), ("能力 %d\n" * 3000 % tuple(range(3000))).encode("cp932"))
write(os.path.join(src, "dir", "rand.bin"), os.urandom(70000))
write(os.path.join(src, "dir", "empty.txt"), b"")
out = os.path.join(root, "out")
os.makedirs(out)
W = lambda *p: win(os.path.join(*p))

# What the wildcard entry C:\in\dir\* gives: the tree below dir, names relative to dir.
below_dir = tree(os.path.join(src, "dir"))
flat = dict(below_dir, **{"f.txt": open(os.path.join(src, "f.txt"), "rb").read()})
whole = {"f.txt": flat["f.txt"], "dir": None}
whole.update({os.path.join("dir", k): v for k, v in below_dir.items()})

# ---- the stub itself
size = os.path.getsize(STUB)
# 320 KiB until the program asked before replacing a file, laid its windows out
# for the screen's DPI and offered to open the folder (323.5 KiB with those);
# 328 KiB until it read LZH's UTF-16 names and composed the names of archives
# made on a Mac (328.5 KiB with those); 331 KiB once it named the causes of
# failed file calls (read-only, access denied, disk full, path too long, in use).
check(size < 336 * 1024, "stub size", "%d bytes, not under 336 KiB" % size)
rc, dump = tool(["i686-w64-mingw32-objdump", "-p", STUB])
imports = sorted(l.split(":", 1)[1].strip().lower() for l in dump.splitlines() if "DLL Name:" in l)
check(imports == ["kernel32.dll", "msvcrt.dll"], "stub imports", "%s" % imports)

# ---- programs made by compression, one row per command
rows = [
    ("u -gw2 -r1", UNLHA, 'u -+ -a1 -r1 -gw2 "%s" "%s" "%s"' % (W(out, "a.exe"), W(src, "f.txt"), W(src, "dir", "*")),
     "a.exe", "lzh", flat),
    ("u -gw2 -d1 -jm3", UNLHA, 'u -+ -d1 -jm3 -gw2 "%s" "%s\\" "f.txt" "%s\\" "dir"' % (W(out, "d.exe"), W(src), W(src)),
     "d.exe", "lzh", whole),
    ("u -sfx -r0", SEVENZIP, 'u -sfx -r0 "%s" "%s" "%s"' % (W(out, "s.exe"), W(src, "f.txt"), W(src, "dir", "*")),
     "s.exe", "7z", flat),
    ("u -sfx -r -mx=7", SEVENZIP, 'u -sfx -r -mx=7 "%s" "%s" "%s"' % (W(out, "r.exe"), W(src, "f.txt"), W(src, "dir")),
     "r.exe", "7z", whole),
]
for name, lib, command, exe, kind, expected in rows:
    rc, text = run(lib, command)
    program = os.path.join(out, exe)
    if not check(rc == 0 and os.path.exists(program), name, "result %d, output %r" % (rc, text)):
        continue
    with open(program, "rb") as f:
        check(f.read(size) == open(STUB, "rb").read(), name, "the program does not start with the stub")
    x = os.path.join(root, "x-" + exe)
    erc, msg = extract(program, x)
    check(erc == 0, name, "the program ended with %d: %s" % (erc, msg))
    got = tree(x)
    check(got == expected, name, "extracted %s, expected %s" % (sorted(got), sorted(expected)))
    if kind == "7z":
        trc, tout = tool(["7zz", "t", program])
        check(trc == 0 and "Everything is Ok" in tout, name, "7zz t: %s" % tout[-300:])
        rc, text = run(SEVENZIP, 't -hide "%s"' % win(program))
        check(rc == 0, name, "t -hide gave %d: %s" % (rc, text))
    else:
        rc, text = run(UNLHA, 't -n -gm "%s"' % win(program))
        check(rc == 0, name, "t -n -gm gave %d: %s" % (rc, text))
    check(not [n for n in os.listdir(out) if n.endswith(".tmp")], name, "temporary files left: %s" % os.listdir(out))

# ---- s then j: the same archive back, byte for byte
lzh = os.path.join(root, "p.lzh")
rc, text = run(UNLHA, 'u -+ -a1 -r1 "%s" "%s" "%s"' % (win(lzh), W(src, "f.txt"), W(src, "dir", "*")))
check(rc == 0, "p.lzh", "made with %d: %s" % (rc, text))
conv = os.path.join(root, "conv")
rc, text = run(UNLHA, 's -gw1 -a1 "%s" "%s\\" -gr"p.exe"' % (win(lzh), win(conv)))
program = os.path.join(conv, "p.exe")
if check(rc == 0 and os.path.exists(program), "s", "result %d: %s" % (rc, text)):
    erc, msg = extract(program, os.path.join(root, "x-s"))
    check(erc == 0 and tree(os.path.join(root, "x-s")) == flat, "s", "extraction %d %s" % (erc, msg))
    rc, text = run(UNLHA, 't -n -gm "%s"' % win(program))
    check(rc == 0, "s", "t -n -gm gave %d: %s" % (rc, text))
    back = os.path.join(root, "back.lzh")
    rc, text = run(UNLHA, 'j "%s" "%s"' % (win(back), win(program)))
    if check(rc == 0 and os.path.exists(back), "s then j", "result %d: %s" % (rc, text)):
        trc, tout = tool(["jlha", "t", back])
        check(trc == 0 and "Tested" in tout, "s then j", "jlha t: %s" % tout)
        check(lha_names(back) == lha_names(lzh) and lha_names(back)[1], "s then j",
              "entries %s, expected %s" % (lha_names(back), lha_names(lzh)))
        check(open(back, "rb").read() == open(lzh, "rb").read(), "s then j", "not the same archive")

# ---- j on a program made by u -gw2: jlha takes the archive, its entries are the inputs
back = os.path.join(root, "from-a.lzh")
rc, text = run(UNLHA, 'j "%s" "%s"' % (win(back), W(out, "a.exe")))
if check(rc == 0 and os.path.exists(back), "j", "result %d: %s" % (rc, text)):
    trc, tout = tool(["jlha", "t", back])
    check(trc == 0 and "Tested" in tout, "j", "jlha t: %s" % tout)
    lx = os.path.join(root, "lha-x")
    os.makedirs(lx)
    trc, tout = tool(["jlha", "xq", os.path.abspath(back)], cwd=lx)
    # jlha writes a stored CP932 name on Linux with each byte as Latin-1
    got = {k: v for k, v in tree(lx).items() if v is not None}
    want = {k.encode("cp932").decode("latin-1"): v for k, v in flat.items() if v is not None}
    check(got == want, "j", "jlha x gave %s, expected %s" % (sorted(got), sorted(want)))

# ---- refusals: an ordinary program, the wrong kind, a name that is a path
ordinary = os.path.join(BUILD, "bin", "arccmd.exe")
cases = [
    ("t -n -gm on an ordinary program", UNLHA, 't -n -gm "%s"' % win(ordinary), None),
    ("t -hide on an ordinary program", SEVENZIP, 't -hide "%s"' % win(ordinary), None),
    ("t -n -gm on a 7z program", UNLHA, 't -n -gm "%s"' % W(out, "s.exe"), None),
    ("j on an ordinary program", UNLHA, 'j "%s" "%s"' % (W(root, "no1.lzh"), win(ordinary)), "no1.lzh"),
    ("j on a 7z program", UNLHA, 'j "%s" "%s"' % (W(root, "no2.lzh"), W(out, "s.exe")), "no2.lzh"),
    ("s of a non-LZH file", UNLHA, 's -gw1 -a1 "%s" "%s\\" -gr"no3.exe"' % (W(src, "f.txt"), win(root)), "no3.exe"),
    ("s with a path as name", UNLHA, 's -gw1 -a1 "%s" "%s\\" -gr"..\\no4.exe"' % (win(lzh), win(conv)), "no4.exe"),
]
for name, lib, command, made in cases:
    rc, text = run(lib, command)
    check(rc != 0, name, "result 0: %s" % text)
    if made:
        check(not os.path.exists(os.path.join(root, made)), name, "%s was made" % made)

# ---- damaged programs: a message and a nonzero code, no crash
a_exe = open(os.path.join(out, "a.exe"), "rb").read()
s_exe = open(os.path.join(out, "s.exe"), "rb").read()
flipped = bytearray(s_exe)
flipped[size + (len(s_exe) - size) // 2] ^= 0x55
damaged = [
    ("bare stub", open(STUB, "rb").read(), (NOT_ARCHIVE,)),
    ("LZH cut short", a_exe[:size + (len(a_exe) - size) // 2], (DAMAGED,)),
    ("7z cut short", s_exe[:size + 200], (NOT_ARCHIVE, DAMAGED)),
    ("7z byte flipped", bytes(flipped), (DAMAGED,)),
]
for name, data, codes in damaged:
    p = os.path.join(root, "bad.exe")
    with open(p, "wb") as f:
        f.write(data)
    x = os.path.join(root, "x-bad")
    erc, msg = extract(p, x)
    check(erc in codes, name, "exit %d, expected one of %s; %s" % (erc, codes, msg))
    check("書庫" in msg or "展開できなかった" in msg, name, "no message: %r" % msg)
    if os.path.isdir(x):
        left = [k for k, v in tree(x).items() if v is not None and v != flat.get(k)]
        check(not left, name, "damaged files left: %s" % left)

# ---- updating a program keeps it one; a failed update leaves it as it was
write(os.path.join(root, "in2", "new.txt"), "added later\n")
rc, text = run(UNLHA, 'u -+ -a1 "%s" "%s"' % (W(out, "a.exe"), W(root, "in2", "new.txt")))
check(rc == 0, "update of a program", "result %d: %s" % (rc, text))
erc, msg = extract(os.path.join(out, "a.exe"), os.path.join(root, "x-upd"))
check(erc == 0 and tree(os.path.join(root, "x-upd")) == dict(flat, **{"new.txt": b"added later\n"}),
      "update of a program", "exit %d, got %s" % (erc, sorted(tree(os.path.join(root, "x-upd")))))
before = open(os.path.join(out, "s.exe"), "rb").read()
rc, text = run(SEVENZIP, 'u -sfx "%s" "%s"' % (W(out, "s.exe"), W(root, "in2", "missing.txt")))
check(rc != 0 and open(os.path.join(out, "s.exe"), "rb").read() == before, "failed update",
      "result %d, program changed: %s" % (rc, text))
check(not [n for n in os.listdir(out) if n.endswith(".tmp")], "failed update", "temporary files left")

# ---- planted libraries beside the program
plant = os.path.join(root, "plant")
os.makedirs(plant)
for n in ("version.dll", "uxtheme.dll", "sfx_plant_probe.exe"):
    shutil.copy(os.path.join(PLANT, n), plant)
shutil.copy(os.path.join(out, "d.exe"), plant)
native_first = "version,uxtheme=n,b;mscoree,mshtml="
markers = lambda: sorted(n for n in os.listdir(plant) if n.endswith(".loaded"))
wine([os.path.join(plant, "sfx_plant_probe.exe")], overrides=native_first)
check(markers() == ["uxtheme.dll.loaded", "version.dll.loaded"], "planted libraries (control)",
      "a program without protection loaded %s" % markers())
for m in markers():
    os.unlink(os.path.join(plant, m))
erc, msg = wine([os.path.join(plant, "d.exe"), "-o" + W(plant, "x")], overrides=native_first)
check(erc == 0 and markers() == [], "planted libraries (unattended)", "exit %d, loaded %s" % (erc, markers()))
if os.environ.get("DISPLAY"):
    # the window: started, given time to come up, then ended
    env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", WINEDLLOVERRIDES=native_first, LC_ALL="ja_JP.UTF-8")
    p = subprocess.Popen(["wine", os.path.join(plant, "d.exe")], env=env)
    time.sleep(4)
    subprocess.run(["wine", "taskkill", "/f", "/im", "d.exe"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    try:
        p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
    check(markers() == [], "planted libraries (window)", "loaded %s" % markers())
else:
    print("no display: the window run of the planted-library check is left out")

finish()
