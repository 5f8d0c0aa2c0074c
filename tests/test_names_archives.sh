#!/bin/sh
# Names CP932 lacks through the window and the real libraries, end to end:
# test_names.exe archives the table of names into LZH, ZIP and 7z through the
# UTF-8 entry; here python's zipfile, 7zz and libarchive (bsdtar) read the
# archives (libarchive reads the LZH's UTF-16 name headers), which must hold
# exactly the real names with their own contents.
# Without the libraries or the tools there is nothing to check.
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")/.." && pwd)
for library in UNLHA32.DLL 7-zip32.dll; do
    if [ ! -f "$build/bin/$library" ]; then
        echo "bin/$library not built: nothing to check"
        exit 0
    fi
done
for tool in 7zz python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool not installed: nothing to check"
        exit 0
    fi
done
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
root="$WINEPREFIX/drive_c/qbnames-real"
failed=0

QB_REAL_ARCHIVERS=1 "$here/scripts/wine-test" "$build/tests/test_names.exe" \
    --gtest_filter='Names.RealLibraries*' || { echo "FAILED: the jobs in Wine"; failed=1; }

LC_ALL=C.UTF-8 python3 - "$root" <<'PY' || failed=1
import ctypes, ctypes.util, os, subprocess, sys, tempfile, zipfile
root = sys.argv[1]
expected = {}
with open(os.path.join(root, "expected.txt"), encoding="utf-8") as f:
    for line in f.read().splitlines():
        name, content = line.split("\t")
        expected[name] = content.encode()
bad = 0
def compare(what, got):
    global bad
    if set(got) != set(expected):
        print("FAILED: %s holds %s, not %s" % (what, sorted(got), sorted(expected)))
        bad = 1
        return
    for name, data in got.items():
        if data != expected[name]:
            print("FAILED: %s: %s holds %r" % (what, name, data))
            bad = 1

# A ZIP name without the UTF-8 flag (bit 11) is in CP932, which zipfile reads as CP437.
def zip_name(info):
    return info.filename if info.flag_bits & 0x800 else info.filename.encode("cp437").decode("cp932")

with zipfile.ZipFile(os.path.join(root, "names.zip")) as z:
    compare("names.zip (zipfile)", {zip_name(i): z.read(i) for i in z.infolist() if not i.is_dir()})

out = tempfile.mkdtemp()
path = os.path.join(root, "names.7z")
listing = subprocess.run(["7zz", "l", "-slt", path], capture_output=True, text=True).stdout
paths = [l[7:] for l in listing.splitlines() if l.startswith("Path = ")][1:]
run = subprocess.run(["7zz", "x", "-y", "-o" + out, path], capture_output=True)
if run.returncode != 0:
    print("FAILED: 7zz x names.7z: %s" % run.stderr[-400:])
    bad = 1
got = {}
for p in paths:
    name = p.replace("\\", "/").rstrip("/")
    full = os.path.join(out, name)
    if os.path.isfile(full):
        with open(full, "rb") as f:
            got[name] = f.read()
compare("names.7z (7zz)", got)

# The LZH through libarchive, whose LZH reader takes the UTF-16 name headers.
lib = ctypes.util.find_library("archive")
if not lib:
    print("libarchive not installed: the LZH names are not checked")
else:
    la = ctypes.CDLL(lib)
    la.archive_read_new.restype = ctypes.c_void_p
    for f in ("archive_read_support_format_all", "archive_read_free"):
        getattr(la, f).argtypes = [ctypes.c_void_p]
    la.archive_read_set_options.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    la.archive_read_open_filename.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    la.archive_read_next_header.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
    la.archive_read_data.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
    la.archive_read_data.restype = ctypes.c_ssize_t
    la.archive_entry_pathname_utf8.restype = ctypes.c_char_p
    la.archive_entry_pathname_utf8.argtypes = [ctypes.c_void_p]
    la.archive_entry_filetype.argtypes = [ctypes.c_void_p]
    a = la.archive_read_new()
    la.archive_read_support_format_all(a)
    la.archive_read_set_options(a, b"lha:hdrcharset=CP932")
    got = {}
    if la.archive_read_open_filename(a, os.path.join(root, "names.lzh").encode(), 65536) != 0:
        print("FAILED: libarchive does not open names.lzh")
        bad = 1
    else:
        e = ctypes.c_void_p()
        buffer = ctypes.create_string_buffer(65536)
        while la.archive_read_next_header(a, ctypes.byref(e)) in (0, -20):
            name = la.archive_entry_pathname_utf8(e).decode("utf-8").replace("\\", "/").rstrip("/")
            folder = la.archive_entry_filetype(e) == 0o040000
            data = b""
            while True:
                n = la.archive_read_data(a, buffer, 65536)
                if n <= 0:
                    break
                data += buffer.raw[:n]
            if not folder:
                got[name] = data
    la.archive_read_free(a)
    compare("names.lzh (libarchive)", got)
sys.exit(bad)
PY

rm -rf "$root"
exit $failed
