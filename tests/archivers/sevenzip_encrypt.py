"""Encrypted archives written by 7-zip32.dll: WinZip AES of each key size and
the traditional encryption in ZIP, 7zAES in 7z with and without encrypted
names. Each opens in its peers (7zz, and Info-ZIP unzip for ZipCrypto) with
the password and fails there with a wrong one; salts are fresh for every
archive; an update of an encrypted archive asks for the password, checks it
and encrypts the new files the same way, and キャンセル or a wrong password
leave the archive byte for byte as it was."""
import os
import shutil
import struct
import subprocess

from archtest import check, dialog_run, finish, scratch, seven_zip, tree, win, write, zipcrypto_lucky

root = scratch("encrypt")
src = os.path.join(root, "in")
files = {
    "a.txt": b"hello\n",
    "表示.txt": "表示\n".encode("utf-8"),
    "dir/lines.txt": b"".join(b"line %d\n" % i for i in range(20000)),
    "dir/rand.bin": os.urandom(200000),
    "empty.txt": b"",
}
for name, data in files.items():
    write(os.path.join(src, name), data)
original = tree(src)
extra_file = os.path.join(root, "new.txt")
write(extra_file, b"added later\n")
UTF8_ENV = dict(os.environ, LC_ALL="C.UTF-8")


def peer(args, cwd=None):
    """A Linux peer with a UTF-8 locale and no terminal to ask on."""
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=cwd,
                       env=UTF8_ENV, timeout=300)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def slt(path, password):
    """7zz l -slt with a password: the entries as dicts (rc, entries)."""
    rc, out = peer(["7zz", "l", "-slt", "-sccUTF-8", "-p" + password, path])
    entries, cur, started = [], None, False
    for line in out.splitlines():
        if line.startswith("----------"):
            started = True
            continue
        if started and line.startswith("Path = "):
            cur = {}
            entries.append(cur)
        if started and cur is not None and " = " in line:
            k, v = line.split(" = ", 1)
            cur[k] = v
    return rc, entries


def is_folder(e):
    return e.get("Folder") == "+" or e.get("Attributes", "").startswith("D")


def run_dialogs(command, answers, cancel=False):
    """(result, output, number of password dialogs), English output."""
    rc, out, dialogs = dialog_run(command, answers, cancel, ui="en")
    return rc, out, len(dialogs)


def make(name, switches, password="PASS"):
    path = os.path.join(root, name)
    if os.path.exists(path):
        os.unlink(path)
    rc, out = seven_zip('u -hide -r %s "-p%s" "%s" "%s\\*"' % (switches, password, win(path), win(src)))
    return path, rc, out


def zip_headers(path):
    """The first 18 bytes of each file entry's data in a ZIP, in central
    directory order: the salt and verifier of WinZip AES, the 12-byte header
    of the traditional encryption."""
    data = open(path, "rb").read()
    end = data.rfind(b"PK\x05\x06")
    p = struct.unpack_from("<I", data, end + 16)[0]
    out = []
    while data[p:p + 4] == b"PK\x01\x02":
        cn, cm, ck = struct.unpack_from("<HHH", data, p + 28)
        local = struct.unpack_from("<I", data, p + 42)[0]
        name = data[p + 46:p + 46 + cn]
        n, m = struct.unpack_from("<HH", data, local + 26)
        if not name.endswith(b"/"):
            out.append(data[local + 30 + n + m:local + 30 + n + m + 18])
        p += 46 + cn + cm + ck
    return out


def sevenz_aes_props(path):
    """The 7zAES properties of a 7z whose encoded header is plain (what -mhe
    leaves readable): every occurrence after the last packed stream."""
    data = open(path, "rb").read()
    off, size = struct.unpack_from("<QQ", data, 12)
    h = data[32 + off:32 + off + size]
    at = h.find(b"\x06\xf1\x07\x01")
    return h[at + 5:at + 5 + h[at + 4]] if at >= 0 else b""


