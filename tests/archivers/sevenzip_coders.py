"""7z folders of the zstd build of 7-Zip's coders, which the 7zz here does not
read: Zstandard (04F71101), Brotli (04F71102) and LZ4 (04F71104), from
sevenz_coders_gen.py over Debian's Python bindings, plain and in the
multithreaded writers' frames, and Zstandard from py7zr. Each archive extracts byte for byte through x and passes t; the peer is
the generator, which reads each stream back through the bindings, and py7zr,
which reads the Zstandard archives. 7zz lists each archive with its method.
Damaged streams end in result 6 and leave no file."""
import os
import shutil
import subprocess
import sys

from archtest import HERE, check, finish, scratch, seven_zip, tool, tree, win

METHODS = ["zstd", "brotli", "lz4"]
IDS = {"zstd": "04F71101", "brotli": "04F71102", "lz4": "04F71104"}

root = scratch("coders")
made = os.path.join(root, "made")
os.makedirs(made)
# The generator needs Debian's bindings: the interpreter running this test
# when it has them, else the system's.
python = sys.executable
if subprocess.run([python, "-c", "import brotli, lz4.frame, py7zr, zstandard"], capture_output=True).returncode:
    python = "/usr/bin/python3"
p = subprocess.run([python, os.path.join(HERE, "sevenz_coders_gen.py"), made], capture_output=True, text=True)
check(p.returncode == 0, "generator", "failed (scripts/setup installs python3-py7zr and the bindings):\n" + p.stderr)

rows = sorted(f[:-3] for f in os.listdir(made) if f.endswith(".7z") and f.split("-")[0] in METHODS)
check(len(rows) >= 6 * len(METHODS), "rows", "the generator wrote %s" % rows)
for row in rows:
    path = os.path.join(made, row + ".7z")
    want = open(os.path.join(made, row + ".data"), "rb").read()
    method = row.split("-")[0]
    rc, out = tool(["7zz", "l", "-slt", path])
    check("Method = " + IDS[method] in out, row, "7zz lists otherwise:\n" + out)
    dest = os.path.join(root, "out-" + row)
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    check(rc == 0 and tree(dest) == {"data.bin": want}, row, "x gave %d:\n%s" % (rc, out))
    if "-mt-text" in row:  # t once per method and framing
        rc, out = seven_zip('t -hide "%s"' % win(path))
        check(rc == 0, row, "t gave %d:\n%s" % (rc, out))
    shutil.rmtree(dest, ignore_errors=True)

# Damage inside the packed stream (it starts at byte 32): garbage over its
# middle, or the first frame's magic.
garbage = lambda d: d[:40] + b"\x5a" * 3000 + d[3040:]
magic = lambda d: d[:32] + b"\0\0\0\0" + d[36:]
for method, row, damage in [("zstd", "garbage", garbage), ("brotli", "magic", magic), ("lz4", "garbage", garbage)]:
    name = "%s-%s" % (method, row)
    data = open(os.path.join(made, method + "-mt-text.7z"), "rb").read()
    path = os.path.join(root, name + ".7z")
    with open(path, "wb") as f:
        f.write(damage(data))
    dest = os.path.join(root, "out-" + name)
    rc, out = seven_zip('t -hide "%s"' % win(path))
    check(rc == 6, name, "t gave %d, expected 6:\n%s" % (rc, out))
    rc, out = seven_zip('x "%s" -o"%s\\" *' % (win(path), win(dest)))
    check(rc == 6 and "data.bin" not in tree(dest), name, "x gave %d, left %s:\n%s" % (rc, sorted(tree(dest)), out))

finish()
