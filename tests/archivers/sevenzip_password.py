"""Encrypted archives in 7-zip32.dll: WinZip AES and the traditional ZIP
encryption, 7zAES with plain and encrypted headers. The right password (-p,
or typed into the library's dialog) extracts exactly; a wrong one extracts
nothing and says so; the dialog asks again after a wrong one; キャンセル ends
the command with 9 and leaves only whole files."""
import os
import struct
import zlib

from archtest import check, dialog_run, finish, scratch, seven_zip, tool, tree, win, write, zipcrypto_lucky

root = scratch("password")
src = os.path.join(root, "in")
files = {
    "a.txt": b"hello\n",
    "表示.txt": "表示\n".encode("utf-8"),
    "dir/能力.txt": b"".join(b"line %d\n" % i for i in range(30000)),
    "dir/rand.bin": os.urandom(1500000),  # past the 7z reader's first look at a folder
}
for name, data in files.items():
    write(os.path.join(src, name), data)
original = tree(src)
WRONG_TEXT = "パスワードが違います"


made = [
    ("7zz zip AES-256", "aes256.zip", ["7zz", "a", "-tzip", "-bd", "-pPASS", "-mem=AES256", "A", "."]),
    ("7zz zip AES-192", "aes192.zip", ["7zz", "a", "-tzip", "-bd", "-pPASS", "-mem=AES192", "A", "."]),
    ("7zz zip AES-128", "aes128.zip", ["7zz", "a", "-tzip", "-bd", "-pPASS", "-mem=AES128", "A", "."]),
    ("7zz zip ZipCrypto", "zc.zip", ["7zz", "a", "-tzip", "-bd", "-pPASS", "-mem=ZipCrypto", "A", "."]),
    ("zip -e", "trad.zip", ["zip", "-qr", "-e", "-P", "PASS", "A", "."]),
    ("zip -e streamed", "stream.zip", ["sh", "-c", "zip -q -r -e -P PASS - . | cat > A"]),
    ("7zz 7z", "p.7z", ["7zz", "a", "-t7z", "-bd", "-pPASS", "-mhe=off", "A", "."]),
    ("7zz 7z -mhe=on", "he.7z", ["7zz", "a", "-t7z", "-bd", "-pPASS", "-mhe=on", "A", "."]),
    ("7zz 7z non-solid", "ns.7z", ["7zz", "a", "-t7z", "-bd", "-pPASS", "-ms=off", "A", "."]),
]
archives = []
for row, name, cmd in made:
    path = os.path.join(root, name)
    cmd = [path if c == "A" else c.replace("> A", "> " + path) for c in cmd]
    rc, out = tool(cmd, cwd=src)
    if check(rc == 0, row, "making the archive failed:\n" + out):
        archives.append((row, path))


def out_dir(row, what):
    return os.path.join(root, "out-%s-%s" % (row.replace(" ", "_"), what))


def same_tree(row, dest):
    got = tree(dest)
    return check(got == original, row, "trees differ: missing %s, extra %s, different %s" % (
        sorted(set(original) - set(got)), sorted(set(got) - set(original)),
        sorted(k for k in set(got) & set(original) if got[k] != original[k])))


for row, path in archives:
    # -p: no dialog; the right password extracts exactly, and the test passes.
    dest = out_dir(row, "p")
    rc, out = seven_zip('x -hide -pPASS "%s" -o"%s\\" *' % (win(path), win(dest)))
    if check(rc == 0, row + " -p", "result %d:\n%s" % (rc, out)):
        same_tree(row + " -p", dest)
    check("PASS" not in out, row + " -p", "the password appears in the output:\n" + out)
    rc, out = seven_zip('t -hide -pPASS "%s"' % win(path))
    check(rc == 0, row + " t -p", "result %d:\n%s" % (rc, out))
    # A wrong -p: an error, and no folder or file at all.
    dest = out_dir(row, "wrong")
    rc, out = seven_zip('x -hide -pWRONG "%s" -o"%s\\" *' % (win(path), win(dest)))
    check(rc == 13 and "wrong password" in out and not os.path.exists(dest), row + " wrong -p",
          "result %d, exists %s:\n%s" % (rc, os.path.exists(dest), out))
    rc, out = seven_zip('t -hide -pWRONG "%s"' % win(path))
    check(rc == 13 and "wrong password" in out, row + " t wrong -p", "result %d:\n%s" % (rc, out))
    # The dialog: a wrong password first, then the right one.
    dest = out_dir(row, "dialog")
    rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(path), win(dest)), ["WRONG", "PASS"])
    if check(rc == 0, row + " dialog", "result %d:\n%s" % (rc, out)):
        same_tree(row + " dialog", dest)
    check(len(dialogs) == 2 and WRONG_TEXT not in dialogs[0] and WRONG_TEXT in dialogs[1]
          and os.path.basename(path) in dialogs[0], row + " dialog", "dialogs: %s" % dialogs)
    # キャンセル at once: result 9, nothing written.
    dest = out_dir(row, "cancel")
    rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(path), win(dest)), [])
    check(rc == 9 and len(dialogs) == 1 and not os.path.exists(dest), row + " cancel",
          "result %d, dialogs %s, exists %s:\n%s" % (rc, dialogs, os.path.exists(dest), out))