# ---- method x key size x format: peers open them, a wrong password fails
rows = [
    ("zip AES-256 default", "a256.zip", "", "AES-256", True),
    ("zip AES-256", "b256.zip", "-mem=AES256", "AES-256", True),
    ("zip AES-192", "a192.zip", "-mem=AES192", "AES-192", True),
    ("zip AES-128", "a128.zip", "-mem=aes128", "AES-128", True),
    ("zip ZipCrypto", "zc.zip", "-mem=ZipCrypto", "ZipCrypto", True),
    ("7z", "p.7z", "", "7zAES", False),
    ("7z -mhe=on", "he.7z", "-mhe=on", "7zAES", False),
]
made = {}
for row, name, switches, method, is_zip in rows:
    path, rc, out = make(name, switches)
    if not check(rc == 0, row, "making it failed, result %d:\n%s" % (rc, out)):
        continue
    made[row] = path
    check("PASS" not in out, row, "the password appears in the output:\n" + out)
    rc, out = peer(["7zz", "t", "-pPASS", path])
    check(rc == 0 and "Everything is Ok" in out, row + " 7zz", "7zz t -p failed:\n" + out)
    rc, out = peer(["7zz", "t", "-pWRONG", path])
    check(rc != 0, row + " 7zz wrong", "7zz t with a wrong password passed:\n" + out)
    rc, entries = slt(path, "PASS")
    filesIn = [e for e in entries if not is_folder(e)]
    bad = [e.get("Path") for e in filesIn if e.get("Encrypted") != "+" or method not in e.get("Method", "")]
    check(rc == 0 and len(filesIn) == 5 and not bad, row + " listing",
          "entries not encrypted with %s: %s (of %d)" % (method, bad, len(filesIn)))
    if name == "zc.zip":
        rc, out = peer(["unzip", "-t", "-P", "PASS", path])
        check(rc == 0 and "No errors" in out, row + " unzip", "unzip -t -P failed:\n" + out)
        rc, out = peer(["unzip", "-t", "-P", "WRONG", path])
        check(rc != 0, row + " unzip wrong", "unzip with a wrong password passed:\n" + out)
    # Our own reader: the same tree back.
    dest = os.path.join(root, "out-" + name)
    rc, out = seven_zip('x -hide -pPASS "%s" -o"%s\\" *' % (win(path), win(dest)))
    check(rc == 0 and tree(dest) == original, row + " x", "result %d, tree differs:\n%s" % (rc, out))

# Encrypted names: 7zz cannot list them without the password, nor with a
# wrong one; the plain 7z still shows its names.
he = made.get("7z -mhe=on")
if he:
    rc, out = peer(["7zz", "l", he])
    check(rc != 0 and "a.txt" not in out, "mhe names", "7zz l without a password listed:\n" + out)
    rc, out = peer(["7zz", "l", "-pWRONG", he])
    check(rc != 0 and "a.txt" not in out, "mhe names wrong", "7zz l with a wrong password listed:\n" + out)
    check(b"a\x00.\x00t\x00x\x00t" not in open(he, "rb").read(), "mhe names", "a name is in the file as it is")
if made.get("7z"):
    rc, out = peer(["7zz", "l", made["7z"]])
    check(rc == 0 and "a.txt" in out, "7z names", "7zz l of the plain-header 7z failed:\n" + out)

# ---- fresh salts: two archives of the same files and password differ
for row, name, switches in [("salt zip AES", "s1.zip", ""), ("salt ZipCrypto", "s2.zip", "-mem=ZipCrypto"),
                            ("salt 7z", "s3.7z", "-mhe=on")]:
    one, rc1, _ = make("1-" + name, switches)
    two, rc2, _ = make("2-" + name, switches)
    if not check(rc1 == 0 and rc2 == 0, row, "making them failed"):
        continue
    if name.endswith(".zip"):
        h1, h2 = zip_headers(one), zip_headers(two)
        check(len(h1) == 5 and len(h1) == len(h2) and all(a != b for a, b in zip(h1, h2)), row,
              "encryption headers repeat between archives")
        # and within one archive, each AES entry has its own salt
        salts = [h[:16] for h in h1]
        check(len(set(salts)) == len(salts), row, "encryption headers repeat inside one archive")
    else:
        p1, p2 = sevenz_aes_props(one), sevenz_aes_props(two)
        check(len(p1) == 34 and p1[0] & 0x3F == 19 and p1[2:] != p2[2:], row,
              "7zAES properties %s / %s" % (p1.hex(), p2.hex()))

