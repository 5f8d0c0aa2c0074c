"""The progress window of both libraries during jobs of known size, read from
arccmd's helper thread (arccmd -s) while a slowed clock (-d: each progress
call of the library takes 25 or 60 ms) keeps each job running for a second
or so: the title names the action and the archive, the files count up to
the number the command handles ("7 / 24 files"), the percentage follows the
bar and never goes back, in English and in Japanese (u, x, t of both
libraries; s and j of UNLHA32.DLL: one file each); a cancel still ends with 9
and leaves no archive and no program. During the walk of the folders before
the first file, the window counts the files found, and its cancel button
ends the walk."""
import os
import random
import re

from archtest import BUILD, check, finish, level2, run, scratch, win, write

SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")
UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")

d = scratch("progress")
src = os.path.join(d, "src")
rnd = random.Random(29)
for folder in range(3):
    for k in range(8):
        p = os.path.join(src, "f%d" % folder, "file%d.bin" % k)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(bytes(rnd.getrandbits(8) for _ in range(12288)))
FILES = 24


SEARCHING = {"en": re.compile(r"Looking for files\.\.\. ([\d,]+) found$"),
             "ja": re.compile(r"ファイルを探しています… ([\d,]+) 個$")}


def samples(err, searching=False):
    """The progress window's texts of each sample: [title, name, bar, percent, files, left, speed, cancel];
    those of the walk before the first file (the files found in the name's place), or those after it."""
    out = []
    for line in "".join(err).splitlines():
        if line.startswith("arccmd: progress: "):
            parts = line[len("arccmd: progress: "):].split(" | ")
            if len(parts) != 8:
                continue
            walk = any(p.match(parts[1]) for p in SEARCHING.values())
            # empty texts after the walk: the window is being taken down
            if walk == searching and (searching or parts[3]):
                out.append(parts)
    return out


