"""Inputs whose cost used to grow much faster than their size, made for the
tests that show it now grows linearly, that memory stays bounded and that a
cancel ends them. Run as `hang_inputs.py FOLDER` it writes each kind at two
sizes into FOLDER for the native test (tests/archivers/hang_native.cpp); the
Wine test (hang_wine.py) imports it.

The BZip2 blocks are forged bit by bit: 254 bytes in use give 256 symbols,
and one table of codes that are all 8 bits long gives symbol i the code i, so
that the block's symbols are bytes of our choosing: the block magic spelled K
times, a run of one byte (RUNA and RUNB) for output of any size, and padding
in a code-length table (up, down, up, down...) for a block of any length."""
import bz2
import lzma
import struct
import sys
import zlib

from archtest import sevenz_number

BLOCK_MAGIC = 0x314159265359
END_MAGIC = 0x177245385090
REV8 = bytes(int("{:08b}".format(i)[::-1], 2) for i in range(256))


def lzh_chain(n):
    """"MZ" and n empty -lh0- entries (level-0 headers) whose chain never
    reaches the end: bytes that are no header follow them."""
    out = [b"MZ"]
    for i in range(n):
        name = b"e%07d" % i
        body = b"-lh0-" + struct.pack("<IIIBB", 0, 0, 0x5A212C00, 0x20, 0) + bytes([len(name)]) + name + b"\0\0"
        out.append(bytes([len(body), sum(body) & 0xFF]) + body)
    out.append(b"\xff" * 64)
    return b"".join(out)