# Encrypted headers: the dialog comes before anything is listed.
he = os.path.join(root, "he.7z")
rc, out, dialogs = dialog_run('t "%s"' % win(he), [])
check(rc == 9 and len(dialogs) == 1 and "検査" not in out, "headers cancel", "result %d, %s:\n%s" % (
    rc, dialogs, out))

# One archive, two passwords, and a file without encryption in front: the
# first password serves the first encrypted file; when the second asks again
# and is cancelled, only whole files are left.
mixed = os.path.join(root, "mixed.zip")
for args in (["zip", "-q", mixed, "a.txt"], ["zip", "-q", "-P", "ONE", mixed, "表示.txt"],
             ["zip", "-q", "-P", "TWO", mixed, "dir/能力.txt"]):
    tool(args, cwd=src)
dest = out_dir("mixed", "cancel")
rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(mixed), win(dest)), ["ONE"], cancel=True)
got = tree(dest)
check(rc == 9 and len(dialogs) == 2 and WRONG_TEXT in dialogs[1], "mixed cancel",
      "result %d, dialogs %s:\n%s" % (rc, dialogs, out))
check({k: v for k, v in got.items() if v is not None} == {"a.txt": files["a.txt"], "表示.txt": files["表示.txt"]},
      "mixed cancel", "files left: %s" % sorted(got))
dest = out_dir("mixed", "both")
rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(mixed), win(dest)), ["ONE", "TWO"])
got = {k: v for k, v in tree(dest).items() if v is not None}
check(rc == 0 and len(dialogs) == 2 and got == {k: files[k] for k in ("a.txt", "表示.txt", "dir/能力.txt")},
      "mixed both", "result %d, dialogs %s, files %s:\n%s" % (rc, dialogs, sorted(got), out))

# Wrong passwords that pass the one-byte check of the traditional encryption
# (made for the archive at hand, so that every run takes these paths): an
# entry too big to decode before it is written (streamed, so the check byte
# is the time's), and an entry of another password than the first one.
big = os.path.join(root, "big.zip")
tool(["sh", "-c", "zip -q -P PASS - dir/rand.bin | cat > '%s'" % big], cwd=src)
lucky = zipcrypto_lucky(big, b"dir/rand.bin")
for row, what in [("lucky -p big x", "x"), ("lucky -p big t", "t"), ("lucky dialog big", "dialog")]:
    dest = out_dir(row, "x")
    if what == "x":
        rc, out = seven_zip('x -hide -p%s "%s" -o"%s\\" *' % (lucky, win(big), win(dest)))
        got = {k: v for k, v in tree(dest).items() if v is not None} if os.path.exists(dest) else {}
        check(rc == 13 and not got, row, "password %s: result %d, files %s:\n%s" % (lucky, rc, sorted(got), out))
    elif what == "t":
        rc, out = seven_zip('t -hide -p%s "%s"' % (lucky, win(big)))
        check(rc == 13, row, "password %s: result %d:\n%s" % (lucky, rc, out))
    else:
        rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(big), win(dest)), [lucky, "PASS"])
        got = {k: v for k, v in tree(dest).items() if v is not None}
        check(rc == 0 and len(dialogs) == 2 and got == {"dir/rand.bin": files["dir/rand.bin"]}, row,
              "password %s: result %d, dialogs %s, files %s:\n%s" % (lucky, rc, dialogs, sorted(got), out))
