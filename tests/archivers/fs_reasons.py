"""A failed job says why: compressing (u) and extracting (x) through both
libraries into a read-only folder, a folder without write access, a full
volume, and over a file another program holds open; both self-extracting
programs (7z and LZH) into the full volume and over the held file. The
failure line keeps its old words first and then names the cause and what to
do, in Japanese (one row in English); the result codes are those of a failed
create or write.

Wine run by root passes every access check and keeps no read-only attribute
on folders, so fsfault.exe reroutes the library's file calls to fail as
Windows fails them there (ERROR_WRITE_PROTECT, ERROR_ACCESS_DENIED, and
access denied on replacing a file with the read-only attribute). The full
volume is a real 1 MB tmpfs when this process may mount one, else the same
seam with 1 MB left. The held file is held by a second Wine process that
opens it without sharing (Wine enforces share modes).

usage: fs_reasons.py BUILD"""
import os
import re
import subprocess

from archtest import BUILD, WINE_EXEC, check, finish, scratch, win, write

UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")
FSFAULT = os.path.join(BUILD, "bin", "fsfault.exe")
ERROR_WRITE_PROTECT, ERROR_ACCESS_DENIED = 19, 5
WRITE, OPEN = 4, 3  # result codes: an output cannot be created or written; an input cannot be opened

# a volume left mounted by a run that was stopped
left = os.path.join(BUILD, "tests", "archivers", "tmp-fsreasons", "volume")
if os.path.ismount(left):
    subprocess.run(["umount", left])
root = scratch("fsreasons")
src = os.path.join(root, "src")
write(os.path.join(src, "a.txt"), "abc\n" * 100)
noise = os.urandom(2 << 20)  # does not compress: 2 MB on any volume
write(os.path.join(src, "big.bin"), noise)


def run(library, command, rules=(), ui="ja"):
    """One command through fsfault.exe with the given rules; (result, output)."""
    cmdfile = os.path.join(root, "cmd.txt")
    with open(cmdfile, "wb") as f:
        f.write(command.encode("cp932"))
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"), QUORBEL_UI_LANGUAGE=ui)
    p = subprocess.run([WINE_EXEC, FSFAULT] + list(rules) + [library, "@" + win(cmdfile)], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=env, timeout=120)
    return p.returncode, p.stdout.decode("cp932", "replace").replace("\r", "")


def compress(library, archive, name="a.txt"):
    if library == UNLHA:
        return 'u -a1 -n "%s" "%s"' % (win(archive), win(os.path.join(src, name)))
    return 'u -t%s -hide "%s" "%s"' % (os.path.splitext(archive)[1][1:], win(archive), win(os.path.join(src, name)))


def extract(library, archive, dest):
    if library == UNLHA:
        return 'x -a1 -n "%s" "%s\\"' % (win(archive), win(dest))
    return 'x -hide -o"%s\\" "%s"' % (win(dest), win(archive))


# Sound archives to extract, made without any fault.
made = {}
for library, ext in ((UNLHA, "lzh"), (SEVENZIP, "zip"), (SEVENZIP, "7z")):
    for name in ("a.txt", "big.bin"):
        archive = os.path.join(root, "made", "%s.%s" % (name, ext))
        os.makedirs(os.path.dirname(archive), exist_ok=True)
        rc, out = run(library, compress(library, archive, name))
        check(rc == 0, "making %s" % archive, "result %d: %s" % (rc, out))
        made[(ext, name)] = archive
LIBS = ((UNLHA, "lzh"), (SEVENZIP, "zip"), (SEVENZIP, "7z"))
# The self-extracting programs of each file, 7z and LZH.
programs = {}
for library, ext, make in ((SEVENZIP, "7z", 'u -hide -sfx "%s" "%s"'), (UNLHA, "lzh", 'u -a1 -n -gw2 "%s" "%s"')):
    for name in ("a.txt", "big.bin"):
        exe = os.path.join(root, "made", "%s-%s.exe" % (name, ext))
        rc, out = run(library, make % (win(exe), win(os.path.join(src, name))))
        check(rc == 0, "making %s" % exe, "result %d: %s" % (rc, out))
        programs[(ext, name)] = exe


