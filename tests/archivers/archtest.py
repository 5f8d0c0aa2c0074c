"""Helpers for the archiver library tests: run arccmd.exe under Wine with a
command text in CP932, convert paths to Wine's Z: drive, list archives with
7zz, compare trees, report failures by row."""
import os
import shutil
import struct
import subprocess
import sys
import threading

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.environ.get("QUORBEL_BUILD", "")
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WINE_EXEC = os.path.join(ROOT, "scripts", "wine-exec")
ARCCMD = os.path.join(BUILD, "bin", "arccmd.exe")
SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")

failures = []


def check(ok, row, what):
    """Records a failure naming the row and what was wrong."""
    if not ok:
        failures.append("%s: %s" % (row, what))
        print("FAIL %s: %s" % (row, what), flush=True)
    return ok


def finish():
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("all passed")
    sys.exit(0)


def scratch(name):
    """A fresh scratch folder under the build tree."""
    d = os.path.join(BUILD, "tests", "archivers", "tmp-" + name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


def win(path):
    """The Wine path of a Linux path (Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(library, command, buffer=32768, cancel_after=None, timeout=300, ui="en", sample=None, slow=None,
        stderr=None, utf8=False, raw=False):
    """Runs one command; returns (result, output text). The command text goes
    through a file in CP932 so quotes and Japanese names arrive unchanged.
    The code page is 932; the user interface is English unless ui="ja", and
    the library writes its output in that language. sample (ms) reads the
    progress window's texts that often, slow (ms) makes each progress call of
    the library take that long (arccmd -s, -d); with a list as stderr, arccmd's
    error output (UTF-8, those samples) is appended to it. With utf8 the
    command goes in UTF-8 through ArchiverCommandUtf8 (arccmd -u) and the
    output comes back in UTF-8; command may also be bytes, sent as they are.
    With raw the output is the bytes the library wrote."""
    d = os.path.join(BUILD, "tests", "archivers")
    os.makedirs(d, exist_ok=True)
    cmdfile = os.path.join(d, "cmd-%d-%d.txt" % (os.getpid(), threading.get_ident()))
    with open(cmdfile, "wb") as f:
        f.write(command if isinstance(command, bytes) else command.encode("utf-8" if utf8 else "cp932"))
    args = [WINE_EXEC, ARCCMD] + (["-u"] if utf8 else []) + ["-b", str(buffer)]
    if cancel_after is not None:
        args += ["-c", str(cancel_after)]
    if sample is not None:
        args += ["-s", str(sample)]
    if slow is not None:
        args += ["-d", str(slow)]
    args += [library, "@" + win(cmdfile)]
    env = dict(os.environ)
    env["WINEPREFIX"] = os.path.join(BUILD, "wineprefix")
    env["QUORBEL_UI_LANGUAGE"] = ui
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=timeout)
    os.unlink(cmdfile)
    if stderr is not None:
        stderr.append(p.stderr.decode("utf-8", "replace"))
    if raw:
        return p.returncode, p.stdout
    return p.returncode, p.stdout.decode("utf-8" if utf8 else "cp932", "replace")


def run_all(jobs, workers=3):
    """Runs (library, command) pairs a few at a time (each Wine process
    mostly waits for its start); returns their (result, output) in order."""
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(workers) as pool:
        return list(pool.map(lambda j: run(j[0], j[1]), jobs))


def dialog_run(command, answers, cancel=False, ui="ja"):
    """Runs a 7-zip32.dll command whose password dialogs arccmd answers in
    turn (typed, then OK), キャンセル after the last; returns (result,
    output, dialog texts). The user interface is Japanese unless ui="en":
    the dialog and the output are in that language."""
    d = os.path.join(BUILD, "tests", "archivers")
    os.makedirs(d, exist_ok=True)
    cmdfile = os.path.join(d, "dialog-%d.txt" % os.getpid())
    with open(cmdfile, "wb") as f:
        f.write(command.encode("cp932"))
    args = [WINE_EXEC, ARCCMD]
    for a in answers:
        args += ["-w", a]
    if cancel or not answers:
        args += ["-k"]
    args += [SEVENZIP, "@" + win(cmdfile)]
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"), QUORBEL_UI_LANGUAGE=ui)
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=300)
    os.unlink(cmdfile)
    dialogs = [l.split(": ", 1)[1] for l in p.stderr.decode("cp932", "replace").splitlines()
               if l.startswith("arccmd: password dialog")]
    return p.returncode, p.stdout.decode("cp932", "replace"), dialogs


def seven_zip(command, **kw):
    return run(SEVENZIP, command, **kw)


def tool(args, cwd=None):
    """Runs a Linux checker; returns (exit code, output)."""
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=cwd)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def listing(archive):
    """7zz l -slt as a list of dicts, one per entry."""
    rc, out = tool(["7zz", "l", "-slt", "-sccUTF-8", archive])
    entries, cur, started = [], None, False
    for line in out.splitlines():
        if line.startswith("----------"):
            started = True
            continue
        if not started:
            continue
        if line.startswith("Path = "):
            cur = {}
            entries.append(cur)
        if cur is not None and " = " in line:
            k, v = line.split(" = ", 1)
            cur[k] = v
    return rc, entries


def tree(root):
    """{relative path: bytes, or None for a folder} of a folder."""
    out = {}
    for dirpath, dirs, files in os.walk(root):
        for d in dirs:
            out[os.path.relpath(os.path.join(dirpath, d), root)] = None
        for f in files:
            p = os.path.join(dirpath, f)
            with open(p, "rb") as fh:
                out[os.path.relpath(p, root)] = fh.read()
    return out


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def sevenz_number(v):
    """A 7z NUMBER (7zFormat.txt), for archives built byte by byte."""
    if v < 0x80:
        return bytes([v])
    if v < 0x4000:
        return bytes([0x80 | (v >> 8), v & 0xFF])
    return bytes([0xFF]) + v.to_bytes(8, "little")


def crc16(data, c=0):
    """The CRC-16 of LZH (polynomial 0xA001, reflected)."""
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c


def level2(exts, data, method=b"-lh0-", original=None, packed=None, crc=None):
    """A level-2 LZH header with the given extended headers ((type, body) or raw bytes), then data."""
    original = len(data) if original is None else original
    packed = len(data) if packed is None else packed
    h = bytearray(26)
    h[2:7] = method
    h[7:11] = struct.pack("<I", packed)
    h[11:15] = struct.pack("<I", original)
    h[15:19] = struct.pack("<I", 1700000000)
    h[19] = 0x20
    h[20] = 2
    h[21:23] = struct.pack("<H", crc16(data) if crc is None else crc)
    h[23] = ord("w")
    size_at = 24
    for t, body in exts:
        h[size_at:size_at + 2] = struct.pack("<H", len(body) + 3)
        h += bytes([t]) + body
        size_at = len(h)
        h += b"\0\0"
    h[0:2] = struct.pack("<H", len(h))
    return bytes(h) + data


def zipcrypto_check_byte(password, header):
    """The last byte of a traditional ZIP encryption header decrypted with password."""
    table = [0] * 256
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table[i] = c
    k = [0x12345678, 0x23456789, 0x34567890]

    def update(b):
        k[0] = table[(k[0] ^ b) & 0xFF] ^ (k[0] >> 8)
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = table[(k[2] ^ (k[1] >> 24)) & 0xFF] ^ (k[2] >> 8)

    for b in password:
        update(b)
    last = 0
    for b in header:
        t = (k[2] | 2) & 0xFFFF
        last = b ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        update(last)
    return last


def zipcrypto_lucky(path, name, prefix="W"):
    """A password (prefix + a number) that passes the one-byte check of the
    traditional encryption header of entry name (bytes) in the ZIP at path:
    the CRC's high byte, or the time's when a data descriptor follows."""
    data = open(path, "rb").read()
    p = data.find(b"PK\x01\x02")
    while data[p:p + 4] == b"PK\x01\x02":
        crc = struct.unpack_from("<I", data, p + 16)[0]
        cn, cm, ck = struct.unpack_from("<HHH", data, p + 28)
        local = struct.unpack_from("<I", data, p + 42)[0]
        if data[p + 46:p + 46 + cn] == name:
            flags, _, dostime = struct.unpack_from("<HHH", data, local + 6)
            n, m = struct.unpack_from("<HH", data, local + 26)
            header = data[local + 30 + n + m:local + 30 + n + m + 12]
            want = (dostime >> 8) if flags & 8 else crc >> 24
            return next(w for w in ("%s%d" % (prefix, i) for i in range(100000))
                        if zipcrypto_check_byte(w.encode(), header) == want)
        p += 46 + cn + cm + ck
    raise ValueError("no entry %r" % name)
