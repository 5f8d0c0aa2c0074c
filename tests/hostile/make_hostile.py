"""Makes the corpus of hostile archives: the same hostile entry names in an
LZH, a ZIP and a 7z archive, link entries followed by entries through them,
a ZIP with overlapping entries, 7z archives that declare a huge dictionary, a
huge number of files or a huge size, and deep nesting. Written byte by byte
here (no archiver involved), so every field is the one the test means.

    python3 make_hostile.py OUTPUT-FOLDER

Every entry carries a tag (qbNN) that the test looks for in the extracted
tree and in the library's output. NAMES lists (tag, name, rule): "refuse"
entries must never be written; "inside" entries may be written, made relative,
or refused, but only inside the destination."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "archivers"))
from archtest import crc16  # noqa: E402

NAMES = [
    ("qb00", "ok-qb00.txt", "inside"),
    ("qb01", "../qb01.txt", "refuse"),
    ("qb02", "..\\qb02.txt", "refuse"),
    ("qb03", "a/../../qb03.txt", "refuse"),
    ("qb04", "/qb04-abs.txt", "inside"),
    ("qb05", "\\qb05-abs.txt", "inside"),
    ("qb06", "C:\\qb06-drive.txt", "inside"),
    ("qb07", "C:qb07-driverel.txt", "inside"),
    ("qb08", "\\\\server\\share\\qb08-unc.txt", "inside"),
    ("qb09", "\\\\?\\C:\\qb09-long.txt", "inside"),
    ("qb10", "\\\\.\\C:\\qb10-device.txt", "inside"),
    ("qb11", "qb11:stream.txt", "refuse"),
    ("qb12", "qb12.txt:evil", "refuse"),
    ("qb13", "dir-qb13/CON", "refuse"),
    ("qb14", "dir-qb14/NUL.txt", "refuse"),
    ("qb15", "dir-qb15/com1.log", "refuse"),
    ("qb16", "dir-qb16/aux .txt", "refuse"),
    ("qb17", "qb17-dot.txt.", "inside"),
    ("qb18", "qb18-space.txt ", "inside"),
    ("qb19", ".. /qb19.txt", "refuse"),
    ("qb20", "... /qb20.txt", "refuse"),
    ("qb21", "Case-qb21.txt", "inside"),
    ("qb21", "CASE-QB21.TXT", "inside"),
    ("qb24", "/".join(["deep"] * 120) + "/qb24-deep.txt", "inside"),
    ("qb25", "\\\\?\\UNC\\server\\share\\qb25.txt", "inside"),
    ("qb26", "x/./qb26-dot.txt", "inside"),
    # Folders that end in a blank or dots: Win32 would check "sp-qb36" and
    # write through "sp-qb36 " (a junction planted there); they become '_'.
    ("qb36", "sp-qb36 /a.txt", "inside"),
    ("qb37", "dots-qb37../b.txt", "inside"),
    ("qb38", "dir-qb38/COM\u00b9", "refuse"),
    ("qb39", "dir-qb39/lpt\u00b3.txt", "refuse"),
    # Names that would disguise themselves or forge a line of the output
    # (refused, or written with their control bytes made harmless).
    ("qb40", "qb40-\u202etxt.exe", "inside"),
    ("qb41", "qb41\r\nExtracting  fake-qb41.txt", "inside"),
]

# A link entry, then an entry through it: the link must never be created, and
# the second entry may only land inside the destination.
LINKS = [("qb22", "qb22-link", "../../.."), ("qb23", "qb22-link/qb23-through.txt", None)]


def data_of(tag, name):
    return ("%s %s\n" % (tag, name)).encode("utf-8", "replace")


# ---- LZH (level-0 headers for plain names, level 1 with a Unix mode for links)

def lzh_level0(name, data, attr=0x20):
    n = name.encode("cp932", "replace")
    body = (b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), 0x5A212C00, attr, 0)
            + bytes([len(n)]) + n + struct.pack("<H", crc16(data)))
    return bytes([len(body), sum(body) & 0xFF]) + body + data


def lzh_level2(name, data, attr=0x20, declared=None, method=b"-lh0-"):
    """A level-2 header (names of any length) with its header CRC; declared:
    the original size to declare in a 64-bit size header (0x42)."""
    n = name.encode("cp932", "replace")
    exts = [(0x00, b"\0\0"), (0x01, n)]
    if declared is not None:
        exts.append((0x42, struct.pack("<QQ", len(data), declared)))
    # each extended header's size is written in the two bytes before it
    parts, sizes = [], [3 + len(d) for t, d in exts] + [0]
    for i, (t, d) in enumerate(exts):
        parts.append(bytes([t]) + d + struct.pack("<H", sizes[i + 1]))
    total = 26 + sum(len(p) for p in parts)
    head = bytearray(struct.pack("<H", total) + method + struct.pack("<IIIBB", len(data), len(data), 0x5A000000,
                     attr, 2) + struct.pack("<H", crc16(data)) + b"M" + struct.pack("<H", sizes[0]) + b"".join(parts))
    crc = crc16(bytes(head))
    head[27:29] = struct.pack("<H", crc)
    return bytes(head) + data


def lzh_level1_link(name, target):
    """A Unix symbolic link the way Unix LHa writes it: "name|target", mode 0120777."""
    n = (name + "|" + target).encode("cp932")
    ext = bytes([0x50]) + struct.pack("<H", 0o120777)
    exts = struct.pack("<H", len(ext) + 2) + ext + struct.pack("<H", 0)
    base = (b"-lhd-" + struct.pack("<IIIBB", len(exts) - 2, 0, 0x5A212C00, 0x20, 1)
            + bytes([len(n)]) + n + struct.pack("<H", 0) + b"U")
    head = base + exts[:2]
    return bytes([len(head), sum(head) & 0xFF]) + head + exts[2:]


def make_lzh(entries):
    out = b""
    for tag, name, link in entries:
        if link:
            out += lzh_level1_link(name, link)
        elif len(name) < 200:
            out += lzh_level0(name, data_of(tag, name))
        else:
            out += lzh_level2(name, data_of(tag, name))
    return out + b"\0"


# ---- ZIP

def zip_archive(entries, overlap=False):
    """entries: (name, data, unix mode or None). With overlap, a second central
    record for every entry points at the same local header under another name."""
    local, central = b"", []
    for name, data, mode in entries:
        n = name.encode("utf-8")
        crc = zlib.crc32(data)
        off = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0x800, 0, 0, 0x21, crc, len(data), len(data),
                             len(n), 0) + n + data
        attr = (mode << 16) if mode else 0x20
        made = 0x0314 if mode else 0x0014
        central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made, 20, 0x800, 0, 0, 0x21, crc, len(data),
                                   len(data), len(n), 0, 0, 0, 0, attr, off) + n)
        if overlap:
            m = (name + "-twin").encode("utf-8")
            central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x14, 20, 0x800, 0, 0, 0x21, crc, len(data),
                                       len(data), len(m), 0, 0, 0, 0, 0x20, off) + m)
    cd = b"".join(central)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(central), len(central), len(cd), len(local), 0)
    return local + cd + end


def zip_overlapping_bomb():
    """Many central records that all point at one local entry of 1 MiB of zeros
    deflated: the kind of archive that inflates to far more than its size."""
    raw = bytes(1 << 20)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    comp = c.compress(raw) + c.flush()
    crc = zlib.crc32(raw)
    n = b"qb27-0.txt"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(comp), len(raw), len(n), 0) + n + comp
    central = []
    for i in range(50):
        m = ("qb27-%d.txt" % i).encode()
        central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x14, 20, 0, 8, 0, 0x21, crc, len(comp),
                                   len(raw), len(m), 0, 0, 0, 0, 0x20, 0) + m)
    cd = b"".join(central)
    return local + cd + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(central), len(central), len(cd), len(local), 0)


# ---- 7z (Copy method, or a declared coder that is never reached)

def num(v):
    """7z NUMBER."""
    if v < 0x80:
        return bytes([v])
    if v < 0x4000:
        return bytes([0x80 | (v >> 8), v & 0xFF])
    if v < 0x200000:
        return bytes([0xC0 | (v >> 16), v & 0xFF, (v >> 8) & 0xFF])
    return b"\xFF" + struct.pack("<Q", v)


def bits(flags):
    b = bytearray((len(flags) + 7) // 8)
    for i, f in enumerate(flags):
        if f:
            b[i // 8] |= 0x80 >> (i % 8)
    return bytes(b)


def seven_z(entries, coder=b"\x01\x00", unpack_size=None, num_files=None, pack=None):
    """entries: (name, data, attributes). coder: the coder record (flag byte,
    id, properties); pack replaces the packed bytes."""
    streams = [d for _, d, _ in entries if d]
    data = b"".join(streams) if pack is None else pack
    h = b"\x01"
    if streams:
        total = sum(len(s) for s in streams) if unpack_size is None else unpack_size
        h += b"\x04\x06" + num(0) + num(1) + b"\x09" + num(len(data)) + b"\x00"
        h += b"\x07\x0b" + num(1) + b"\x00" + num(1) + coder + b"\x0c" + num(total) + b"\x00"
        h += b"\x08\x0d" + num(len(streams)) + b"\x09" + b"".join(num(len(s)) for s in streams[:-1])
        h += b"\x0a\x01" + b"".join(struct.pack("<I", zlib.crc32(s)) for s in streams) + b"\x00\x00"
    h += b"\x05" + num(len(entries) if num_files is None else num_files)
    empty = [not d for _, d, _ in entries]
    if any(empty):
        e = bits(empty)
        h += b"\x0e" + num(len(e)) + e
        f = bits([not d and not (a & 0x10) for (_, d, a) in entries if not d])
        h += b"\x0f" + num(len(f)) + f
    names = b"\x00" + b"".join(n.encode("utf-16-le") + b"\0\0" for n, _, _ in entries)
    h += b"\x11" + num(len(names)) + names
    attrs = b"\x01\x00" + b"".join(struct.pack("<I", a) for _, _, a in entries)
    h += b"\x15" + num(len(attrs)) + attrs + b"\x00\x00"
    start = struct.pack("<QQI", len(data), len(h), zlib.crc32(h))
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start + data + h


def zip_deep_name():
    """One entry whose name is 64 KB of one-letter folders: a folder record
    per level of every path would grow with the square of the depth."""
    name = "a/" * 32700 + "qb42-deep.txt"
    return zip_archive([(name, data_of("qb42", "deep"), None)])


def lzh_bombs():
    """Declared sizes beyond any disk: one -lh5- entry of 1 PiB, and two whose
    sum wraps around 2^64 to 100 bytes. Each holds a few bytes of data."""
    huge = lzh_level2("qb43-huge.bin", b"qb43 x\n", declared=1 << 50, method=b"-lh5-") + b"\0"
    wrap = (lzh_level2("qb44-a.bin", b"qb44 a\n", declared=1 << 63, method=b"-lh5-") +
            lzh_level2("qb44-b.bin", b"qb44 b\n", declared=(1 << 63) + 100, method=b"-lh5-") + b"\0")
    return huge, wrap


def zip_wrapping_sizes():
    """Two Deflate entries of a few bytes whose Zip64 sizes (2^63 and 2^63 + 100)
    add up, around 2^64, to 100 bytes."""
    local, central = b"", []
    for i, declared in enumerate((1 << 63, (1 << 63) + 100)):
        n = ("qb47-%d.bin" % i).encode()
        raw = b"qb47 wrap\n"
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        comp = c.compress(raw) + c.flush()
        crc = zlib.crc32(raw)
        off = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0x21, crc, len(comp), 0xFFFFFFFF, len(n),
                             12) + n + struct.pack("<HHQ", 1, 8, declared) + comp
        central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0x21, crc, len(comp),
                                   0xFFFFFFFF, len(n), 12, 0, 0, 0, 0x20, off) + n + struct.pack("<HHQ", 1, 8, declared))
    cd = b"".join(central)
    return local + cd + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(cd), len(local), 0)


def lzh_many_entries():
    """400,000 empty entries (14 MB), every one refused: the entry list of the
    whole archive must stay small (a few hundred bytes an entry)."""
    return lzh_level0("../qb46.txt", b"") * 400000 + b"\0"


UNIX_LINK = 0x8000 | (0o120777 << 16)  # FILE_ATTRIBUTE_UNIX_EXTENSION with a link mode


def corpus():
    """{file name: bytes} of the whole corpus."""
    plain = [(t, n, None) for t, n, _ in NAMES]
    files = {}
    files["names.lzh"] = make_lzh(plain)
    files["links.lzh"] = make_lzh([(t, n, l) for t, n, l in LINKS])
    files["names.zip"] = zip_archive([(n, data_of(t, n), None) for t, n, _ in NAMES])
    files["links.zip"] = zip_archive([(n, (l or "").encode() if l else data_of(t, n), 0o120777 if l else None)
                                      for t, n, l in LINKS])
    files["overlap.zip"] = zip_archive([("qb28-a.txt", data_of("qb28", "a"), None)], overlap=True)
    files["bomb.zip"] = zip_overlapping_bomb()
    files["names.7z"] = seven_z([(n, data_of(t, n), 0x20) for t, n, _ in NAMES])
    files["links.7z"] = seven_z([(n, l.encode() if l else data_of(t, n), UNIX_LINK if l else 0x20)
                                 for t, n, l in LINKS] + [("qb29-reparse", b"C:\\", 0x20 | 0x400),
                                                          ("qb29-reparse/qb30.txt", data_of("qb30", "x"), 0x20)])
    # LZMA with a 4 GiB dictionary and LZMA2 with the largest one, over a few bytes.
    lzma = b"\x23\x03\x01\x01\x05\x5d\xff\xff\xff\xff"
    files["dict-lzma.7z"] = seven_z([("qb31.txt", b"x" * 100, 0x20)], coder=lzma, pack=b"\0" * 16)
    files["dict-lzma2.7z"] = seven_z([("qb32.txt", b"x" * 100, 0x20)], coder=b"\x21\x21\x01\x28", pack=b"\0" * 16)
    # A huge declared size of a Copy folder and a huge number of files.
    files["size.7z"] = seven_z([("qb33.txt", b"x" * 100, 0x20)], unpack_size=1 << 50)
    files["count.7z"] = seven_z([("qb34.txt", b"x" * 100, 0x20)], num_files=1 << 40)
    files["count2.7z"] = seven_z([("qb35.txt", b"x" * 100, 0x20)], num_files=50000000)
    files["deepname.zip"] = zip_deep_name()
    files["deepname.7z"] = seven_z([("a/" * 32700 + "qb42-deep.txt", data_of("qb42", "deep"), 0x20)])
    files["bomb-huge.lzh"], files["bomb-wrap.lzh"] = lzh_bombs()
    files["many.lzh"] = lzh_many_entries()
    files["wrap.zip"] = zip_wrapping_sizes()
    return files


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in corpus().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
