"""Files at the sizes where the libraries cut data, end to end under Wine.

The full table of sizes runs natively (tests/archivers/sizes_memfs.cpp); here
a few rows go through the DLLs' command entry, where the read-ahead and
writer threads take part: a file of 8 MiB is read ahead (and for ZIP and LZH
compressed) by a worker and written back by the writer threads, one byte
more is streamed by the caller both ways; 4 MiB and 8 MiB fill the 7z
encoder's stage exactly; 1 MiB is the largest LZH entry made in memory. Each
archive is extracted by the peer tool (7zz, unzip, lhasa; the LZH program's
archive as j takes it out) and by our library (a self-extracting program by
running it), and both give the files back byte for byte. The password rows
(7zAES, WinZip AES, the traditional encryption) go the same way with -p: a
ZIP file of 8 MiB is read ahead and packed by a worker, one byte more is read
twice by the caller for the traditional header's CRC byte, 9 MiB is packed in
pieces on the worker threads.

usage: archive_sizes.py BUILD"""
import os
import random
import shutil
import subprocess
import zipfile

from archtest import BUILD, WINE_EXEC, check, finish, run, scratch, tool, tree, win

UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")
MIB = 1 << 20


def mixed(size, seed):
    """Runs of random bytes, log lines and zeros in turn (zeros alone hid the
    7z writer's fault: they never fill its output buffer)."""
    r = random.Random(seed)
    lines = [b"2027-01-02 05:%02d:%02d INFO request id=%d status=200 took %d ms\r\n"
             % (r.randrange(60), r.randrange(60), r.randrange(10 ** 6), r.randrange(500)) for _ in range(256)]
    parts, n, kind = [], 0, 0
    while n < size:
        if kind == 0:
            p = r.randbytes(65551)
        elif kind == 1:
            p = b"".join(r.choice(lines) for _ in range(6000))
        else:
            p = bytes(131101)
        parts.append(p)
        n += len(p)
        kind = (kind + 1) % 3
    return b"".join(parts)[:size]


DATA = mixed(8 * MIB + 1, 24)
root = scratch("sizes")
W = lambda *p: win(os.path.join(*p))