class Bits:
    """Bits, most significant first, as bzip2 writes them."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        self.acc = (self.acc << count) | (value & ((1 << count) - 1))
        self.n += count
        while self.n >= 8:
            self.n -= 8
            self.out.append((self.acc >> self.n) & 0xFF)
        self.acc &= (1 << self.n) - 1

    def raw(self, data):
        """Bytes at a byte boundary."""
        assert self.n == 0
        self.out += data

    def bits(self):
        """(the whole bytes, the bits left over and their count)."""
        return bytes(self.out), self.acc, self.n

    def append(self, other):
        data, acc, n = other.bits()
        total = self.n + len(data) * 8
        joined = (self.acc << (len(data) * 8)) | int.from_bytes(data, "big")
        self.out += (joined >> (total % 8)).to_bytes(total // 8, "big")
        self.acc, self.n = joined & ((1 << (total % 8)) - 1), total % 8
        self.put(acc, n)

    def done(self):
        if self.n:
            self.put(0, 8 - self.n)
        return bytes(self.out)


def bzip2_crc(data):
    """bzip2's CRC (CRC-32 most significant bit first): zlib's CRC-32 of the
    bytes with their bits reversed, itself reversed."""
    c = zlib.crc32(data.translate(REV8))
    return int("{:032b}".format(c)[::-1], 2)


def run_symbols(n):
    """RUNA (0) and RUNB (1) for a run of n: bijective base 2."""
    out = []
    while n > 0:
        if n & 1:
            out.append(0)
            n = (n - 1) >> 1
        else:
            out.append(1)
            n = (n - 2) >> 1
    return out


def decoded(symbols):
    """What libbzip2 makes of the symbols (origPtr 0, bytes 0..253 in use)."""
    mtf = list(range(254))
    tt = bytearray()
    run, weight = 0, 1
    for s in symbols:
        if s < 2:
            run += weight << s
            weight <<= 1
            continue
        if run:
            tt += bytes([mtf[0]]) * run
            run, weight = 0, 1
        b = mtf.pop(s - 1)
        mtf.insert(0, b)
        tt.append(b)
    if run:
        tt += bytes([mtf[0]]) * run
    # the inverse sort (origPtr 0), then the runs of four and a count
    counts = [0] * 256
    for b in tt:
        counts[b] += 1
    start, total = [0] * 256, 0
    for c in range(256):
        start[c], total = total, total + counts[c]
    nxt = [0] * len(tt)
    for i, b in enumerate(tt):
        nxt[start[b]] = i
        start[b] += 1
    p = nxt[0]
    d = bytearray(len(tt))
    for k in range(len(tt)):
        d[k] = tt[p]
        p = nxt[p]
    out = bytearray()
    i, n = 0, len(d)
    while i < n:
        c = d[i]
        j = i + 1
        while j < n and j - i < 4 and d[j] == c:
            j += 1
        out += d[i:j]
        if j - i == 4 and j < n:
            out += bytes([c]) * d[j]
            j += 1
        i = j
    return bytes(tt), bytes(out)


def forged_block(magics, run=0, padding=0):
    """One block: the block magic spelled `magics` times in its symbols, a run
    of `run` bytes 253 before them, and `padding` bytes of code-length steps
    (up and down) in its first table. Returns (the block's Bits, its output,
    CRC). Some endings of the runs of four make a block libbzip2 refuses: a
    symbol or two more at the end then make one it takes."""
    for extra in range(8):
        made = block_of(magics, run, padding, extra)
        try:
            if bz2.decompress(stream([made])) == made[1]:
                return made
        except OSError:
            pass
    raise ValueError("no block found")


def block_of(magics, run, padding, extra):
    symbols = []
    if run:
        symbols.append(254)  # byte 253 to the front
        symbols += run_symbols(run)
    spelled = [(BLOCK_MAGIC >> (40 - 8 * i)) & 0xFF for i in range(6)]
    symbols += spelled * magics + [2] * extra
    tt, out = decoded(symbols)
    assert len(tt) < 900000
    crc = bzip2_crc(out)
    b = Bits()
    b.put(BLOCK_MAGIC, 48)
    b.put(crc, 32)
    b.put(0, 1)    # not randomised
    b.put(0, 24)   # origPtr
    b.put(0xFFFF, 16)
    for g in range(16):
        b.put(0xFFFF if g < 15 else 0xFFFC, 16)  # bytes 0..253
    nsym = len(symbols) + 1
    nsel = (nsym + 49) // 50
    if padding and (b.n + 3 + 15 + nsel + 5) % 2:
        nsel += 1  # a selector more (unused), so that 2-bit steps reach a byte boundary
    b.put(2, 3)        # two tables
    b.put(nsel, 15)
    for _ in range(nsel):
        b.put(0, 1)    # table 0
    for t in range(2):
        b.put(8, 5)
        if t == 0 and padding:
            # up ("10") to a byte boundary, whole bytes of up and down, down again ("11")
            ups = (8 - b.n) % 8 // 2
            for _ in range(ups):
                b.put(0b10, 2)
            b.raw(b"\xbb" * padding)
            for _ in range(ups):
                b.put(0b11, 2)
        for _ in range(256):
            b.put(0, 1)
    for s in symbols:
        b.put(s, 8)
    b.put(255, 8)  # end of block
    return b, out, crc


def stream(blocks, level=9):
    """A stream of the given (Bits, output, CRC) blocks."""
    b = Bits()
    for c in b"BZh%d" % level:
        b.put(c, 8)
    combined = 0
    for bits, out, crc in blocks:
        b.append(bits)
        combined = ((combined << 1) | (combined >> 31)) & 0xFFFFFFFF
        combined ^= crc
    b.put(END_MAGIC, 48)
    b.put(combined, 32)
    return b.done()


def false_magics(k, run=0, copies=1):
    """(a stream of `copies` blocks whose symbols spell the block magic k
    times each, what it decodes to)."""
    block = forged_block(k, run)
    return stream([block] * copies), block[1] * copies


def long_block(padding, run=0):
    """(a stream of one block longer than any bzip2 writes, its output)."""
    block = forged_block(1, run, padding)
    return stream([block]), block[1]


def zip_of(entries):
    """A ZIP of BZip2 entries (method 12): [(name, packed, data)], or
    [(name, packed, (size, CRC-32))] for data too large to hold here."""
    local, central = b"", b""
    for name, packed, data in entries:
        raw = name.encode("cp932")
        size, crc = data if isinstance(data, tuple) else (len(data), zlib.crc32(data))
        common = struct.pack("<HHHHHIIIHH", 46, 0, 12, 0, 0x5821, crc, len(packed), size, len(raw), 0)
        central += (b"PK\x01\x02" + struct.pack("<H", 46) + common + struct.pack("<HHHII", 0, 0, 0, 0, len(local))
                    + raw)
        local += b"PK\x03\x04" + common + raw + packed
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return local + central + end


def sevenz_lzma_bzip2(name, bzip2_stream, data):
    """A 7z of one file in a folder of two coders: LZMA, whose output is the
    BZip2 stream, feeding BZip2."""
    num = sevenz_number
    props = struct.pack("<BI", 0x5D, 1 << 20)
    packed = lzma.compress(bzip2_stream, format=lzma.FORMAT_RAW,
                           filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 20, "lc": 3, "lp": 0, "pb": 2}])
    coders = b"\x03\x04\x02\x02" + b"\x23\x03\x01\x01" + num(len(props)) + props
    h = b"\x01\x04\x06" + num(0) + num(1) + b"\x09" + num(len(packed)) + b"\x00"
    h += b"\x07\x0b" + num(1) + b"\x00" + num(2) + coders + num(0) + num(1)
    h += b"\x0c" + num(len(data)) + num(len(bzip2_stream)) + b"\x00\x00"
    names = b"\x00" + name.encode("utf-16-le") + b"\0\0"
    h += b"\x05" + num(1) + b"\x11" + num(len(names)) + names + b"\x00\x00"
    tail = struct.pack("<QQI", len(packed), len(h), zlib.crc32(h))
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(tail)) + tail + packed + h


def lzma2_blocks_input():
    """6 MiB + 5 bytes: one random MiB three times over (matches across the
    blocks' edges), text, zeros."""
    x, chunk = 2463534242, bytearray()
    while len(chunk) < 1 << 20:
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        chunk += struct.pack("<I", x)
    text = b"".join(b"line %d of the log, status %d\n" % (i, i % 7) for i in range(60000))[: 2 << 20]
    return bytes(chunk) * 3 + text + bytes(1 << 20) + b"tail!"


def sevenz_packed_stream(archive):
    """The packed stream of a 7z archive with a plain header (7zz -mhc=off):
    from the end of the signature header up to the header."""
    offset = struct.unpack("<Q", archive[12:20])[0]
    return archive[32 : 32 + offset]


if __name__ == "__main__":
    folder = sys.argv[1]

    def put(name, data):
        with open("%s/%s" % (folder, name), "wb") as f:
            f.write(data)

    for n in (4000, 8000):
        put("lzh-chain-%d.bin" % n, lzh_chain(n))
    for k in (2000, 4000):
        put("bzip2-magics-%d.bz2" % k, false_magics(k)[0])
    # LZMA2 in blocks of 1 MiB as 7-Zip writes them with four threads, and
    # as one stream without resets (one thread)
    import os
    import subprocess
    import tempfile
    data = lzma2_blocks_input()
    put("lzma2-blocks.bin", data)
    with tempfile.TemporaryDirectory() as t:
        with open(os.path.join(t, "in.bin"), "wb") as f:
            f.write(data)
        for name, threads in (("lzma2-mt4", 4), ("lzma2-mt1", 1)):
            subprocess.run(["7zz", "a", "-bd", "-bso0", "-mhc=off", "-m0=lzma2:d=256k", "-mmt=%d" % threads,
                            os.path.join(t, name + ".7z"), os.path.join(t, "in.bin")], check=True)
            with open(os.path.join(t, name + ".7z"), "rb") as f:
                put(name + ".lzma2", sevenz_packed_stream(f.read()))
    # a block of 8 and of 16 MB: its input must not stay in memory
    for mb in (8, 16):
        put("bzip2-long-%d.bz2" % mb, long_block(mb << 20)[0])