def watch(row, library, command, title, action, files_word, ui="en", files_all=FILES, slow=25):
    err = []
    rc, out = run(library, command, sample=60, slow=slow, stderr=err, ui=ui)
    check(rc == 0, row, "result %d: %s" % (rc, out))
    got = samples(err)
    print("%s: %d samples" % (row, len(got)))
    if not check(len(got) >= 3, row, "the window was read at least three times, got %d" % len(got)):
        return
    last_percent, last_files = -1, -1
    for s in got:
        t, name, bar, percent, files = s[0], s[1], s[2], s[3], s[4]
        check(t == title, row, "title %r, expected %r" % (t, title))
        check(name.startswith(action), row, "name %r starts with %r" % (name, action))
        m = re.match(r"bar=(\d+)/1000$", bar)
        pm = re.match(r"(\d+)%$", percent)
        fm = re.match(r"(\d+) / (\d+) %s$" % files_word, files)
        if not (check(m and pm, row, "bar %r and percent %r" % (bar, percent)) and
                check(fm, row, "files %r" % files)):
            continue
        # the percentage is read after the bar: never behind it
        check(int(pm.group(1)) >= int(m.group(1)) // 10, row, "percent %s follows the bar %s" % (percent, bar))
        check(int(pm.group(1)) >= last_percent, row, "the percentage never goes back: %s after %d" % (percent, last_percent))
        check(int(fm.group(2)) == files_all, row, "the files of all: %s, expected %d" % (files, files_all))
        check(last_files <= int(fm.group(1)) <= files_all, row, "the files count up: %s after %d" % (files, last_files))
        last_percent, last_files = int(pm.group(1)), int(fm.group(1))
    if files_all > 1:
        check(any(0 < int(re.match(r"(\d+)", s[4]).group(1)) < files_all for s in got if re.match(r"\d+", s[4])),
              row, "a sample in the middle of the job: %r" % [s[4] for s in got])
    else:
        check(any(0 < int(re.match(r"(\d+)", s[3]).group(1)) < 100 for s in got), row,
              "a sample in the middle of the copy: %r" % [s[3] for s in got])


tree = win(src) + "\\"
rows = [
    ("7z u", SEVENZIP, 'u -t7z -r "%s" "%s"' % (win(os.path.join(d, "p.7z")), tree), "Compressing - p.7z",
     "Compressing: "),
    ("7z x", SEVENZIP, 'x "%s" -o"%s\\" *' % (win(os.path.join(d, "p.7z")), win(os.path.join(d, "x7"))),
     "Extracting - p.7z", "Extracting: "),
    ("7z t", SEVENZIP, 't "%s"' % win(os.path.join(d, "p.7z")), "Testing - p.7z", "Testing: "),
    ("zip u", SEVENZIP, 'u -tzip -r "%s" "%s"' % (win(os.path.join(d, "p.zip")), tree), "Compressing - p.zip",
     "Compressing: "),
    ("zip x", SEVENZIP, 'x "%s" -o"%s\\" *' % (win(os.path.join(d, "p.zip")), win(os.path.join(d, "xz"))),
     "Extracting - p.zip", "Extracting: "),
    ("lzh a", UNLHA, 'a -r2 -x1 "%s" "%s*"' % (win(os.path.join(d, "p.lzh")), tree), "Compressing - p.lzh",
     "Compressing: "),
    ("lzh x", UNLHA, 'x "%s" "%s\\"' % (win(os.path.join(d, "p.lzh")), win(os.path.join(d, "xl"))),
     "Extracting - p.lzh", "Extracting: "),
    ("lzh t", UNLHA, 't "%s"' % win(os.path.join(d, "p.lzh")), "Testing - p.lzh", "Testing: "),
]
for row, library, command, title, action in rows:
    watch(row, library, command, title, action, "files")

# Japanese: the title and the count in Japanese, a Japanese archive name.
watch("zip u, Japanese", SEVENZIP, 'u -tzip -r "%s" "%s"' % (win(os.path.join(d, "資料.zip")), tree),
      "圧縮中 - 資料.zip", "圧縮しています: ", "ファイル", ui="ja")

# The self-extracting program made from an LZH archive of 1 MiB (s) and the
# archive taken back out of it (j): one file each, copied in 64 KiB pieces.
big = os.path.join(d, "big.lzh")
write(big, level2([(1, b"zeros.bin")], bytes(1 << 20)) + b"\0")
watch("lzh s", UNLHA, 's "%s" "%s\\"' % (win(big), win(os.path.join(d, "sfx"))),
      "Making a self-extracting program - big.lzh", "Making a self-extracting program: ", "files", files_all=1,
      slow=60)
watch("lzh j", UNLHA, 'j "%s" "%s"' % (win(os.path.join(d, "back.lzh")), win(os.path.join(d, "sfx", "big.exe"))),
      "Taking out the LZH archive - back.lzh", "Taking out the LZH archive: ", "files", files_all=1, slow=60)
with open(big, "rb") as a, open(os.path.join(d, "back.lzh"), "rb") as b:
    check(a.read() == b.read(), "lzh j", "the archive taken out is the one put in")

before = set(os.listdir(os.path.join(d, "sfx")))
rc, out = run(UNLHA, 's "%s" "%s\\" -grcancelled.exe' % (win(big), win(os.path.join(d, "sfx"))), cancel_after=600,
              slow=60)
check(rc == 9, "cancel lzh s", "result %d, expected 9: %s" % (rc, out))
check(set(os.listdir(os.path.join(d, "sfx"))) == before, "cancel lzh s", "no program and no temporary file")

# A cancel during a slow job: result 9, no archive, no temporary file.
for row, library, name in [("cancel lzh", UNLHA, "c.lzh"), ("cancel 7z", SEVENZIP, "c.7z")]:
    command = ('a -r2 -x1 "%s" "%s*"' if library == UNLHA else 'u -t7z -r "%s" "%s"') % (
        win(os.path.join(d, name)), tree)
    err = []
    before = set(os.listdir(d))
    rc, out = run(library, command, cancel_after=700, slow=25, stderr=err)
    check(rc == 9, row, "result %d, expected 9: %s" % (rc, out))
    check(set(os.listdir(d)) == before, row, "no archive and no temporary file: %s" % (set(os.listdir(d)) - before))

# The same while one large file is compressed in blocks on the worker threads.
one = os.path.join(d, "one")
os.makedirs(one, exist_ok=True)
write(os.path.join(one, "large.bin"), os.urandom(4 << 20) * 3)
before = set(os.listdir(d))
rc, out = run(SEVENZIP, 'u -t7z "%s" "%s"' % (win(os.path.join(d, "c1.7z")), win(os.path.join(one, "large.bin"))),
              cancel_after=700)
check(rc == 9, "cancel 7z in blocks", "result %d, expected 9: %s" % (rc, out))
check(set(os.listdir(d)) == before, "cancel 7z in blocks",
      "no archive and no temporary file: %s" % (set(os.listdir(d)) - before))

# The walk before the first file: a tree of many folders (no progress call for
# a folder after the walk, so that the rows stay short), each file and folder
# looked at taking the slowed clock's 15 ms. The window shows the files found
# so far in the name's place, counting up, and nothing else yet; its cancel
# button ends the walk with 9, no archive and no temporary file, and an
# archive that was there is left as it was.
def tree_of_folders(name, folders):
    root = os.path.join(d, name)
    for k in range(folders):
        os.makedirs(os.path.join(root, "d%03d" % k), exist_ok=True)
    write(os.path.join(root, "d000", "a.txt"), b"a" * 5000)
    write(os.path.join(root, "zz.txt"), b"z" * 7000)
    return win(root) + "\\"


WALKED = 150 + 2  # the folders and the two files
walk = tree_of_folders("walk", 150)
for row, library, command, title, ui in [
    ("7z u, walk", SEVENZIP, 'u -t7z -r "%s" "%s"' % (win(os.path.join(d, "w.7z")), walk), "Compressing - w.7z", "en"),
    ("lzh a, walk", UNLHA, 'a -r2 -x1 "%s" "%s*"' % (win(os.path.join(d, "w.lzh")), walk), "Compressing - w.lzh", "en"),
    ("zip u, walk, Japanese", SEVENZIP, 'u -tzip -r "%s" "%s"' % (win(os.path.join(d, "w.zip")), walk),
     "圧縮中 - w.zip", "ja"),
]:
    err = []
    rc, out = run(library, command, sample=60, slow=15, stderr=err, ui=ui)
    check(rc == 0, row, "result %d: %s" % (rc, out))
    got = samples(err, searching=True)
    print("%s: %d samples of the walk" % (row, len(got)))
    check(len(got) >= 3, row, "the window was read at least three times during the walk, got %d" % len(got))
    last = -1
    # (the texts are read one by one: the last sample of the walk may have
    # caught the first file's counts after its name)
    for k, (t, name, bar, percent, files, left, speed, _) in enumerate(got):
        m = SEARCHING[ui].match(name)
        found = int(m.group(1).replace(",", ""))
        check(t == title, row, "title %r, expected %r" % (t, title))
        check(last <= found <= WALKED, row, "the files found count up: %r after %d" % (name, last))
        check(k == len(got) - 1 or (bar, percent, files, left, speed) == ("bar=0/1000", "", "", "", ""), row,
              "only the files found during the walk: %r" % [bar, percent, files, left, speed])
        last = found
    check(any(0 < int(SEARCHING[ui].match(g[1]).group(1).replace(",", "")) < WALKED for g in got), row,
          "a sample in the middle of the walk: %r" % [g[1] for g in got])

many = tree_of_folders("many", 600)  # long enough to be cancelled, whatever the machine
existing = os.path.join(d, "kept.7z")
rc, out = run(SEVENZIP, 'u -t7z "%s" "%s"' % (win(existing), win(os.path.join(d, "walk", "zz.txt"))))
check(rc == 0, "cancel in the walk", "the archive to keep: result %d: %s" % (rc, out))
with open(existing, "rb") as f:
    kept = f.read()
for row, library, command, line in [
    ("cancel 7z in the walk", SEVENZIP, 'u -t7z -r "%s" "%s"' % (win(os.path.join(d, "cw.7z")), many),
     "cancelled; no archive was made"),
    ("cancel lzh in the walk", UNLHA, 'a -r2 -x1 "%s" "%s*"' % (win(os.path.join(d, "cw.lzh")), many), "cancelled"),
    ("cancel 7z update in the walk", SEVENZIP, 'u -t7z -r "%s" "%s"' % (win(existing), many),
     "cancelled; the archive is left as it was"),
]:
    before = set(os.listdir(d))
    rc, out = run(library, command, cancel_after=700, slow=15)
    check(rc == 9, row, "result %d, expected 9: %s" % (rc, out))
    check(line in out, row, "the line %r in %r" % (line, out))
    check(set(os.listdir(d)) == before, row, "no archive and no temporary file: %s" % (set(os.listdir(d)) - before))
with open(existing, "rb") as f:
    check(f.read() == kept, "cancel 7z update in the walk", "the archive is left as it was")

finish()