# Past the write pool's memory files (8 MiB) the entry goes to its file as it
# is decoded: the partial file is removed, and the dialog's second password
# writes it whole.
huge_src = os.path.join(root, "huge-in")
huge_data = os.urandom(9 << 20)
write(os.path.join(huge_src, "h.bin"), huge_data)
huge = os.path.join(root, "huge.zip")
tool(["zip", "-q", "-0", "-P", "PASS", huge, "h.bin"], cwd=huge_src)
lucky = zipcrypto_lucky(huge, b"h.bin")
row = "lucky -p huge x"
dest = out_dir(row, "x")
rc, out = seven_zip('x -hide -p%s "%s" -o"%s\\" *' % (lucky, win(huge), win(dest)))
left = sorted(os.listdir(dest)) if os.path.exists(dest) else []
check(rc == 13 and not left, row, "password %s: result %d, left %s:\n%s" % (lucky, rc, left, out))
row = "lucky dialog huge"
dest = out_dir(row, "x")
rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(huge), win(dest)), [lucky, "PASS"])
check(rc == 0 and len(dialogs) == 2 and tree(dest) == {"h.bin": huge_data}, row,
      "password %s: result %d, dialogs %s, files %s:\n%s" % (lucky, rc, dialogs, sorted(tree(dest)), out))
# 能力.txt (TWO) first, then 表示.txt under a password that passes 能力.txt's check.
two = os.path.join(root, "lucky-two.zip")
tool(["zip", "-q", "-P", "TWO", two, "dir/能力.txt"], cwd=src)
first = zipcrypto_lucky(two, "dir/能力.txt".encode("utf-8"), "P")
tool(["zip", "-q", "-P", first, two, "表示.txt"], cwd=src)
row = "lucky other entry"
dest = out_dir(row, "dialog")
rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(two), win(dest)), [first, "TWO", first])
got = {k: v for k, v in tree(dest).items() if v is not None}
check(rc == 0 and len(dialogs) == 3 and got == {k: files[k] for k in ("表示.txt", "dir/能力.txt")}, row,
      "password %s: result %d, dialogs %s, files %s:\n%s" % (first, rc, dialogs, sorted(got), out))
for row, cmd in [("lucky other entry -p x", "x"), ("lucky other entry -p t", "t")]:
    dest = out_dir(row, "p")
    rc, out = seven_zip('%s -hide -p%s "%s"%s' % (cmd, first, win(two), ' -o"%s\\" *' % win(dest) if cmd == "x" else ""))
    got = {k: v for k, v in tree(dest).items() if v is not None} if os.path.exists(dest) else {}
    check(rc == 13 and "dir/能力.txt" not in got, row, "password %s: result %d, files %s:\n%s" % (
        first, rc, sorted(got), out))

# A damaged encrypted entry (its check byte still right): the dialog asks
# again, and the same password typed again is taken for damage; the sound
# entry is extracted.
damaged = os.path.join(root, "damaged.zip")
tool(["zip", "-q", "-0", "-P", "PASS", damaged, "a.txt", "表示.txt"], cwd=src)
data = bytearray(open(damaged, "rb").read())
n, m = struct.unpack_from("<HH", data, 26)
data[30 + n + m + 12] ^= 0x55  # a.txt's first byte of data
open(damaged, "wb").write(data)
row = "damaged entry dialog"
dest = out_dir(row, "x")
rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(damaged), win(dest)), ["PASS", "PASS"])
got = {k: v for k, v in tree(dest).items() if v is not None}
check(rc == 6 and len(dialogs) == 2 and got == {"表示.txt": files["表示.txt"]}, row,
      "result %d, dialogs %s, files %s:\n%s" % (rc, dialogs, sorted(got), out))

# A Japanese password typed into the dialog (its CP932 bytes go in as
# characters): 7zAES takes it as 7zz does. (7zz takes only ASCII passwords
# for ZIP.)
path = os.path.join(root, "jp.7z")
row = "japanese password"
rc, out = tool(["7zz", "a", "-t7z", "-bd", "-p秘密の鍵", path, "."], cwd=src)
if check(rc == 0, row, "making the archive failed:\n" + out):
    dest = out_dir(row, "dialog")
    rc, out, dialogs = dialog_run('x "%s" -o"%s\\" *' % (win(path), win(dest)), ["秘密", "秘密の鍵"])
    if check(rc == 0 and len(dialogs) == 2 and WRONG_TEXT in dialogs[1], row, "result %d, dialogs %s:\n%s" % (
            rc, dialogs, out)):
        same_tree(row, dest)

