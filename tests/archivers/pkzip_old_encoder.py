"""Encoders of PKZIP's old methods for the tests and fuzz seeds (no tool on
this machine writes them): Shrink (method 1), after PKWARE's APPNOTE. The
streams are valid, and each encoder takes the choices that exercise a
decoder's paths; zip_file wraps entries into an archive that 7zz reads."""
import struct
import zlib


class BitWriter:
    """Bits from each byte's lowest bit up; a value's lowest bit first."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        self.acc |= value << self.n
        self.n += bits
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def bytes(self):
        return bytes(self.out) + (bytes([self.acc]) if self.n else b"")


def encode_shrink(data, clear_every=None):
    """Shrink: LZW from 9 to 13 bits, the width raised by 256,1 just before a
    code needs it. The table mirrors the decoder's, which adds the string
    before the one read extended by its first byte. When the table is full,
    or every clear_every codes, 256,2 frees the leaves; it comes right after a
    single-byte code, so that the string the decoder adds next extends a
    byte, which no clearing frees."""
    w = BitWriter()
    width = 9
    table = {}           # (prefix code, byte) -> code
    entry = {}           # code -> (prefix code, byte), codes from 257
    free = 257
    prev = None
    since_clear = 0
    wanting_clear = False

    def emit(code):
        nonlocal width
        while code >= 1 << width:
            w.put(256, width)
            w.put(1, width)
            width += 1
        w.put(code, width)

    def lowest_free(start):
        c = start
        while c < 8192 and c in entry:
            c += 1
        return c

    i = 0
    while i < len(data):
        if prev is not None and free < 8192:
            table[(prev, data[i])] = free
            entry[free] = (prev, data[i])
            free = lowest_free(free + 1)
        code, i = data[i], i + 1
        while i < len(data) and (code, data[i]) in table:
            code, i = table[(code, data[i])], i + 1
        emit(code)
        prev = code
        since_clear += 1
        if free >= 8192 or (clear_every and since_clear >= clear_every):
            wanting_clear = True
        if wanting_clear and code < 256 and i < len(data):
            w.put(256, width)
            w.put(2, width)
            parents = {p for p, _ in entry.values()}
            for c in [c for c in entry if c not in parents]:
                del table[entry.pop(c)]
            free = lowest_free(257)
            since_clear = 0
            wanting_clear = False
    return w.bytes()


def zip_file(path, entries):
    """entries: (name, method, flags, packed, data). Names in ASCII."""
    body, central = b"", b""
    for name, method, flags, packed, data in entries:
        raw = name.encode("ascii")
        common = struct.pack("<HHHHHIIIHH", 10, flags, method, 0, 0x5821, zlib.crc32(data), len(packed), len(data),
                             len(raw), 0)
        central += b"PK\x01\x02" + struct.pack("<H", 10) + common + struct.pack("<HHHII", 0, 0, 0, 0, len(body)) + raw
        body += b"PK\x03\x04" + common + raw + packed
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + central + end)
