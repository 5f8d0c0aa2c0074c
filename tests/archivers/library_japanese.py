"""The libraries' output under a Japanese user interface, under Wine.

Each command runs twice, with a Japanese and with an English UI (code page
932 both): the result is the same, the output has the same lines with the
same names, sizes, offsets and methods, and the Japanese run has the
Japanese lines expected of it. A small output buffer still holds the
Japanese summary last. The self-extracting program's unattended messages
end with the frame's details in the UI's language.

usage: library_japanese.py BUILD"""
import os
import re
import subprocess
import sys

from archtest import BUILD, check, finish, run, scratch, win, write

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "hostile"))
import make_hostile  # noqa: E402

UNLHA = os.path.join(BUILD, "bin", "UNLHA32.DLL")
SEVENZIP = os.path.join(BUILD, "bin", "7-zip32.dll")
WINE_EXEC = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                         "scripts", "wine-exec")
if not (os.path.exists(UNLHA) and os.path.exists(SEVENZIP)):
    print("the libraries are not built: nothing to check")
    sys.exit(0)

root = scratch("japanese")
src = os.path.join(root, "in")
write(os.path.join(src, "報告書.txt"), "報告 1\n" * 300)
write(os.path.join(src, "b.bin"), bytes(range(256)) * 8)
lzh = os.path.join(root, "a.lzh")
zip_ = os.path.join(root, "a.zip")
sz = os.path.join(root, "a.7z")
junk = os.path.join(root, "junk.txt")
write(junk, "this is no archive at all\n" * 4)
# the second header's checksum does not match: damage at a known offset
good = make_hostile.lzh_level0("a.txt", b"a\n") + make_hostile.lzh_level0("b.txt", b"b\n") + b"\0"
bad = bytearray(good)
second = good[0] + 2 + 2
bad[second + 1] ^= 0xFF
damaged = os.path.join(root, "damaged.lzh")
write(damaged, bytes(bad))
unsafe = os.path.join(root, "unsafe.lzh")
write(unsafe, make_hostile.make_lzh([("x", "..\\evil.txt", None), ("y", "ok.txt", None)]))
files = '"%s" "%s"' % (win(os.path.join(src, "報告書.txt")), win(os.path.join(src, "b.bin")))

# name, library, command (a function of the run's folder suffix), Japanese
# texts the output must hold, line by line from the end (None: any line).
cases = [
    ("LZH compress", UNLHA, lambda s: 'u -a1 "%s%s" %s' % (win(lzh), s, files),
     [r"^2 ファイル、\d+ バイト -> \d+ バイト$"]),
    ("LZH test", UNLHA, lambda s: 't -n "%s"' % win(lzh + "en"),
     [r"^2 個の項目を検査しました。すべて正常です$", r"  OK$"]),
    ("LZH extract", UNLHA, lambda s: 'x -a1 "%s" "%s\\"' % (win(lzh + "en"), win(os.path.join(root, "x" + s))),
     [r"^2 個のファイルを解凍しました$"]),
    ("LZH not an archive", UNLHA, lambda s: 't -n "%s"' % win(junk), [r"^.*junk\.txt は LZH 書庫ではありません$"]),
    ("LZH damaged", UNLHA, lambda s: 't -n "%s"' % win(damaged),
     [r"^壊れた書庫: 位置 %d のヘッダーのチェックサムが違います$" % second]),
    ("LZH unsafe name", UNLHA, lambda s: 'x -a1 "%s" "%s\\"' % (win(unsafe), win(os.path.join(root, "u" + s))),
     [r"^1 個のファイルを解凍しました$", r"^ok\.txt  \d+  -lh0-$", r"^拒否: \.\.\\evil\.txt \(「\.\.」の部分\)$"]),
    ("LZH missing input", UNLHA, lambda s: 'u -a1 "%s%s" "%s"' % (win(lzh), s, win(os.path.join(src, "nai.txt"))),
     [r"^ファイルが見つかりません: .*nai\.txt$"]),
    ("ZIP compress", SEVENZIP, lambda s: 'u -tzip "%s%s" %s' % (win(zip_), s, files),
     [r"^.*a\.zip\w*: 2 個のファイルを追加・更新、0 個の項目はそのまま \(0 個は新しくない\)、\d+ バイト$",
      r"^追加  b\.bin  2048  \d+  Deflate$"]),
    ("7z compress", SEVENZIP, lambda s: 'u -t7z "%s%s" %s' % (win(sz), s, files),
     [r"^.*a\.7z\w*: 2 個のファイルを追加・更新、0 個の項目はそのまま \(0 個は新しくない\)、\d+ バイト$"]),
    ("7z test", SEVENZIP, lambda s: 't -hide "%s"' % win(sz + "en"),
     [r"^.*a\.7zen: 2 個のファイル、エラーはありません$", r"^検査  .*  OK$"]),
    ("7z extract", SEVENZIP, lambda s: 'x -hide -o"%s\\" "%s"' % (win(os.path.join(root, "z" + s)), win(sz + "en")),
     [r"^2 個のファイルを .* に解凍しました$", r"^解凍  "]),
    ("7z not an archive", SEVENZIP, lambda s: 't -hide "%s"' % win(junk), [r"^ZIP・7z 書庫ではありません: .*junk\.txt$"]),
    ("bad command", SEVENZIP, lambda s: '-x', [r"^コマンドが正しくありません: "]),
]