def program(exe, folder):
    """Runs a self-extracting program unattended into folder, replacing what
    is there (-y); (exit code, what it says on its error output)."""
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"), QUORBEL_UI_LANGUAGE="ja")
    p = subprocess.run([WINE_EXEC, exe, "-y", "-o" + win(folder)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, timeout=120)
    return p.returncode, p.stderr.decode("cp932", "replace").replace("\r", "")


def expect(row, rc, out, code, first, cause):
    """The result, and a line that starts with the old text and ends with the cause."""
    check(rc == code, row, "result %d, expected %d: %r" % (rc, code, out))
    pattern = re.compile(first + r".*: " + cause)
    check(any(pattern.search(line) for line in out.splitlines()), row,
          "no line matching %r in %r" % (pattern.pattern, out))


READ_ONLY = r"読み取り専用です。別の出力先を選んでください$"
DENIED = r"アクセスが拒否されました。書き込みできるフォルダーを出力先に選んでください$"
FULL = r"ディスクの空き容量が足りません"
IN_USE = r"ほかのプログラムが使用中です。そのファイルを開いているプログラムを閉じてから、もう一度実行してください$"
NO_TEMP = r"のフォルダーに一時ファイルを作れません"
# extraction: the line of the file names its reason
NO_FILE = {"lzh": r"a\.txt: ファイルを作れません", "zip": r"エラー  a\.txt: ファイルを作れません",
           "7z": r"エラー  a\.txt: ファイルを作れません"}

# ---- a read-only folder, a folder without write access
for case, code, cause in (("read-only folder", ERROR_WRITE_PROTECT, READ_ONLY),
                          ("folder without write access", ERROR_ACCESS_DENIED, DENIED)):
    for library, ext in LIBS:
        folder = os.path.join(root, case.replace(" ", "-"), ext)
        os.makedirs(folder)
        rule = "deny:%d:\\%s\\" % (code, os.path.basename(os.path.dirname(folder)))
        rc, out = run(library, compress(library, os.path.join(folder, "a." + ext)), [rule])
        expect("%s: u %s" % (case, ext), rc, out, WRITE, NO_TEMP, cause)
        check(os.listdir(folder) == [], "%s: u %s" % (case, ext), "left %r" % os.listdir(folder))
        rc, out = run(library, extract(library, made[(ext, "a.txt")], folder), [rule])
        expect("%s: x %s" % (case, ext), rc, out, WRITE, NO_FILE[ext], cause)

def fresh_archive(case, library, ext):
    """A folder of the case with a sound archive a.EXT of a.txt; (folder, archive, its bytes)."""
    folder = os.path.join(root, case, ext)
    os.makedirs(folder)
    archive = os.path.join(folder, "a." + ext)
    rc, out = run(library, compress(library, archive))
    check(rc == 0, "%s: making %s" % (case, archive), "result %d: %s" % (rc, out))
    return folder, archive, open(archive, "rb").read()


# An archive with the read-only attribute, updated: Windows refuses to
# replace it (access denied, which Wine run by root lets pass), and the
# attribute tells why.
for library, ext in LIBS:
    folder, archive, before = fresh_archive("read-only-archive", library, ext)
    os.chmod(archive, 0o444)  # Wine shows a file without write permission as read-only
    rule = "deny:%d:\\%s\\a.%s" % (ERROR_ACCESS_DENIED, ext, ext)  # replacing it, as Windows refuses
    rc, out = run(library, compress(library, archive, "big.bin"), [rule])
    expect("read-only archive: u %s" % ext, rc, out, WRITE, r"a\.%s に書き込めません" % ext, READ_ONLY)
    check(open(archive, "rb").read() == before, "read-only archive: u %s" % ext, "the archive changed")
    check(os.listdir(folder) == ["a." + ext], "read-only archive: u %s" % ext, "left %r" % os.listdir(folder))

# English for the English message language
folder = os.path.join(root, "english")
os.makedirs(folder)
rc, out = run(SEVENZIP, compress(SEVENZIP, os.path.join(folder, "a.zip")), ["deny:5:\\english\\"], ui="en")
DENIED_EN = r"access is denied; choose a folder that you may write to$"
expect("folder without write access: u zip, English", rc, out, WRITE,
       r"cannot create a temporary file in the folder of", DENIED_EN)
rc, out = run(SEVENZIP, extract(SEVENZIP, made[("zip", "a.txt")], folder), ["deny:5:\\english\\"], ui="en")
expect("folder without write access: x zip, English", rc, out, WRITE, r"Error  a\.txt: cannot create the file",
       DENIED_EN)

# ---- a full volume: 1 MB, and 2 MB that do not compress
volume = os.path.join(root, "volume")
os.makedirs(volume)
mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", volume], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL).returncode == 0 if os.geteuid() == 0 else False
print("full volume: %s" % ("a 1 MB tmpfs" if mounted else "the seam, 1 MB left"), flush=True)
rules = [] if mounted else ["full:%d:\\volume\\" % (1 << 20)]
try:
    for library, ext in LIBS:
        folder = os.path.join(volume, ext)
        os.makedirs(folder)
        rc, out = run(library, compress(library, os.path.join(folder, "big." + ext), "big.bin"), rules)
        expect("full volume: u %s" % ext, rc, out, WRITE, r"書庫に書き込めません", FULL + r"。空き容量を増やすか、")
        check(os.listdir(folder) == [], "full volume: u %s" % ext, "left %r" % os.listdir(folder))
        # the declared size does not fit: refused before anything is written, with what is still needed
        rc, out = run(library, extract(library, made[(ext, "big.bin")], folder), rules)
        expect("full volume: x %s" % ext, rc, out, WRITE, r"2097152 バイトの空きがありません",
               FULL + r" \(必要 1\.\d MB\)。空き容量を増やすか、別のドライブを選んでください$")
        check(os.listdir(folder) == [], "full volume: x %s" % ext, "left %r" % os.listdir(folder))
    # The self-extracting programs, which the seam does not reach: only on
    # the real volume.
    for ext in ("7z", "lzh") if mounted else ():
        folder = os.path.join(volume, "program-" + ext)
        rc, out = program(programs[(ext, "big.bin")], folder)
        expect("full volume: the %s program" % ext, rc, out, WRITE, r"2097152 バイトの空きがありません",
               FULL + r" \(必要 1\.\d MB\)。空き容量を増やすか、別のドライブを選んでください$")
        check(not os.path.exists(folder) or os.listdir(folder) == [], "full volume: the %s program" % ext,
              "left %r" % os.listdir(folder))
finally:
    if mounted:
        subprocess.run(["umount", volume])


# ---- a file another program holds open without sharing
def held(path, share, action):
    """Runs action() while a second Wine process holds path with the share mode."""
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"))
    holder = subprocess.Popen([WINE_EXEC, FSFAULT, "hold", str(share), win(path)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, env=env)
    try:
        line = holder.stdout.readline().decode("ascii", "replace").strip()
        return action() if check(line == "held", "holding %s" % path, "the holder said %r" % line) else (None, "")
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)


for library, ext in LIBS:
    folder, archive, before = fresh_archive("held", library, ext)
    # Updated while held without sharing: not even readable.
    rc, out = held(archive, 0, lambda: run(library, compress(library, archive, "big.bin")))
    expect("held, no sharing: u %s" % ext, rc, out, OPEN, r"a\.%s" % ext, IN_USE)
    # Held for reading only: the new archive is written but cannot take the old one's place.
    rc, out = held(archive, 1, lambda: run(library, compress(library, archive, "big.bin")))
    expect("held for reading: u %s" % ext, rc, out, WRITE, r"a\.%s に書き込めません" % ext, IN_USE)
    check(open(archive, "rb").read() == before, "held: u %s" % ext, "the archive changed")
    check(sorted(os.listdir(folder)) == ["a." + ext], "held: u %s" % ext, "left %r" % os.listdir(folder))
    # Extracted over a file that is held: the file cannot be replaced.
    dest = os.path.join(folder, "out")
    write(os.path.join(dest, "a.txt"), "mine\n")
    rc, out = held(os.path.join(dest, "a.txt"), 0, lambda: run(library, extract(library, made[(ext, "a.txt")], dest)))
    expect("held: x %s" % ext, rc, out, WRITE, r"a\.txt: ", IN_USE)
    check(open(os.path.join(dest, "a.txt")).read() == "mine\n", "held: x %s" % ext, "the held file changed")
    check(os.listdir(dest) == ["a.txt"], "held: x %s" % ext, "left %r" % os.listdir(dest))

# A self-extracting program told to replace a file that is held.
for ext in ("7z", "lzh"):
    dest = os.path.join(root, "held-program", ext)
    write(os.path.join(dest, "a.txt"), "mine\n")
    rc, out = held(os.path.join(dest, "a.txt"), 0, lambda: program(programs[(ext, "a.txt")], dest))
    expect("held: the %s program" % ext, rc, out, WRITE, r"a\.txt: ", IN_USE)
    check(open(os.path.join(dest, "a.txt")).read() == "mine\n", "held: the %s program" % ext, "the held file changed")
    check(os.listdir(dest) == ["a.txt"], "held: the %s program" % ext, "left %r" % os.listdir(dest))

finish()
