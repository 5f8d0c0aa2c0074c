"""Archives that other programs write and that test the readers' tolerance,
built byte by byte: ZIP quirks (backslash names, names in two encodings, end
records that mislead), cut archives, Mac archives, a 7z written the way Apache
Commons Compress's SevenZOutputFile writes one. Used by reading_quirks.py."""
import struct
import zlib

import archtest


def dos_time():
    return (12 << 11) | (0 << 5), (44 << 9) | (1 << 5) | 2  # 2024-01-02 12:00


class ZipEntry:
    def __init__(self, local_name, data, central_name=None, flags=0, local_flags=None, method=8, extra=b"",
                 central_extra=None, descriptor=False, made_by=20):
        # descriptor: False, True (with its signature), "unsigned" or "sized"
        # (signed, after a header that holds the sizes too)
        self.local_name = local_name
        self.central_name = local_name if central_name is None else central_name
        self.data = data
        self.flags = flags | (8 if descriptor else 0)
        self.local_flags = self.flags if local_flags is None else local_flags | (8 if descriptor else 0)
        self.method = method
        self.extra = extra
        self.central_extra = extra if central_extra is None else central_extra
        self.descriptor = descriptor
        self.made_by = made_by


def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def zip_bytes(entries, comment=b"", comment_length=None, prefix=b""):
    """A ZIP archive of entries (ZipEntry); comment_length, when given, is
    what the end record claims. Returns (bytes, offset of the central
    directory)."""
    out = bytearray(prefix)
    central = bytearray()
    t, d = dos_time()
    for e in entries:
        packed = deflate(e.data) if e.method == 8 else e.data
        crc = zlib.crc32(e.data)
        offset = len(out)
        # with a descriptor the header's fields are 0, unless the writer knew them ("sized")
        sizes = (0, 0, 0) if e.descriptor in (True, "unsigned") else (crc, len(packed), len(e.data))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, e.local_flags, e.method, t, d, *sizes,
                           len(e.local_name), len(e.extra)) + e.local_name + e.extra + packed
        if e.descriptor == "unsigned":
            out += struct.pack("<III", crc, len(packed), len(e.data))
        elif e.descriptor:
            out += struct.pack("<IIII", 0x08074B50, crc, len(packed), len(e.data))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, e.made_by, 20, e.flags, e.method, t, d, crc,
                               len(packed), len(e.data), len(e.central_name), len(e.central_extra), 0, 0, 0, 0,
                               offset) + e.central_name + e.central_extra
    cd = len(out)
    out += central
    n = len(entries)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), cd,
                       len(comment) if comment_length is None else comment_length) + comment
    return bytes(out), cd


def unicode_path(raw_name, utf8_name):
    """The Info-ZIP Unicode Path extra field (0x7075) for a raw name."""
    body = b"\x01" + struct.pack("<I", zlib.crc32(raw_name)) + utf8_name
    return struct.pack("<HH", 0x7075, len(body)) + body


def lzh_bytes(entries):
    """Level-2 LZH archive of (name in CP932, data) entries, -lh0-, and its end byte."""
    out = bytearray()
    for name, data in entries:
        out += archtest.level2([(1, name)], data)
    return bytes(out) + b"\0"


def num7z(v):
    """A 7z NUMBER written the way Commons Compress writes it."""
    first, mask, extra = 0, 0x80, 0
    for i in range(8):
        if v < (1 << (7 * (i + 1))):
            first |= v >> (8 * i)
            extra = i
            break
        first |= mask
        mask >>= 1
    else:
        extra = 8
    return bytes([first & 0xFF]) + (v & ((1 << (8 * extra)) - 1)).to_bytes(extra, "little")


def commons_compress_7z(files):
    """A 7z as SevenZOutputFile writes it with setContentCompression(DEFLATE):
    format version 0.2, one folder (of one Deflate coder, no properties) per
    file with data, the CRCs of the packed streams in the pack info, the
    folders' CRCs in the unpack info, an empty substreams info, no encoded
    header; empty streams and files marked, names, modification times."""
    packs = [(deflate(d), d) for _, d in files if d]
    h = bytearray([0x01, 0x04])  # Header, MainStreamsInfo
    if packs:
        h += b"\x06" + num7z(0) + num7z(len(packs)) + b"\x09" + b"".join(num7z(len(p)) for p, _ in packs)
        h += b"\x0A\x01" + b"".join(struct.pack("<I", zlib.crc32(p)) for p, _ in packs) + b"\x00"
        h += b"\x07\x0B" + num7z(len(packs)) + b"\x00" + b"".join(num7z(1) + b"\x03\x04\x01\x08" for _ in packs)
        h += b"\x0C" + b"".join(num7z(len(d)) for _, d in packs)
        h += b"\x0A\x01" + b"".join(struct.pack("<I", zlib.crc32(d)) for _, d in packs) + b"\x00"
    h += b"\x08\x00"  # SubStreamsInfo, End
    h += b"\x00"
    h += b"\x05" + num7z(len(files))

    def bits(flags):
        b = bytearray((len(flags) + 7) // 8)
        for i, f in enumerate(flags):
            if f:
                b[i // 8] |= 0x80 >> (i % 8)
        return bytes(b)

    empty = [not d for _, d in files]
    if any(empty):
        b = bits(empty)
        h += b"\x0E" + num7z(len(b)) + b
        empty_files = [d is not None for _, d in files if not d]
        if any(empty_files):
            b = bits(empty_files)
            h += b"\x0F" + num7z(len(b)) + b
    names = b"\x00" + b"".join(n.encode("utf-16le") + b"\0\0" for n, _ in files)
    h += b"\x11" + num7z(len(names)) + names
    times = b"\x01\x00" + b"".join(struct.pack("<Q", 133485408000000000) for _ in files)
    h += b"\x14" + num7z(len(times)) + times
    h += b"\x00\x00"
    body = b"".join(p for p, _ in packs)
    start = struct.pack("<QQI", len(body), len(h), zlib.crc32(bytes(h)))
    return b"7z\xbc\xaf\x27\x1c\x00\x02" + struct.pack("<I", zlib.crc32(start)) + start + body + bytes(h)