numbers = re.compile(r"\d+")
for name, library, command, expected in cases:
    ja_rc, ja = run(library, command("ja"), ui="ja")
    en_rc, en = run(library, command("en"), ui="en")
    ja_lines, en_lines = ja.replace("\r", "").splitlines(), en.replace("\r", "").splitlines()
    check(ja_rc == en_rc, name, "result %d under a Japanese UI, %d under an English one" % (ja_rc, en_rc))
    if not check(len(ja_lines) == len(en_lines), name, "lines differ:\n%s\n--\n%s" % (ja, en)):
        continue
    for k, (j, e) in enumerate(zip(ja_lines, en_lines)):
        # sizes, offsets, counts (the runs' folders end in "ja" and "en")
        check(numbers.findall(j.replace("ja", "")) == numbers.findall(e.replace("en", "")), name,
              "line %d: the numbers differ: %r / %r" % (k, j, e))
    for k, pattern in enumerate(expected):
        line = ja_lines[-1 - k] if k < len(ja_lines) else ""
        check(re.search(pattern, line), name, "line %d from the end: %r does not match %r" % (k, line, pattern))
    # the same run in English for comparison reads English
    check(not re.search(r"[\u3040-\u30ff\u4e00-\u9fff]", en.replace("報告書", "")), name,
          "Japanese in the English output: %r" % en)

# A small buffer: the Japanese summary stays last, within the size.
many = os.path.join(root, "many")
for i in range(30):
    write(os.path.join(many, "資料%02d.txt" % i), "x" * i)
rc, text = run(UNLHA, 'u -a1 "%s" "%s\\*.txt"' % (win(os.path.join(root, "many.lzh")), win(many)), buffer=200, ui="ja")
raw = text.encode("cp932")
check(rc == 0 and len(raw) < 200, "small buffer", "result %d, %d bytes" % (rc, len(raw)))
check(re.search(r"\.\.\.\r+\n30 ファイル、435 バイト -> \d+ バイト\r+\n$", text), "small buffer",
      "no gap and Japanese summary at the end: %r" % text[-120:])

# The self-extracting program: a program whose archive is cut short ends with
# the frame's reason, in Japanese under a Japanese UI and in English otherwise.
exe = os.path.join(root, "p.exe")
rc, text = run(UNLHA, 'u -a1 -gw2 "%s" %s' % (win(exe), files))
check(rc == 0, "program", "result %d: %s" % (rc, text))
data = open(exe, "rb").read()
stub_size = os.path.getsize(os.path.join(BUILD, "archivers", "sfx", "sfxstub.exe"))
cut = os.path.join(root, "cut.exe")
write(cut, data[:stub_size + (len(data) - stub_size) // 2])
for ui, expected in (("ja", r"書庫が付いていないか、書庫が壊れています。\r?\n\(壊れた書庫: 位置 \d+ の項目がファイルの終わりを越えています\)"),
                     ("en", r"書庫が付いていないか、書庫が壊れています。\r?\n\(damaged archive: the entry at offset \d+ runs past the end of the file\)")):
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"), QUORBEL_UI_LANGUAGE=ui)
    p = subprocess.run([WINE_EXEC, cut, "-o" + win(os.path.join(root, "sfx-" + ui))], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=env, timeout=120)
    message = p.stderr.decode("cp932", "replace")
    check(p.returncode == 6, "damaged program (%s)" % ui, "exit %d" % p.returncode)
    check(re.search(expected, message), "damaged program (%s)" % ui, "message %r" % message)

finish()