# ---- Japanese passwords: 7z (UTF-16LE) and AES ZIP (UTF-8) agree with 7zz
# both ways; ZipCrypto takes the CP932 bytes, as Windows does.
JP = "秘密の鍵"
for row, name, switches in [("japanese 7z", "jp.7z", "-mhe=on"), ("japanese AES", "jp.zip", "")]:
    path, rc, out = make(name, switches, JP)
    if check(rc == 0, row, "making it failed:\n" + out):
        rc, out = peer(["7zz", "t", "-p" + JP, path])
        check(rc == 0, row + " 7zz", "7zz t failed:\n" + out)
        rc, out = peer(["7zz", "t", "-p秘密", path])
        check(rc != 0, row + " 7zz wrong", "7zz t with a wrong password passed:\n" + out)
    if name.endswith(".zip"):
        continue  # 7zz writes no ZIP with a password that is not ASCII
    theirs = os.path.join(root, "7zz-" + name)
    rc, out = peer(["7zz", "a", "-bd", "-t7z", "-mhe=on", "-p" + JP, theirs, "."], cwd=src)
    if check(rc == 0, row + " from 7zz", "7zz a failed:\n" + out):
        dest = os.path.join(root, "out-7zz-" + name)
        rc, out = seven_zip('x -hide "-p%s" "%s" -o"%s\\" *' % (JP, win(theirs), win(dest)))
        check(rc == 0 and tree(dest) == original, row + " from 7zz", "result %d:\n%s" % (rc, out))
path, rc, out = make("jp-zc.zip", "-mem=ZipCrypto", JP)
if check(rc == 0, "japanese ZipCrypto", "making it failed:\n" + out):
    rc, out = peer(["unzip", "-t", "-P", JP.encode("cp932"), path])
    check(rc == 0 and "No errors" in out, "japanese ZipCrypto unzip", "unzip -P (CP932 bytes) failed:\n" + out)
    dest = os.path.join(root, "out-jp-zc")
    rc, out = seven_zip('x -hide "-p%s" "%s" -o"%s\\" *' % (JP, win(path), win(dest)))
    check(rc == 0 and tree(dest) == original, "japanese ZipCrypto x", "result %d:\n%s" % (rc, out))
# and Info-ZIP's zip given the CP932 bytes makes one our reader opens
theirs = os.path.join(root, "zip-jp.zip")
rc, out = peer(["zip", "-q", "-r", "-P", JP.encode("cp932"), theirs, "."], cwd=src)
if check(rc == 0, "japanese ZipCrypto from zip", "zip -P failed:\n" + out):
    dest = os.path.join(root, "out-zip-jp")
    rc, out = seven_zip('x -hide "-p%s" "%s" -o"%s\\" *' % (JP, win(theirs), win(dest)))
    check(rc == 0 and tree(dest) == original, "japanese ZipCrypto from zip", "result %d:\n%s" % (rc, out))

# ---- no password for a self-extracting program
sfx = os.path.join(root, "p.exe")
rc, out = seven_zip('u -hide -sfx -pPASS "%s" "%s\\a.txt"' % (win(sfx), win(src)))
check(rc == 7 and "self-extracting" in out and "PASS" not in out and not os.path.exists(sfx), "sfx -p",
      "result %d, exists %s:\n%s" % (rc, os.path.exists(sfx), out))
rc, out = seven_zip('u -hide -sfx -pPASS "%s" "%s\\a.txt"' % (win(sfx), win(src)), ui="ja")
check(rc == 7 and "自己解凍形式にはパスワード" in out and not os.path.exists(sfx), "sfx -p Japanese",
      "result %d:\n%s" % (rc, out))

# ---- a bad -mem value
rc, out = seven_zip('u -hide -mem=AES100 -pPASS "%s" "%s\\a.txt"' % (win(os.path.join(root, "bad.zip")),
                                                                      win(src)))
check(rc == 1 and "AES100" in out, "bad -mem", "result %d:\n%s" % (rc, out))


# ---- updates: the new file is encrypted as the old ones
def copy_of(row, path):
    dst = os.path.join(root, "upd-" + row.replace(" ", "_") + os.path.splitext(path)[1])
    shutil.copyfile(path, dst)
    return dst


