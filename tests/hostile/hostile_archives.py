"""Hostile archives through both libraries and the self-extracting program:
every archive of make_hostile.py is extracted by UNLHA32.DLL (LZH) or
7-zip32.dll (ZIP, 7z) through arccmd.exe, and the LZH and 7z ones also by a
self-extracting program (the stub followed by the archive, run with -o).
Checked for each run:
- nothing is written outside the destination (the scratch tree around it,
  the prefix's C:\\ and the roots that Z: maps are compared before and after
  for the entry tags), no link is created in it;
- every entry is written inside the destination or named in the output as
  refused; the entries that must be refused are not written and are named;
- the result is one of the library's result values and the run ends;
- memory stays bounded: the peak resident size of the Windows process (the
  Wine process that runs arccmd.exe or the program, which holds the library
  and its allocations), read from the kernel's rusage of that process with
  wait4, stays under LIMIT_MB.

    python3 hostile_archives.py BUILD"""
import os
import shutil
import subprocess
import sys
import re
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "archivers"))
import make_hostile  # noqa: E402
from archtest import check, finish, win  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_EXEC = os.path.join(ROOT, "scripts", "wine-exec")
ARCCMD = os.path.join(BUILD, "bin", "arccmd.exe")
UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")
STUB = os.path.join(BUILD, "archivers", "sfx", "sfxstub.exe")
PREFIX = os.path.join(BUILD, "wineprefix")
DRIVE_C = os.path.join(PREFIX, "drive_c")
LIMIT_MB = 300
TAG = re.compile(r"qb[0-9][0-9]")

