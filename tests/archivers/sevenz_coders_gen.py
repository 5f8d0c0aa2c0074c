"""Writes 7z archives of one file in one folder of one of the zstd build of
7-Zip's coders (Zstandard 04F71101, Brotli 04F71102, LZ4 04F71104), in the
framings that build writes: plain streams, and the multithreaded writers'
chunks behind skippable frames (12 bytes before each Zstandard or LZ4 frame;
16 bytes, with "BR" and a size hint in 64 KiB units, before each Brotli
stream). Over Debian's python3-zstandard, python3-brotli and python3-lz4
(run with the system's python3); each stream is read back through the same
bindings before it is written, and py7zr (python3-py7zr) reads the Zstandard
archives back and writes one of its own.
  sevenz_coders_gen.py FOLDER     writes FOLDER/ROW.7z and FOLDER/ROW.data"""
import os
import struct
import sys
import zlib

import brotli
import lz4.frame
import py7zr
import zstandard

SKIP = 0x184D2A50
IDS = {"zstd": b"\x04\xf7\x11\x01", "brotli": b"\x04\xf7\x11\x02", "lz4": b"\x04\xf7\x11\x04"}
PROPS = {"zstd": bytes([1, 5, 19, 0, 0]), "brotli": bytes([1, 0, 11]), "lz4": bytes([1, 9, 12])}


def number(v):
    if v < 0x80:
        return bytes([v])
    if v < 0x4000:
        return bytes([0x80 | (v >> 8), v & 0xFF])
    if v < 0x200000:
        return bytes([0xC0 | (v >> 16)]) + (v & 0xFFFF).to_bytes(2, "little")
    return bytes([0xFF]) + v.to_bytes(8, "little")


def seven_z(path, cid, props, packed, size, crc, name="data.bin"):
    """One file in one folder of one coder, with the folder's CRC."""
    coder = bytes([len(cid) | 0x20]) + cid + number(len(props)) + props
    h = b"\x01\x04\x06" + number(0) + number(1) + b"\x09" + number(len(packed)) + b"\x00"
    h += b"\x07\x0b" + number(1) + b"\x00" + number(1) + coder
    h += b"\x0c" + number(size) + b"\x0a\x01" + struct.pack("<I", crc) + b"\x00"
    h += b"\x08\x00\x00"  # one stream in the folder (py7zr wants the record)
    names = b"\x00" + name.encode("utf-16-le") + b"\0\0"
    h += b"\x05" + number(1) + b"\x11" + number(len(names)) + names + b"\x00\x00"
    tail = struct.pack("<QQI", len(packed), len(h), zlib.crc32(h))
    with open(path, "wb") as f:
        f.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(tail)) + tail + packed + h)


def chunks(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)] or [b""]


def zstd_plain(data):
    return zstandard.ZstdCompressor(level=19).compress(data)


def zstd_mt(data):
    out = b""
    for c in chunks(data, 100000):
        f = zstandard.ZstdCompressor(level=3).compress(c)
        out += struct.pack("<III", SKIP, 4, len(f)) + f
    return out


def brotli_plain(data):
    return brotli.compress(data, quality=9)


def brotli_mt(data):
    out = b""
    for c in chunks(data, 100000):
        f = brotli.compress(c, quality=5)
        out += struct.pack("<IIIHH", SKIP, 8, len(f), 0x5242, (len(c) >> 16) + 1) + f
    return out


def lz4_plain(data):
    return lz4.frame.compress(data, compression_level=9, content_checksum=True)


def lz4_mt(data):
    out = b""
    for c in chunks(data, 100000):
        f = lz4.frame.compress(c, block_size=lz4.frame.BLOCKSIZE_MAX64KB, block_linked=False)
        out += struct.pack("<III", SKIP, 4, len(f)) + f
    return out


def unframe(packed, header):
    """The frames behind the skippable headers of the multithreaded writers."""
    out, i = [], 0
    while i < len(packed):
        n = struct.unpack_from("<I", packed, i + 8)[0]
        out.append(packed[i + header:i + header + n])
        i += header + n
    return out


def read_back(method, packed):
    if method == "zstd":
        return zstandard.ZstdDecompressor().decompressobj().decompress(packed) if packed[:4] != struct.pack(
            "<I", SKIP) else b"".join(zstandard.ZstdDecompressor().decompress(f) for f in unframe(packed, 12))
    if method == "brotli":
        if packed[:4] == struct.pack("<I", SKIP):
            return b"".join(brotli.decompress(f) for f in unframe(packed, 16))
        return brotli.decompress(packed)
    if packed[:4] == struct.pack("<I", SKIP):
        return b"".join(lz4.frame.decompress(f) for f in unframe(packed, 12))
    return lz4.frame.decompress(packed)


def main(folder):
    text = b"".join(b"line %d of the text, %s\n" % (i, b"abc" * (i % 5)) for i in range(30000))
    noise = os.urandom(70000)
    data = {"text": text, "mixed": noise + text[:200000] + noise, "empty": b""}
    makers = {"zstd": (zstd_plain, zstd_mt), "brotli": (brotli_plain, brotli_mt), "lz4": (lz4_plain, lz4_mt)}
    for method, (plain, mt) in makers.items():
        for dname, d in data.items():
            for fname, make in (("plain", plain), ("mt", mt)):
                row = "%s-%s-%s" % (method, fname, dname)
                packed = make(d)
                if read_back(method, packed) != d:
                    sys.exit("%s: the stream does not read back" % row)
                seven_z(os.path.join(folder, row + ".7z"), IDS[method], PROPS[method], packed, len(d),
                        zlib.crc32(d))
                with open(os.path.join(folder, row + ".data"), "wb") as f:
                    f.write(d)
                if method == "zstd":
                    with py7zr.SevenZipFile(os.path.join(folder, row + ".7z"), "r") as z:
                        got = z.readall()
                    if got.get("data.bin").read() != d:
                        sys.exit("%s: py7zr reads otherwise" % row)
    # py7zr's own Zstandard archive
    source = os.path.join(folder, "zstd-py7zr-text.data")
    with open(source, "wb") as f:
        f.write(text)
    with py7zr.SevenZipFile(os.path.join(folder, "zstd-py7zr-text.7z"), "w",
                            filters=[{"id": py7zr.FILTER_ZSTD, "level": 3}]) as z:
        z.write(source, "data.bin")


if __name__ == "__main__":
    main(sys.argv[1])
