"""Encoders of PKZIP's old methods for the tests and fuzz seeds (no tool on
this machine writes them): Shrink (method 1), Reduce (methods 2 to 5) and
Implode (method 6), after PKWARE's APPNOTE. The streams are valid, and each
encoder takes the choices that exercise a decoder's paths; zip_file wraps
entries into an archive that 7zz reads (7zz reads Shrink and Implode, not
Reduce)."""
import struct
import zlib

import lh23_encoder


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


def encode_shrink(data, clear_every=None, after_strings=False):
    """Shrink: LZW from 9 to 13 bits, the width raised by 256,1 just before a
    code needs it. The table mirrors the decoder's, which adds the string
    before the one read extended by its first byte. When the table is full,
    or every clear_every codes, 256,2 frees the leaves; it comes right after a
    single-byte code, so that the string the decoder adds next extends a
    byte, which no clearing frees. With after_strings it comes after a
    longer string's code instead, which the clearing frees while the next
    string still extends it (the decoder keeps a freed code's string until
    its slot is taken); never where that string would take the code's own
    slot."""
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
        if wanting_clear and (code >= 257 if after_strings else code < 256) and i < len(data):
            parents = {p for p, _ in entry.values()}
            leaves = [c for c in entry if c not in parents]
            if after_strings and min(leaves + [lowest_free(257)]) == code:
                continue  # freed, it would be the slot of the string that extends it
            w.put(256, width)
            w.put(2, width)
            for c in leaves:
                del table[entry.pop(c)]
            free = lowest_free(257)
            since_clear = 0
            wanting_clear = False
    return w.bytes()


def lz77(data, max_dist, max_len, min_len=3, tries=24):
    """Greedy matches: a list of (literal byte,) or (length, distance)."""
    heads = {}
    out = []
    i = 0
    while i < len(data):
        best = (0, 0)
        key = data[i:i + 3]
        if len(key) == 3:
            for j in reversed(heads.get(key, [])[-tries:]):
                if i - j > max_dist:
                    break
                n = 3
                while n < max_len and i + n < len(data) and data[j + n] == data[i + n]:
                    n += 1
                if n > best[0]:
                    best = (n, i - j)
        n = best[0] if best[0] >= min_len else 1
        for k in range(i, i + n):
            if k + 3 <= len(data):
                heads.setdefault(data[k:k + 3], []).append(k)
        out.append(best if n > 1 else (data[i],))
        i += n
    return out


def encode_reduce(data, factor):
    """Reduce with factor 1 to 4 (method factor + 1): matches as DLE (144), V
    (length and the distance's high bits), a length byte when V's length
    part is full, the distance's low byte; 144 itself as 144, 0. Then each
    byte of that through the follower sets, whose sizes vary from byte to
    byte (0 to 32) so that every index width is used."""
    return _reduce_bits(_reduce_chars(data, factor))


def _reduce_chars(data, factor):
    mask = 0xFF >> factor
    chars = []
    i = 0
    for m in lz77(data, max_dist=256 << factor, max_len=mask + 255 + 3):
        if len(m) == 1:
            chars += [m[0], 0] if m[0] == 144 else [m[0]]
            i += 1
            continue
        length, dist = m
        hi, lo = (dist - 1) >> 8, (dist - 1) & 0xFF
        if hi == 0 and length == 3:  # V would be 0, which stands for 144 itself: bytes instead
            for b in data[i:i + 3]:
                chars += [b, 0] if b == 144 else [b]
        else:
            lf = min(length - 3, mask)
            chars += [144, (hi << (8 - factor)) | lf] + ([length - 3 - mask] if lf == mask else []) + [lo]
        i += length
    return chars


def _reduce_bits(chars):
    caps = (32, 1, 2, 5, 16, 0, 9, 3, 31, 4)
    follow = [dict() for _ in range(256)]
    last = 0
    for c in chars:
        follow[last][c] = follow[last].get(c, 0) + 1
        last = c
    sets = []
    for j in range(256):
        ranked = sorted(follow[j], key=lambda c: (-follow[j][c], c))
        sets.append(ranked[:caps[j % len(caps)]])
    w = BitWriter()
    for j in range(255, -1, -1):
        w.put(len(sets[j]), 6)
        for c in sets[j]:
            w.put(c, 8)
    last = 0
    for c in chars:
        s = sets[last]
        if c in s:
            w.put(0, 1)
            w.put(s.index(c), max(1, (len(s) - 1).bit_length()))
        else:
            if s:
                w.put(1, 1)
            w.put(c, 8)
        last = c
    return w.bytes()


def code_lengths(freq, limit=16):
    """Huffman bit lengths (at least 1, at most limit) for every symbol."""
    return lh23_encoder.huffman_lengths([f + 1 for f in freq], limit)


def shannon_fano_codes(lengths):
    """The codes of the lengths as the APPNOTE gives them out: sorted by
    length (stable), counted up from the last, 2^(16 - length) apart; each
    code's top length bits."""
    order = sorted(range(len(lengths)), key=lambda i: lengths[i])
    codes = [0] * len(lengths)
    code = inc = last = 0
    for i in reversed(order):
        code += inc
        if lengths[i] != last:
            last = lengths[i]
            inc = 1 << (16 - last)
        codes[i] = code >> (16 - lengths[i])
    return codes


def _put_tree(w, lengths):
    runs = []
    for l in lengths:
        if runs and runs[-1][0] == l and runs[-1][1] < 16:
            runs[-1][1] += 1
        else:
            runs.append([l, 1])
    w.put(len(runs) - 1, 8)
    for l, n in runs:
        w.put((n - 1) << 4 | (l - 1), 8)


def _put_code(w, codes, lengths, sym):
    code, n = codes[sym], lengths[sym]
    for b in range(n - 1, -1, -1):
        w.put((code >> b) & 1, 1)


def encode_implode(data, big_window, literal_tree):
    """Implode with a 4 KiB or 8 KiB window (flag bit 1) and 2 or 3 trees
    (flag bit 2; the literal tree makes the shortest match 3, else 2).
    Returns (flags, stream)."""
    low_bits = 7 if big_window else 6
    min_len = 3 if literal_tree else 2
    matches = lz77(data, max_dist=64 << low_bits, max_len=min_len + 63 + 255, min_len=min_len)
    lit_freq, len_freq, dist_freq = [0] * 256, [0] * 64, [0] * 64
    for m in matches:
        if len(m) == 1:
            lit_freq[m[0]] += 1
        else:
            len_freq[min(m[0] - min_len, 63)] += 1
            dist_freq[(m[1] - 1) >> low_bits] += 1
    trees = [code_lengths(f) for f in (lit_freq, len_freq, dist_freq)]
    codes = [shannon_fano_codes(t) for t in trees]
    w = BitWriter()
    for t in trees[0 if literal_tree else 1:]:
        _put_tree(w, t)
    for m in matches:
        if len(m) == 1:
            w.put(1, 1)
            if literal_tree:
                _put_code(w, codes[0], trees[0], m[0])
            else:
                w.put(m[0], 8)
            continue
        length, dist = m
        w.put(0, 1)
        w.put((dist - 1) & ((1 << low_bits) - 1), low_bits)
        _put_code(w, codes[2], trees[2], (dist - 1) >> low_bits)
        l = length - min_len
        _put_code(w, codes[1], trees[1], min(l, 63))
        if l >= 63:
            w.put(l - 63, 8)
    return (2 if big_window else 0) | (4 if literal_tree else 0), w.bytes()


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