# The password switch quoted whole, its dash inside the quotes: it is the
# password, never the archive's name, and it appears nowhere in the output.
path = os.path.join(root, "blank.7z")
rc, out = tool(["7zz", "a", "-t7z", "-bd", "-psecret pw", "-mhe=on", path, "."], cwd=src)
if check(rc == 0, "quoted password", "making the archive failed:\n" + out):
    for row, switch in [("quoted password", '"-psecret pw"'), ("quoted password upper", '"-Psecret pw"')]:
        dest = out_dir(row, "p")
        rc, out = seven_zip('x -hide %s "%s" -o"%s\\" *' % (switch, win(path), win(dest)))
        if check(rc == 0, row, "result %d:\n%s" % (rc, out)):
            same_tree(row, dest)
        check("secret" not in out, row, "the password appears in the output:\n" + out)
    rc, out = seven_zip('t -hide "-pwrong pw" "%s"' % win(path))
    check(rc == 13 and "wrong" not in out.replace("wrong password", ""), "quoted wrong password",
          "result %d:\n%s" % (rc, out))

# Archives without encryption ignore a password they do not need.
for row, name, cmd in [("ours zip", "ours.zip", "u -tzip -r"), ("ours 7z", "ours.7z", "u -t7z -r")]:
    path = os.path.join(root, name)
    rc, out = seven_zip('%s "%s" "%s\\*"' % (cmd, win(path), win(src)))
    dest = out_dir(row, "p")
    rc, out = seven_zip('x -hide -pPASS "%s" -o"%s\\" *' % (win(path), win(dest)))
    if check(rc == 0, row, "result %d:\n%s" % (rc, out)):
        same_tree(row, dest)


def local_aes_zip(data_size):
    """A one-entry ZIP with WinZip AES-256 (method 99, extra 0x9901) whose
    data holds data_size bytes, however few the salt and codes need."""
    name = b"x.txt"
    extra = struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 3, 0)
    data = bytes(data_size)
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 51, 1, 99, 0, 0x5000, 0, len(data), 4, len(name),
                        len(extra)) + name + extra
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 63, 51, 1, 99, 0, 0x5000, 0, len(data), 4,
                          len(name), len(extra), 0, 0, 0, 0, 0) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(central), len(local) + len(data), 0)
    return local + data + central + end


# AES data shorter than its salt, verifier and code is refused as damage.
short = os.path.join(root, "short-aes.zip")
with open(short, "wb") as f:
    f.write(local_aes_zip(12))
rc, out = seven_zip('t -hide -pPASS "%s"' % win(short))
check(rc == 6 and "shorter than its encryption header" in out, "short AES data", "result %d:\n%s" % (rc, out))


def patched_7zaes_props(path, dst):
    """A 7z with a plain header whose 7zAES properties claim a longer salt
    than they hold; the CRCs are made to match again."""
    data = bytearray(open(path, "rb").read())
    off, size = struct.unpack_from("<QQ", data, 12)
    at = data.find(b"\x06\xf1\x07\x01", 32 + off)
    assert at > 0
    data[at + 6] |= 0xF0  # byte 1 of the properties: fifteen more salt bytes
    header = bytes(data[32 + off:32 + off + size])
    struct.pack_into("<I", data, 28, zlib.crc32(header))
    struct.pack_into("<I", data, 8, zlib.crc32(bytes(data[12:32])))
    open(dst, "wb").write(data)


plain = os.path.join(root, "plainhead.7z")
tool(["7zz", "a", "-t7z", "-bd", "-pPASS", "-mhc=off", "-mhe=off", plain, "a.txt"], cwd=src)
bad = os.path.join(root, "badprops.7z")
patched_7zaes_props(plain, bad)
rc, out = seven_zip('t -hide -pPASS "%s"' % win(bad))
check(rc == 6 and "shorter than they say" in out, "short 7zAES properties", "result %d:\n%s" % (rc, out))
finish()
