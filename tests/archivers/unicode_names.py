"""Names CP932 cannot hold, under Wine, through both libraries:
- one table of names (accents, Hangul, simplified Chinese, an emoji, U+20BB7,
  names CP932 has, a folder whose own name CP932 lacks) through
  ArchiverCommandUtf8 into ZIP, 7z, LZH and both self-extracting forms: each
  archive holds exactly the real names with their own contents (python's
  zipfile, 7zz, libarchive for the LZH's UTF-16 name headers, our own x,
  the programs themselves); lhasa and jlha still open the LZH, whose CP932
  form has '_' for what CP932 lacks, and the output says so for each entry;
  two names of one CP932 form stay two entries through an update; x picks a
  name CP932 cannot hold by itself; UTF-16 names that climb out of the
  folder are refused;
- names CP932 has through ordinal 1 in CP932: the same archives, byte for
  byte, as through the UTF-8 entry, no UTF-16 header in the LZH;
- a short (8.3) name in the command stores the long name;
- look-alikes: every code unit that Windows' CP932 conversion best-fits onto
  a separator, a wildcard, a quote, '.', a blank or an ASCII letter (asked of
  WideCharToMultiByte by names_probe): a file so named beside its look-alike
  is stored under its own name with its own data, never as the look-alike;
- a password CP932 cannot hold reaches 7zAES whole through the -p switch of
  the UTF-8 entry (and its look-alike does not open the archive);
- a command text that is no UTF-8 is refused; a short output buffer is cut
  between characters.

    python3 unicode_names.py BUILD"""
import ctypes
import ctypes.util
import os
import shutil
import struct
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import archtest  # noqa: E402
from archtest import check, scratch, tool, tree, win, write  # noqa: E402

BUILD = archtest.BUILD
UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
SEVENZIP = archtest.SEVENZIP
PROBE = os.path.join(BUILD, "bin", "names_probe.exe")
if not all(os.path.exists(p) for p in (archtest.ARCCMD, SEVENZIP, UNLHA, PROBE)):
    print("the libraries or names_probe are not built here: nothing to test")
    sys.exit(0)

root = scratch("unicode-names")
ENV = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"))