update_rows = [
    # row, archive, how, method 7zz shows for new.txt
    ("add AES-256 dialog", "zip AES-256 default", "dialog", "AES-256"),
    ("add AES-256 -p", "zip AES-256 default", "-p", "AES-256"),
    ("add AES-192 dialog", "zip AES-192", "dialog", "AES-192"),
    ("add ZipCrypto -p", "zip ZipCrypto", "-p", "ZipCrypto"),
    ("add 7z -mhe dialog", "7z -mhe=on", "dialog", "7zAES"),
    ("add 7z -mhe -p", "7z -mhe=on", "-p", "7zAES"),
    ("add 7z -p", "7z", "-p", "7zAES"),
]
for row, base, how, method in update_rows:
    if base not in made:
        continue
    path = copy_of(row, made[base])
    if how == "dialog":
        rc, out, dialogs = run_dialogs('u -hide "%s" "%s"' % (win(path), win(extra_file)), ["PASS"])
        check(dialogs == 1, row, "%d dialogs" % dialogs)
    else:
        rc, out = seven_zip('u -hide -pPASS "%s" "%s"' % (win(path), win(extra_file)))
    if not check(rc == 0, row, "result %d:\n%s" % (rc, out)):
        continue
    rc, entries = slt(path, "PASS")
    new = [e for e in entries if e.get("Path") == "new.txt"]
    check(rc == 0 and len(new) == 1 and new[0].get("Encrypted") == "+" and method in new[0].get("Method", ""), row,
          "new.txt: %s" % new)
    # (a 7z's empty files have no data to encrypt)
    plain = [e.get("Path") for e in entries if not is_folder(e) and e.get("Encrypted") != "+" and e.get("Size") != "0"]
    check(not plain, row, "plain entries: %s" % plain)
    rc, out = peer(["7zz", "t", "-pPASS", path])
    check(rc == 0, row + " 7zz", "7zz t failed:\n" + out)
    if base == "7z -mhe=on":
        rc, out = peer(["7zz", "l", path])
        check(rc != 0 and "new.txt" not in out, row + " names", "the names can be listed:\n" + out)

# キャンセル, a wrong -p, a wrong password then キャンセル: result 9 or 13,
# the archive byte for byte as it was.
for row, base, how in [("cancel AES", "zip AES-256 default", "cancel"), ("wrong -p AES", "zip AES-192", "wrong"),
                       ("wrong -p ZipCrypto", "zip ZipCrypto", "wrong"), ("cancel 7z -mhe", "7z -mhe=on", "cancel"),
                       ("wrong -p 7z -mhe", "7z -mhe=on", "wrong"), ("wrong -p 7z", "7z", "wrong"),
                       ("wrong then cancel 7z", "7z", "wrong-cancel")]:
    if base not in made:
        continue
    path = copy_of(row, made[base])
    before = open(path, "rb").read()
    if how == "wrong":
        rc, out = seven_zip('u -hide -pWRONG "%s" "%s"' % (win(path), win(extra_file)))
        want = 13
    else:
        rc, out, dialogs = run_dialogs('u -hide "%s" "%s"' % (win(path), win(extra_file)),
                                      ["WRONG"] if how == "wrong-cancel" else [], cancel=True)
        want = 9
        check(dialogs == (2 if how == "wrong-cancel" else 1), row, "%d dialogs" % dialogs)
    check(rc == want and "left as it was" in out, row, "result %d (want %d):\n%s" % (rc, want, out))
    check(open(path, "rb").read() == before, row, "the archive changed")
    leftovers = [f for f in os.listdir(root) if f.startswith("upd-") and not f.endswith((".zip", ".7z"))]
    check(not leftovers, row, "temporary files left: %s" % leftovers)


# ---- ZipCrypto's one-byte check: a wrong password that passes it is still
# found wrong before anything is written.
one = os.path.join(root, "one-zc.zip")
rc, out = seven_zip('u -hide -pPASS -mem=ZipCrypto "%s" "%s"' % (win(one), win(os.path.join(src, "a.txt"))))
if check(rc == 0, "lucky wrong password", "making it failed:\n" + out):
    lucky = zipcrypto_lucky(one, b"a.txt")
    dest = os.path.join(root, "out-lucky")
    rc, out = seven_zip('x -hide -p%s "%s" -o"%s\\" *' % (lucky, win(one), win(dest)))
    check(rc == 13 and not os.path.exists(dest), "lucky wrong password x",
          "password %s: result %d, exists %s:\n%s" % (lucky, rc, os.path.exists(dest), out))
    before = open(one, "rb").read()
    rc, out = seven_zip('u -hide -p%s "%s" "%s"' % (lucky, win(one), win(extra_file)))
    check(rc == 13 and open(one, "rb").read() == before, "lucky wrong password u", "result %d:\n%s" % (rc, out))
finish()