def program(exe, folder):
    """Runs a self-extracting program unattended; returns (exit code, message)."""
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"))
    p = subprocess.run([WINE_EXEC, exe, "-o" + win(folder)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, timeout=300)
    return p.returncode, p.stderr.decode("cp932", "replace")


# (row, library, sizes of its files, command that makes ARCHIVE, archive name,
#  our extraction (None: run the program), the peer tool's extraction)
rows = [
    ("7z, 8 MiB", SEVENZIP, [8 * MIB], 'u -hide -t7z "{A}" "{S}\\*"', "a.7z",
     'x -hide -o"{O}\\" "{A}"', ["7zz", "x", "-bd", "-y", "-o{P}", "{a}"]),
    ("7z program, 4 MiB", SEVENZIP, [4 * MIB], 'u -hide -sfx "{A}" "{S}\\*"', "p.exe",
     None, ["7zz", "x", "-bd", "-y", "-o{P}", "{a}"]),
    ("ZIP, 8 MiB and one byte more", SEVENZIP, [8 * MIB, 8 * MIB + 1], 'u -hide -tzip "{A}" "{S}\\*"', "a.zip",
     'x -hide -o"{O}\\" "{A}"', ["unzip", "-qq", "-o", "{a}", "-d", "{P}"]),
    # Past the read-ahead limit a file is compressed in pieces of 1 MiB on the
    # worker threads: the last piece whole (an empty one ends the stream) and
    # one byte long.
    ("ZIP in pieces, 9 MiB and 10 MiB and one byte", SEVENZIP, [9 * MIB, 10 * MIB + 1],
     'u -hide -tzip "{A}" "{S}\\*"', "a.zip", 'x -hide -o"{O}\\" "{A}"', ["7zz", "x", "-bd", "-y", "-o{P}", "{a}"]),
    ("LZH -lh5-, 8 MiB and one byte more", UNLHA, [8 * MIB, 8 * MIB + 1], 'u -+ -a1 -n "{A}" "{S}\\*"', "a.lzh",
     'x -+ -a2 -jf0 -n "{A}" "{O}\\"', ["lhasa", "xq2w={P}", "{a}"]),
    ("LZH program, 1 MiB and one byte more", UNLHA, [MIB, MIB + 1], 'u -+ -a1 -n -gw2 "{A}" "{S}\\*"', "p.exe",
     None, ["lhasa", "xq2w={P}", "{a}"]),
    ("7z with a password, 4 MiB", SEVENZIP, [4 * MIB], 'u -hide -t7z -pSz-7z "{A}" "{S}\\*"', "a.7z",
     'x -hide -pSz-7z -o"{O}\\" "{A}"', ["7zz", "x", "-bd", "-y", "-pSz-7z", "-o{P}", "{a}"]),
    ("7z with its names encrypted, 8 MiB and one byte", SEVENZIP, [8 * MIB + 1],
     'u -hide -t7z -mhe=on -pSz-7n "{A}" "{S}\\*"', "a.7z", 'x -hide -pSz-7n -o"{O}\\" "{A}"',
     ["7zz", "x", "-bd", "-y", "-pSz-7n", "-o{P}", "{a}"]),
    ("ZIP AES, 8 MiB and one byte more, 9 MiB", SEVENZIP, [8 * MIB, 8 * MIB + 1, 9 * MIB],
     'u -hide -tzip -pSz-Aes "{A}" "{S}\\*"', "a.zip", 'x -hide -pSz-Aes -o"{O}\\" "{A}"',
     ["7zz", "x", "-bd", "-y", "-pSz-Aes", "-o{P}", "{a}"]),
    ("ZipCrypto, 8 MiB and one byte more, 9 MiB", SEVENZIP, [8 * MIB, 8 * MIB + 1, 9 * MIB],
     'u -hide -tzip -mem=ZipCrypto -pSz-Zc "{A}" "{S}\\*"', "a.zip", 'x -hide -pSz-Zc -o"{O}\\" "{A}"',
     ["unzip", "-qq", "-o", "-P", "Sz-Zc", "{a}", "-d", "{P}"]),
]
# The password of each ZIP password row, and whether Info-ZIP's unzip reads
# its encryption (not WinZip AES).
PASSWORDS = {"ZIP AES, 8 MiB and one byte more, 9 MiB": ("Sz-Aes", False),
             "ZipCrypto, 8 MiB and one byte more, 9 MiB": ("Sz-Zc", True)}

for n, (row, lib, sizes, make, name, extract, peer) in enumerate(rows):
    here = os.path.join(root, "row%d" % n)
    src, out, peer_out = (os.path.join(here, d) for d in ("in", "out", "peer"))
    os.makedirs(src)
    # Each file starts at a different place of the data, so no two are alike.
    files = {"f%d.bin" % i: DATA[i * 4099:i * 4099 + s] if i * 4099 + s <= len(DATA) else mixed(s, i)
             for i, s in enumerate(sizes)}
    for f, data in files.items():
        with open(os.path.join(src, f), "wb") as fh:
            fh.write(data)
    archive = os.path.join(here, name)
    rc, text = run(lib, make.format(A=win(archive), S=win(src)))
    if not check(rc == 0 and os.path.exists(archive), row, "making it gave %d: %s" % (rc, text)):
        continue
    if extract is None:
        rc, text = program(archive, out)
    else:
        rc, text = run(lib, extract.format(A=win(archive), O=win(out)))
    check(rc == 0, row, "our extraction gave %d: %s" % (rc, text))
    got = tree(out) if os.path.isdir(out) else {}
    check(got == files, row, "our extraction gave %s, expected %s" % (
        sorted((k, len(v or b"")) for k, v in got.items()), sorted((k, len(v)) for k, v in files.items())))
    peer_in = archive
    if name == "p.exe" and lib == UNLHA:
        # lhasa reads no program: it gets the archive that j takes out of it.
        peer_in = os.path.join(here, "j.lzh")
        rc, text = run(lib, 'j "%s" "%s"' % (win(peer_in), win(archive)))
        check(rc == 0, row, "j gave %d: %s" % (rc, text))
    rc, text = tool([a.format(P=peer_out, a=peer_in) for a in peer])
    got = tree(peer_out) if os.path.isdir(peer_out) else {}
    check(rc == 0 and got == files, row, "%s gave %d and %s: %s" % (
        peer[0], rc, sorted((k, len(v or b"")) for k, v in got.items()), text[-400:]))
    if name == "a.zip":
        # Every ZIP reader at hand takes it: unzip -t, 7zz t, python's
        # zipfile, and our own t (with the password; unzip only where it
        # reads the encryption, python's zipfile, whose decryption is slow
        # Python, not at all).
        password, classic = PASSWORDS.get(row, (None, True))
        if classic:
            rc, text = tool(["unzip", "-tqq"] + (["-P", password] if password else []) + [archive])
            check(rc == 0, row, "unzip -t gave %d: %s" % (rc, text[-400:]))
        rc, text = tool(["7zz", "t", "-bd"] + (["-p" + password] if password else []) + [archive])
        check(rc == 0, row, "7zz t gave %d: %s" % (rc, text[-400:]))
        if not password:
            with zipfile.ZipFile(archive) as z:
                check(z.testzip() is None and {n: z.read(n) for n in z.namelist()} == files, row,
                      "python's zipfile reads other files")
        rc, text = run(lib, 't -hide %s"%s"' % ("-p%s " % password if password else "", win(archive)))
        check(rc == 0, row, "our t gave %d: %s" % (rc, text))
    shutil.rmtree(here)

finish()