def probe(args):
    p = subprocess.run([archtest.WINE_EXEC, PROBE] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV,
                       timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace").strip()


def utf8(library, command, **kw):
    return archtest.run(library, command, utf8=True, **kw)


def win932(ch):
    """A character in CP932 as Windows writes it: where CP932 has a character
    twice (NEC's selection of IBM's and IBM's own rows), Windows takes IBM's
    code and python's codec NEC's."""
    return {"髙": b"\xfb\xfc"}.get(ch) or ch.encode("cp932")


def cp932_form(name):
    """The CP932 form UNLHA32.DLL stores: '_' for each character CP932 lacks."""
    out = b""
    for ch in name:
        try:
            out += win932(ch)
        except UnicodeEncodeError:
            out += b"_"
    return out


def fits_cp932(name):
    try:
        name.encode("cp932")
        return True
    except UnicodeEncodeError:
        return False


def lzh_entries(data):
    """(name as CP932 bytes with '/' separators, the extended header types) of
    each level-2 header that UNLHA32.DLL writes."""
    out, pos = [], 0
    while pos + 26 <= len(data) and data[pos] != 0:
        size = struct.unpack_from("<H", data, pos)[0]
        packed = struct.unpack_from("<I", data, pos + 7)[0]
        at, nxt, types, folder, file = pos + 24, struct.unpack_from("<H", data, pos + 24)[0], set(), b"", b""
        while nxt:
            t, body = data[at + 2], data[at + 3:at + nxt]
            types.add(t)
            if t == 1:
                file = body
            elif t == 2:
                folder = body.replace(b"\xff", b"/")
            at += nxt
            nxt = struct.unpack_from("<H", data, at)[0]
        out.append(((folder + file).rstrip(b"/"), types))
        pos += size + packed
    return out


def libarchive_names(archive):
    """The entry names libarchive reads (its LZH reader takes the UTF-16 name
    headers 0x44 and 0x45), or None without libarchive."""
    lib = ctypes.util.find_library("archive")
    if not lib:
        return None
    la = ctypes.CDLL(lib)
    la.archive_read_new.restype = ctypes.c_void_p
    for f in ("archive_read_support_format_all", "archive_read_data_skip", "archive_read_free"):
        getattr(la, f).argtypes = [ctypes.c_void_p]
    la.archive_read_set_options.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    la.archive_read_open_filename.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    la.archive_read_next_header.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
    la.archive_entry_pathname_utf8.restype = ctypes.c_char_p
    la.archive_entry_pathname_utf8.argtypes = [ctypes.c_void_p]
    a = la.archive_read_new()
    la.archive_read_support_format_all(a)
    la.archive_read_set_options(a, b"lha:hdrcharset=CP932")
    names = []
    if la.archive_read_open_filename(a, archive.encode(), 65536) == 0:
        e = ctypes.c_void_p()
        while la.archive_read_next_header(a, ctypes.byref(e)) in (0, -20):
            names.append(la.archive_entry_pathname_utf8(e).decode("utf-8").rstrip("/"))
            la.archive_read_data_skip(a)
    la.archive_read_free(a)
    return names


def files_of(t):
    return {k.replace(os.sep, "/"): v for k, v in t.items() if v is not None}


def extract_7zz(archive, dest):
    shutil.rmtree(dest, ignore_errors=True)
    rc, out = tool(["7zz", "x", "-y", "-o" + dest, archive])
    return rc, files_of(tree(dest)) if os.path.isdir(dest) else {}


def our_lzh_x(archive, dest):
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    rc, out = utf8(UNLHA, 'x -+ -a2 -jf0 -n "%s" "%s\\" *' % (win(archive), win(dest)))
    return rc, out, files_of(tree(dest))


def run_program(exe, dest):
    shutil.rmtree(dest, ignore_errors=True)
    p = subprocess.run([archtest.WINE_EXEC, exe, "-o" + win(dest)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=ENV, timeout=120)
    return p.returncode, files_of(tree(dest)) if os.path.isdir(dest) else {}


# ---- the table of names

FOLDER = "Ünï 한"
ROWS = [("Cafe with e acute", "Café.txt"), ("Muller with u umlaut", "Müller.docx"), ("Hangul", "한글.txt"),
        ("simplified Chinese", "中国简体.txt"), ("emoji (a surrogate pair)", "😀.png"),
        ("U+20BB7", "𠮷野家.txt"), ("circled one", "①.txt"), ("kabushiki-gaisha sign", "㈱.txt"),
        ("taka variant", "髙橋.txt"), ("so (0x835C)", "ソース.txt"), ("hyo (0x955C)", "表.txt"),
        ("half-width kana", "ｶﾅ.txt"), ("a file in the folder", FOLDER + "/内容.txt"),
        ("an emoji in the folder", FOLDER + "/😀 memo.txt")]
src = os.path.join(root, "src")
EXPECTED = {}
for label, name in ROWS:
    EXPECTED[name] = ("contents of %s\n" % name).encode("utf-8")
    write(os.path.join(src, name), EXPECTED[name])
TOP = [n for _, n in ROWS if "/" not in n] + [FOLDER]
paths = " ".join('"%s\\%s"' % (win(src), n) for n in TOP)
pairs = " ".join('"%s\\" "%s"' % (win(src), n) for n in TOP)
out_dir = os.path.join(root, "out")
os.makedirs(out_dir)
A = {k: os.path.join(out_dir, "names." + k) for k in ("zip", "7z", "lzh")}
A["7z.exe"] = os.path.join(out_dir, "names7z.exe")
A["lzh.exe"] = os.path.join(out_dir, "nameslzh.exe")
COMMANDS = [("zip", SEVENZIP, 'u -tzip -hide -r "%s" %s' % (win(A["zip"]), paths)),
            ("7z", SEVENZIP, 'u -t7z -hide -r "%s" %s' % (win(A["7z"]), paths)),
            ("7z.exe", SEVENZIP, 'u -sfx -hide -r "%s" %s' % (win(A["7z.exe"]), paths)),
            ("lzh", UNLHA, 'u -+ -d1 -n "%s" %s' % (win(A["lzh"]), pairs)),
            ("lzh.exe", UNLHA, 'u -+ -d1 -n -gw2 "%s" %s' % (win(A["lzh.exe"]), pairs))]
outputs = {}
for kind, lib, cmd in COMMANDS:
    rc, out = utf8(lib, cmd)
    outputs[kind] = out
    check(rc == 0 and os.path.exists(A[kind]), "table to %s" % kind, "result %d:\n%s" % (rc, out))

# ZIP: python's zipfile and 7zz
if os.path.exists(A["zip"]):
    with zipfile.ZipFile(A["zip"], metadata_encoding="cp932") as z:
        got = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}
        dirs = {i.filename.rstrip("/") for i in z.infolist() if i.is_dir()}
    for label, name in ROWS:
        check(got.get(name) == EXPECTED[name], "%s in ZIP (zipfile)" % label,
              "expected %r with its data, got %r" % (name, sorted(got)))
    check(set(got) == set(EXPECTED) and dirs <= {FOLDER}, "ZIP holds exactly the names",
          "files %r, folders %r" % (sorted(got), sorted(dirs)))
    rc, back = extract_7zz(A["zip"], os.path.join(root, "back-zip"))
    check(rc == 0 and back == EXPECTED, "ZIP through 7zz", "got %r" % sorted(back))
    for label, name in ROWS:
        check(name in outputs["zip"], "%s in the UTF-8 output" % label, "not named:\n%s" % outputs["zip"])

# 7z: 7zz l -slt and 7zz x
if os.path.exists(A["7z"]):
    rc, entries = archtest.listing(A["7z"])
    listed = {e.get("Path", "").replace("\\", "/") for e in entries}
    check(rc == 0 and listed == set(EXPECTED) | {FOLDER}, "7z holds exactly the names (7zz l -slt)",
          "got %r" % sorted(listed))
    rc, back = extract_7zz(A["7z"], os.path.join(root, "back-7z"))
    for label, name in ROWS:
        check(back.get(name) == EXPECTED[name], "%s in 7z (7zz x)" % label, "got %r" % sorted(back))

# LZH: UTF-16 name headers beside the CP932 form
if os.path.exists(A["lzh"]):
    data = open(A["lzh"], "rb").read()
    headers = dict(lzh_entries(data))
    for label, name in ROWS + [("the folder itself", FOLDER)]:
        row = "%s in LZH" % label
        form = cp932_form(name)
        types = headers.get(form)
        if not check(types is not None, row, "no entry %r among %r" % (form, sorted(headers))):
            continue
        if fits_cp932(name):
            check(0x44 not in types and 0x45 not in types, row, "a UTF-16 header on a CP932 name: %r" % types)
            check("%s: CP932 cannot hold" % name not in outputs["lzh"], row, "said to lack CP932")
        else:
            want = {0x44} if "/" not in name else {0x44, 0x45}
            if name == FOLDER:
                want = {0x45}
            check(want <= types, row, "UTF-16 headers %r, expected %r" % (sorted(types), sorted(want)))
            shown = cp932_form(name.replace("/", "\\")).decode("cp932")
            check("%s: CP932 cannot hold the name: stored as %s" % (name, shown) in outputs["lzh"],
                  row, "the output does not say so:\n%s" % outputs["lzh"])
    names = libarchive_names(A["lzh"])
    if names is not None:
        check(set(names) == set(EXPECTED) | {FOLDER}, "LZH through libarchive (UTF-16 headers)",
              "got %r" % sorted(names))
    rc, out, back = our_lzh_x(A["lzh"], os.path.join(root, "back-lzh"))
    check(rc == 0 and back == EXPECTED, "LZH through our own x", "result %d, got %r\n%s" % (rc, sorted(back), out))
    for label, name in ROWS:
        check(name in out, "%s in the UTF-8 output of x" % label, "not named:\n%s" % out)
    # the peers read the CP932 form
    lx = os.path.join(root, "back-lhasa")
    os.makedirs(lx)
    rc, out = tool(["lhasa", "xw=" + lx, A["lzh"]])
    got = {}
    for dirpath, dirs, fnames in os.walk(lx.encode()):
        for f in fnames:
            p = os.path.join(dirpath, f)
            got[os.path.relpath(p, lx.encode()).replace(os.sep.encode(), b"/")] = open(p, "rb").read()
    want = {cp932_form(n): d for n, d in EXPECTED.items()}
    check(rc == 0 and got == want, "LZH through lhasa (the CP932 form)", "result %d, got %r" % (rc, sorted(got)))
    rc, out = tool(["jlha", "l", A["lzh"]])
    rows = [line for line in out.splitlines() if line.split() and line.split()[0].startswith("[")]
    check(rc == 0 and len(rows) >= len(EXPECTED), "LZH opens in jlha", "result %d:\n%s" % (rc, out))

# two names with one CP932 form are two entries, kept apart when the archive
# is updated; x picks one of them by its real name
twins = os.path.join(root, "twins")
TWINS = {"Café.txt": b"e acute\n", "Cafè.txt": b"e grave\n", "plain.txt": b"plain\n"}
for n, d in TWINS.items():
    write(os.path.join(twins, n), d)
tw = os.path.join(out_dir, "twins.lzh")
tw_cmd = 'u -+ -a1 -n "%s" ' % win(tw) + " ".join('"%s\\%s"' % (win(twins), n) for n in sorted(TWINS))
for turn in ("made", "updated"):
    if turn == "updated":
        TWINS["Cafè.txt"] = b"e grave, newer\n"
        write(os.path.join(twins, "Cafè.txt"), TWINS["Cafè.txt"])
        t = os.path.getmtime(os.path.join(twins, "Cafè.txt")) + 10
        os.utime(os.path.join(twins, "Cafè.txt"), (t, t))
    rc, out = utf8(UNLHA, tw_cmd)
    forms = sorted(f for f, _ in lzh_entries(open(tw, "rb").read())) if os.path.exists(tw) else []
    check(rc == 0 and forms == [b"Caf_.txt", b"Caf_.txt", b"plain.txt"], "two names of one CP932 form, " + turn,
          "result %d, entries %r\n%s" % (rc, forms, out))
    rc, out, back = our_lzh_x(tw, os.path.join(root, "back-twins"))
    check(back == TWINS, "two names of one CP932 form, %s, through x" % turn, "got %r" % back)
dest = os.path.join(root, "back-twin-one")
os.makedirs(dest)
rc, out = utf8(UNLHA, 'x -+ -a2 -jf0 -n "%s" "%s\\" Café.txt' % (win(tw), win(dest)))
check(rc == 0 and files_of(tree(dest)) == {"Café.txt": b"e acute\n"}, "x of one name CP932 cannot hold",
      "result %d, got %r\n%s" % (rc, sorted(files_of(tree(dest))), out))
dest = os.path.join(root, "back-zip-one")
os.makedirs(dest)
rc, out = utf8(SEVENZIP, 'x -hide "%s" -o"%s\\" 한글.txt' % (win(A["zip"]), win(dest)))
check(rc == 0 and files_of(tree(dest)) == {"한글.txt": EXPECTED["한글.txt"]}, "x of one name from the ZIP",
      "result %d, got %r\n%s" % (rc, sorted(files_of(tree(dest))), out))

# another tool's UTF-16 headers go through the same safety checks as CP932 names
def u16(text):
    return text.replace("\\", "\uffff").encode("utf-16-le", "surrogatepass")


hostile = os.path.join(out_dir, "hostile.lzh")
write(hostile, archtest.level2([(1, b"safe1.txt"), (0x44, u16("..\\evil1.txt"))], b"one\n")
      + archtest.level2([(1, b"safe2.txt"), (0x45, u16("..\\"))], b"two\n")
      + archtest.level2([(1, b"ok.txt"), (0x44, u16("Café.txt"))], b"three\n") + b"\0")
dest = os.path.join(root, "hostile", "dest")
rc, out, back = our_lzh_x(hostile, dest)
check(rc == 8 and back == {"Café.txt": b"three\n"} and set(os.listdir(os.path.dirname(dest))) == {"dest"},
      "UTF-16 names that climb out of the folder", "result %d, got %r\n%s" % (rc, sorted(back), out))

# the self-extracting programs write the real names
for kind in ("7z.exe", "lzh.exe"):
    if os.path.exists(A[kind]):
        rc, back = run_program(A[kind], os.path.join(root, "back-" + kind.replace(".", "-")))
        check(rc == 0 and back == EXPECTED, "self-extracting %s" % kind, "result %d, got %r" % (rc, sorted(back)))

# ---- names CP932 has, through ordinal 1: the same archives as through the UTF-8 entry

src932 = os.path.join(root, "src932")
names932 = [n for _, n in ROWS if fits_cp932(n)] + ["plain.txt"]
for n in names932:
    write(os.path.join(src932, n), ("contents of %s\n" % n).encode("utf-8"))
p932 = " ".join('"%s\\%s"' % (win(src932), n) for n in names932)
pairs932 = " ".join('"%s\\" "%s"' % (win(src932), n) for n in names932)
for kind, lib, template in (("zip", SEVENZIP, 'u -tzip -hide "%s" ' + p932), ("7z", SEVENZIP, 'u -t7z -hide "%s" ' + p932),
                            ("lzh", UNLHA, 'u -+ -d1 -n "%s" ' + pairs932)):
    row = "CP932 names to %s through both entries" % kind
    one, eight = os.path.join(out_dir, "ord1." + kind), os.path.join(out_dir, "utf8." + kind)
    rc1, out1 = archtest.run(lib, template % win(one), raw=True)
    rc8, out8 = utf8(lib, template % win(eight))
    check(rc1 == 0 and rc8 == 0, row, "results %d and %d" % (rc1, rc8))
    if not (os.path.exists(one) and os.path.exists(eight)):
        continue
    check(open(one, "rb").read() == open(eight, "rb").read(), row, "the archives differ")
    for n in names932:
        check(cp932_form(n) in out1, row, "the CP932 output does not name %r" % n)
    if kind == "lzh":
        for form, types in lzh_entries(open(one, "rb").read()):
            check(0x44 not in types and 0x45 not in types, row, "a UTF-16 header on %r" % form)
        check(sorted(f for f, _ in lzh_entries(open(one, "rb").read())) == sorted(cp932_form(n) for n in names932),
              row, "the CP932 names are not stored as they are")
    if kind == "zip":
        with zipfile.ZipFile(one, metadata_encoding="cp932") as z:
            check(sorted(z.namelist()) == sorted(names932), row, "got %r" % z.namelist())

# ---- short names in the command store the long names

srcs = os.path.join(root, "short")
LONG_FILE, LONG_DIR, INNER = "Café long name.txt", "Ünï long folder", "inner file name.txt"
write(os.path.join(srcs, LONG_FILE), b"long file\n")
write(os.path.join(srcs, LONG_DIR, INNER), b"inner file\n")
rc1, short_file = probe(["short", win(os.path.join(srcs, LONG_FILE))])
rc2, short_inner = probe(["short", win(os.path.join(srcs, LONG_DIR, INNER))])
short_file, short_inner = short_file.rsplit("\\", 1)[-1], short_inner.split("\\")[-2:]
if rc1 != 0 or rc2 != 0 or "~" not in short_file or "~" not in short_inner[0]:
    check(False, "short names", "Wine gave no short names: %r %r" % (short_file, short_inner))
else:
    short_dir = short_inner[0]
    want = {LONG_FILE: b"long file\n", LONG_DIR + "/" + INNER: b"inner file\n"}
    for kind, lib, cmd in (
            ("zip", SEVENZIP, 'u -tzip -hide -r "%%s" "%s\\%s" "%s\\%s"' % (win(srcs), short_file, win(srcs), short_dir)),
            ("7z", SEVENZIP, 'u -t7z -hide -r "%%s" "%s\\%s" "%s\\%s"' % (win(srcs), short_file, win(srcs), short_dir)),
            ("lzh", UNLHA, 'u -+ -d1 -n "%%s" "%s\\" "%s" "%s\\" "%s\\%s"'
             % (win(srcs), short_file, win(srcs), short_dir, "\\".join(short_inner[1:])))):
        row = "short names %s, %s to %s" % (short_file, "\\".join(short_inner), kind)
        archive = os.path.join(out_dir, "short." + kind)
        rc, out = archtest.run(lib, cmd % win(archive))  # ordinal 1: the short names are ASCII
        if not check(rc == 0, row, "result %d:\n%s" % (rc, out)):
            continue
        if kind == "lzh":
            rc, out, back = our_lzh_x(archive, os.path.join(root, "back-short-lzh"))
        else:
            rc, back = extract_7zz(archive, os.path.join(root, "back-short-" + kind))
        check(back == want, row, "stored %r" % sorted(back))

# ---- look-alikes: what the CP932 conversion best-fits, asked of Windows itself

rc, text = probe(["bestfit"])
units = []
for line in text.splitlines():
    u, b = line.split()
    units.append((int(u, 16), int(b, 16)))
check(rc == 0 and len(units) > 0, "the best-fit probe", "result %d: %r" % (rc, text[:200]))
print("code units the CP932 conversion best-fits onto a look-alike (%d): %s"
      % (len(units), " ".join("U+%04X->%r" % (u, chr(b)) for u, b in units)), flush=True)
# Each code unit in a folder of its own (U+00C0 and U+00E0 are one name to
# the file system), beside its look-alike.
look = os.path.join(root, "look")
named = {}
for u, b in units:
    name = "%04X/a%sb.txt" % (u, chr(u))
    named[name] = ("named U+%04X\n" % u).encode()
    write(os.path.join(look, name), named[name])
    if chr(b) in ':*?"<>|':
        continue  # no file can have the name it would become
    alike = "%04X/a/b.txt" % u if chr(b) in "\\/" else "%04X/a%sb.txt" % (u, chr(b))  # "a\b.txt": another folder
    write(os.path.join(look, alike), b"the look-alike\n")
on_disk = files_of(tree(look))
listed = " ".join('"%s\\%s"' % (win(look), n.replace("/", "\\")) for n in sorted(named))
pairs_look = " ".join('"%s\\" "%s"' % (win(look), n.replace("/", "\\")) for n in sorted(named))
by_last = {n.split("/")[1]: d for n, d in named.items()}
for kind, lib, cmd in (("zip", SEVENZIP, 'u -tzip -hide "%s" ' + listed), ("7z", SEVENZIP, 'u -t7z -hide "%s" ' + listed),
                       ("lzh", UNLHA, 'u -+ -d1 -n "%s" ' + pairs_look)):
    row = "look-alikes named one by one, %s" % kind
    archive = os.path.join(out_dir, "look." + kind)
    rc, out = utf8(lib, cmd % win(archive))
    if not check(rc == 0, row, "result %d:\n%s" % (rc, out[-2000:])):
        continue
    if kind == "lzh":
        rc, out, back = our_lzh_x(archive, os.path.join(root, "back-look-lzh"))
        want = named
        lx = os.path.join(root, "back-look-lhasa")
        os.makedirs(lx)
        tool(["lhasa", "xw=" + lx, archive])
        peers = set(files_of(tree(lx)))
        check(peers == {"%04X/a_b.txt" % u for u, _ in units}, row + " (lhasa)",
              "the CP932 forms are not a_b.txt: %r" % sorted(peers - {"%04X/a_b.txt" % u for u, _ in units}))
    else:
        rc, back = extract_7zz(archive, os.path.join(root, "back-look-" + kind))
        want = by_last
    wrong = sorted(n for n in want if back.get(n) != want[n])
    check(not wrong, row, "not stored as named: %r" % wrong)
    check(set(back) == set(want), row, "look-alikes stored: %r" % sorted(set(back) - set(want)))
# the folder walk, through both entries: every name with its own data
for kind, lib, entry, cmd in (("zip", SEVENZIP, "utf8", 'u -tzip -hide -r "%s" "%s"'),
                              ("zip", SEVENZIP, "ordinal 1", 'u -tzip -hide -r "%s" "%s"'),
                              ("lzh", UNLHA, "utf8", 'u -+ -a1 -r1 -n "%s" "%s\\*"'),
                              ("lzh", UNLHA, "ordinal 1", 'u -+ -a1 -r1 -n "%s" "%s\\*"')):
    row = "look-alikes in a folder walk, %s through %s" % (kind, entry)
    archive = os.path.join(out_dir, "walk-%s.%s" % (entry.replace(" ", ""), kind))
    command = cmd % (win(archive), win(look))
    rc, out = utf8(lib, command) if entry == "utf8" else archtest.run(lib, command)
    if not check(rc == 0, row, "result %d:\n%s" % (rc, out[-2000:])):
        continue
    if kind == "lzh":
        rc, out, back = our_lzh_x(archive, os.path.join(root, "back-walk-lzh"))
        want = on_disk
    else:
        rc, back = extract_7zz(archive, os.path.join(root, "back-walk-zip"))
        want = {("look/" + k): v for k, v in on_disk.items()}
    bad = sorted(set(back) ^ set(want) | {k for k in back if back[k] != want.get(k)})
    check(not bad, row, "differs: %r" % bad)

# ---- a password CP932 cannot hold, in the UTF-8 entry's -p switch

secret = os.path.join(root, "secret")
write(os.path.join(secret, "s.txt"), b"secret\n")
enc = os.path.join(out_dir, "enc.7z")
rc, out = tool(["env", "LC_ALL=C.UTF-8", "7zz", "a", "-t7z", "-bd", "-pCafé한", enc, os.path.join(secret, "s.txt")])
if check(rc == 0, "a 7z with the password Café한 (7zz)", out):
    for password, want_rc in (("Café한", 0), ("Cafe한", 13)):
        dest = os.path.join(root, "enc-" + str(want_rc))
        rc, out = utf8(SEVENZIP, 'x -hide -p%s "%s" -o"%s\\" *' % (password, win(enc), win(dest)))
        got = files_of(tree(dest)) if os.path.isdir(dest) else {}
        check(rc == want_rc and got == ({"s.txt": b"secret\n"} if want_rc == 0 else {}),
              "the password %s through the UTF-8 entry" % password, "result %d, got %r\n%s" % (rc, sorted(got), out))

# ---- the command text and the output of the UTF-8 entry

rc, out = utf8(SEVENZIP, b'u -tzip -hide "' + win(os.path.join(out_dir, "bad.zip")).encode() + b'" "caf\xe9.txt"')
check(rc == 1 and "not UTF-8" in out and not os.path.exists(os.path.join(out_dir, "bad.zip")),
      "a command text that is no UTF-8", "result %d:\n%s" % (rc, out))
for size in (23, 24, 25, 26, 40):
    rc, raw = archtest.run(SEVENZIP, 't "%s"' % win(A["zip"]), buffer=size, utf8=True, raw=True)
    try:
        raw.decode("utf-8")
        ok = len(raw) < size
    except UnicodeDecodeError:
        ok = False
    check(ok, "UTF-8 output in %d bytes" % size, "cut inside a character or too long: %r" % raw)

# arccmd -u takes the words of its own command line whole too
words = os.path.join(out_dir, "words.zip")
p = subprocess.run([archtest.WINE_EXEC, archtest.ARCCMD, "-u", SEVENZIP, "u", "-tzip", "-hide", win(words),
                    win(os.path.join(src, "Café.txt"))], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                   env=dict(ENV, QUORBEL_UI_LANGUAGE="en"), timeout=120)
if check(p.returncode == 0 and os.path.exists(words), "arccmd -u with the command as words",
         p.stdout.decode("utf-8", "replace")):
    with zipfile.ZipFile(words) as z:
        check(z.namelist() == ["Café.txt"], "arccmd -u with the command as words", "got %r" % z.namelist())

archtest.finish()