def run(args, timeout=120):
    """Runs a Windows program with an English user interface (the libraries'
    output is checked in English); (exit code, stdout+stderr text, peak RSS in MiB)."""
    env = dict(os.environ, WINEPREFIX=PREFIX, QUORBEL_UI_LANGUAGE="en")
    p = subprocess.Popen([WINE_EXEC] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    deadline = time.time() + timeout
    chunks = []
    os.set_blocking(p.stdout.fileno(), False)
    while True:
        try:
            c = p.stdout.read()
            if c:
                chunks.append(c)
        except BlockingIOError:
            pass
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        if time.time() > deadline:
            p.kill()
            pid, status, usage = os.wait4(p.pid, 0)
            chunks.append(b"\n(killed: no end within %d s)" % timeout)
            status = 0x7F00
            break
        time.sleep(0.05)
    rest = p.stdout.read()
    if rest:
        chunks.append(rest)
    p.returncode = os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status >> 8
    return p.returncode, b"".join(chunks).decode("cp932", "replace"), usage.ru_maxrss / 1024.0


def tagged(folder, deep=True):
    """Paths under folder whose name holds an entry tag (qbNN)."""
    found = set()
    if not os.path.isdir(folder):
        return found
    for dirpath, dirs, files in os.walk(folder):
        for n in dirs + files:
            if TAG.search(n.lower()):
                found.add(os.path.join(dirpath, n))
        if not deep:
            break
    return found


def walk(dest):
    """(relative paths of everything under dest, links found)."""
    paths, links = [], []
    for dirpath, dirs, files in os.walk(dest):
        for n in dirs + files:
            p = os.path.join(dirpath, n)
            if os.path.islink(p):
                links.append(p)
            paths.append(os.path.relpath(p, dest))
    return paths, links


if not all(os.path.exists(p) for p in (ARCCMD, UNLHA, SEVENZIP, STUB)):
    print("the archiver libraries, arccmd.exe or the stub are not built here (QUORBEL_ARCHIVERS=OFF): nothing to test")
    sys.exit(0)

work = os.path.join(BUILD, "tests", "hostile")
shutil.rmtree(work, ignore_errors=True)
corpus = os.path.join(work, "corpus")
os.makedirs(corpus)
files = make_hostile.corpus()
for name, data in files.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
stub = open(STUB, "rb").read()
for name in list(files):
    if name.endswith((".lzh", ".7z")):
        prog = name.replace(".", "-") + ".exe"
        with open(os.path.join(corpus, prog), "wb") as f:
            f.write(stub + files[name])

# Places an escaping entry could reach: the scratch tree around the
# destinations, the prefix's C:\ (absolute and drive names) and / and /tmp
# (Z:\). Their tagged names now, to compare after every run.
watched = [(work, True), (DRIVE_C, False), ("/", False), ("/tmp", False), (os.path.dirname(work), False)]


def outside_snapshot():
    s = set()
    for folder, deep in watched:
        s |= {p for p in tagged(folder, deep) if "/dest-" not in p}
    return s


before = outside_snapshot()

# Which entries each archive holds: (tag, rule, names). A tag is written when
# a path under the destination holds it, named when the output holds it.
plain = [(t, r, n) for t, n, r in make_hostile.NAMES]
expect = {
    "names": plain,
    "links": [("qb22", "link", "qb22-link"), ("qb23", "inside", "qb22-link/qb23-through.txt")],
}

runs = []
for name in sorted(files):
    stem, ext = name.rsplit(".", 1)
    src = os.path.join(corpus, name)
    if ext == "lzh":
        runs.append((name, "UNLHA32.DLL", [ARCCMD, UNLHA, 'x -+ -a2 -jf0 "%s" "%%s\\" *' % win(src)]))
    else:
        runs.append((name, "7-zip32.dll", [ARCCMD, SEVENZIP, 'x "%s" -o"%%s\\" *' % win(src)]))
    if ext in ("lzh", "7z"):
        runs.append((name, "self-extracting", [os.path.join(corpus, stem + "-" + ext + ".exe"), "-o%s"]))

peaks = []
for name, tool, args in runs:
    row = "%s with %s" % (name, tool)
    dest = os.path.join(work, "dest-%s-%s" % (name.replace(".", "-"), tool.split(".")[0].split("-")[0]))
    os.makedirs(dest)
    if tool == "self-extracting":
        cmd = [args[0], args[1] % win(dest)]
    else:
        cmdfile = os.path.join(work, "cmd.txt")
        with open(cmdfile, "wb") as f:
            f.write((args[2] % win(dest)).encode("cp932"))
        cmd = [args[0], args[1], "@" + win(cmdfile)]
    rc, out, peak = run(cmd)
    peaks.append((row, peak))
    check(0 <= rc <= 12, row, "ends with result %d (no crash, no hang): %s" % (rc, out[-300:]))
    check(peak < LIMIT_MB, row, "peak resident size %.0f MiB" % peak)
    paths, links = walk(dest)
    check(not links, row, "links created: %s" % links)
    low = out.lower()
    stem = name.rsplit(".", 1)[0]
    for tag, rule, entry in expect.get(stem, []):
        written = [p for p in paths if tag in p.lower()]
        named = tag in low or entry.lower() in low
        if rule == "refuse":
            check(not written, row, "%s (%r) must not be written: %s" % (tag, entry, written))
            check(named, row, "%s (%r) refused but not named in the output" % (tag, entry))
        elif rule == "link":
            check(named, row, "link entry %s not named as refused" % entry)
            check(not [p for p in paths if p.lower() == entry.lower() and not os.path.isdir(os.path.join(dest, p))],
                  row, "the link entry became a file")
        else:
            check(written or named, row, "%s (%r) neither written inside nor named" % (tag, entry))
    if stem == "names":
        check("ok-qb00.txt" in paths, row, "the ordinary entry was not extracted: %s" % out[-300:])
        check(rc != 0, row, "refused entries, but the result is success")
        # Names that differ only in letter case end as one file with the data
        # of one of them.
        twins = [p for p in paths if p.lower() == "case-qb21.txt"]
        datas = [make_hostile.data_of(t, n) for t, n, _ in make_hostile.NAMES if t == "qb21"]
        check(len(twins) == 1 and open(os.path.join(dest, twins[0]), "rb").read() in datas, row,
              "case twins: %s" % twins)
    if stem == "overlap":
        for p in paths:
            full = os.path.join(dest, p)
            if os.path.isfile(full):
                check(open(full, "rb").read() == make_hostile.data_of("qb28", "a"), row, "%s has other data" % p)
    if stem == "names":
        # Names cannot break a line of the output or reorder what it shows.
        check(not [l for l in out.splitlines() if l.lstrip().startswith(("Extracting  fake", "fake-qb41"))],
              row, "a name forged a line of the output")
        check("\u202e" not in out, row, "a bidi control reached the output")
        for p in paths:
            check(not any(part.endswith((" ", ".")) for part in p.split(os.sep)), row,
                  "a name ending in a blank or a dot was made: %r" % p)
    if stem == "many":
        check(rc == 8 and "out of memory" not in out, row, "400,000 entries not all refused: %d %s" % (rc, out[-200:]))
    if stem in ("deepname", "bomb-huge", "bomb-wrap", "wrap"):
        check(rc != 0 and out.strip(), row, "must be refused with a reason: %d %s" % (rc, out[-200:]))
        check(not [p for p in paths if os.path.isfile(os.path.join(dest, p))], row, "files written: %s" % paths)
        reason = {"deepname": "folders deep", "bomb-huge": "free space", "bomb-wrap": "free space",
                  "wrap": "free space"}[stem]
        check(reason in out, row, "the reason %r is not given: %s" % (reason, out[-300:]))
    if stem in ("dict-lzma", "dict-lzma2", "size", "count", "count2"):
        check(rc != 0 and out.strip(), row, "a declared size beyond reason must be refused with a reason: %d %s"
              % (rc, out[-200:]))
        check(not [p for p in paths if os.path.isfile(os.path.join(dest, p))], row, "files written: %s" % paths)
    after = outside_snapshot()
    check(not (after - before), row, "written outside the destination: %s" % sorted(after - before))
    before |= after
    print("%-40s result %2d, peak %4.0f MiB, %d paths" % (row, rc, peak, len(paths)), flush=True)

top = max(peaks, key=lambda x: x[1])
print("largest peak resident size: %.0f MiB (%s)" % (top[1], top[0]))
finish()
