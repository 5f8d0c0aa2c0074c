"""A small -lh2- / -lh3- encoder for the tests (no tool here writes either
method): greedy LZ77 matches over the 8 KiB window, then
- -lh2-: the adaptive Huffman trees of LHa 2.x, kept in step with the decoder
  (the same node array, blocks and rebuilding, positions joining every 64 bytes);
- -lh3-: static Huffman blocks, each with its code tree and either its own
  position tree or the ready-made one.

  encode_lh2(data) / encode_lh3(data, block=..., own_positions=...) -> bytes"""
import heapq

CODES, EXTRA, OFFSET, WINDOW, MAX_MATCH = 286, 285, 253, 8192, 256
N_CHAR = 314
TREE_C = N_CHAR * 2
TREE = TREE_C + 256
ROOT_C, ROOT_P = 0, TREE_C


class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, n, v):
        for i in range(n - 1, -1, -1):
            self.acc = (self.acc << 1) | ((v >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc, self.n = 0, 0

    def done(self):
        if self.n:
            self.out.append(self.acc << (8 - self.n))
        return bytes(self.out)


def tokens(data, max_match=MAX_MATCH):
    """(literal byte) or (length, distance) in order, greedy with hash chains."""
    heads, prev, out, i, n = {}, {}, [], 0, len(data)
    def insert(k):
        if k + 3 <= n:
            key = data[k:k + 3]
            prev[k] = heads.get(key, -1)
            heads[key] = k
    while i < n:
        best, dist = 0, 0
        if i + 3 <= n:
            cand, tries = heads.get(data[i:i + 3], -1), 48
            while cand >= 0 and i - cand <= WINDOW and tries:
                length = 0
                limit = min(max_match, n - i)
                while length < limit and data[cand + length] == data[i + length]:
                    length += 1
                if length > best:
                    best, dist = length, i - cand
                cand, tries = prev.get(cand, -1), tries - 1
        if best >= 3:
            out.append((best, dist))
            for k in range(i, i + best):
                insert(k)
            i += best
        else:
            out.append(data[i])
            insert(i)
            i += 1
    return out


class Tree:
    """The adaptive trees of -lh2-, as the decoder keeps them."""
    def __init__(self):
        self.child, self.parent, self.block = [0] * TREE, [0] * TREE, [0] * TREE
        self.edge, self.stock, self.freq = [0] * TREE, [0] * TREE, [0] * TREE
        self.leaf = [0] * (TREE // 2)
        for i in range(TREE):
            self.stock[i] = i
        j = CODES * 2 - 2
        for i in range(CODES):
            self.freq[j], self.child[j], self.leaf[i], self.block[j] = 1, ~i, j, 1
            j -= 1
        self.avail = 2
        self.edge[1] = CODES - 1
        i = CODES * 2 - 2
        while j >= 0:
            f = self.freq[j] = self.freq[i] + self.freq[i - 1]
            self.child[j] = i
            self.parent[i] = self.parent[i - 1] = j
            if f == self.freq[j + 1]:
                self.block[j] = self.block[j + 1]
            else:
                self.block[j] = self.stock[self.avail]
                self.avail += 1
            self.edge[self.block[j]] = j
            i -= 2
            j -= 1
        self.freq[ROOT_P], self.child[ROOT_P], self.leaf[N_CHAR] = 1, ~N_CHAR, ROOT_P
        self.block[ROOT_P] = self.stock[self.avail]
        self.avail += 1
        self.edge[self.block[ROOT_P]] = ROOT_P
        self.most_p, self.total_p, self.next_count = ROOT_P, 0, 64

    def rebuild(self, start, end):
        f_, c_ = self.freq, self.child
        j = start
        b = 0
        for i in range(start, end):
            if c_[i] < 0:
                f_[j] = (f_[i] + 1) // 2
                c_[j] = c_[i]
                j += 1
            b = self.block[i]
            if self.edge[b] == i:
                self.avail -= 1
                self.stock[self.avail] = b
        j -= 1
        i, l = end - 1, end - 2
        while i >= start:
            while i >= l:
                f_[i], c_[i] = f_[j], c_[j]
                i, j = i - 1, j - 1
            f = f_[l] + f_[l + 1]
            k = start
            while f < f_[k]:
                k += 1
            while j >= k:
                f_[i], c_[i] = f_[j], c_[j]
                i, j = i - 1, j - 1
            f_[i], c_[i] = f, l + 1
            i -= 1
            l -= 2
        f = 0
        for i in range(start, end):
            j = c_[i]
            if j < 0:
                self.leaf[~j] = i
            else:
                self.parent[j] = self.parent[j - 1] = i
            g = f_[i]
            if g == f:
                self.block[i] = b
            else:
                b = self.block[i] = self.stock[self.avail]
                self.avail += 1
                self.edge[b] = i
                f = g

    def swap_inc(self, p):
        b = self.block[p]
        q = self.edge[b]
        swapped = q != p
        if swapped:
            r, s = self.child[p], self.child[q]
            self.child[p], self.child[q] = s, r
            if r >= 0:
                self.parent[r] = self.parent[r - 1] = q
            else:
                self.leaf[~r] = q
            if s >= 0:
                self.parent[s] = self.parent[s - 1] = p
            else:
                self.leaf[~s] = p
            p = q
        if swapped or b == self.block[p + 1]:
            self.edge[b] += 1
            self.freq[p] += 1
            if self.freq[p] == self.freq[p - 1]:
                self.block[p] = self.block[p - 1]
            else:
                self.block[p] = self.stock[self.avail]
                self.avail += 1
                self.edge[self.block[p]] = p
        else:
            self.freq[p] += 1
            if self.freq[p] == self.freq[p - 1]:
                self.avail -= 1
                self.stock[self.avail] = b
                self.block[p] = self.block[p - 1]
        return self.parent[p]

    def path(self, node, root):
        bits = []
        while node != root:
            bits.append(node & 1)
            node = self.parent[node]
        return bits[::-1]

    def code(self, bits, c):
        for b in self.path(self.leaf[c], ROOT_C):
            bits.put(1, b)
        if self.freq[ROOT_C] == 0x8000:
            self.rebuild(0, CODES * 2 - 1)
        self.freq[ROOT_C] += 1
        q = self.leaf[c]
        while True:
            q = self.swap_inc(q)
            if q == ROOT_C:
                break

    def update_p(self, p):
        if self.total_p == 0x8000:
            self.rebuild(ROOT_P, self.most_p + 1)
            self.total_p = self.freq[ROOT_P]
            self.freq[ROOT_P] = 0xFFFF
        q = self.leaf[p + N_CHAR]
        while q != ROOT_P:
            q = self.swap_inc(q)
        self.total_p += 1

    def add_position(self, p):
        m = self.most_p
        r, q = m + 1, m + 2
        self.child[r] = self.child[m]
        self.leaf[~self.child[r]] = r
        self.child[q] = ~(p + N_CHAR)
        self.child[m] = q
        self.freq[r], self.freq[q], self.block[r] = self.freq[m], 0, self.block[m]
        if m == ROOT_P:
            self.freq[ROOT_P] = 0xFFFF
            self.edge[self.block[ROOT_P]] += 1
        self.parent[r] = self.parent[q] = m
        self.block[q] = self.stock[self.avail]
        self.avail += 1
        self.edge[self.block[q]] = q
        self.leaf[p + N_CHAR] = q
        self.most_p = q
        self.update_p(p)

    def position(self, bits, count, pos):
        while count > self.next_count:
            self.add_position(self.next_count // 64)
            self.next_count += 64
            if self.next_count >= WINDOW:
                self.next_count = 1 << 62
        for b in self.path(self.leaf[(pos >> 6) + N_CHAR], ROOT_P):
            bits.put(1, b)
        self.update_p(pos >> 6)
        bits.put(6, pos & 63)


def encode_lh2(data, max_match=MAX_MATCH):
    bits, tree, count = Bits(), Tree(), 0
    for t in tokens(data, max_match):
        if isinstance(t, int):
            tree.code(bits, t)
            count += 1
        else:
            length, dist = t
            c = length + OFFSET
            tree.code(bits, min(c, EXTRA))
            if c >= EXTRA:
                bits.put(8, c - EXTRA)
            tree.position(bits, count, dist - 1)
            count += length
    return bits.done()


def huffman_lengths(freq, max_bits):
    """Lengths of a complete prefix code over the used symbols (at least two),
    none above max_bits (frequencies flattened until it fits)."""
    freq = list(freq)
    while True:
        heap = [(f, i, (i,)) for i, f in enumerate(freq) if f]
        heapq.heapify(heap)
        lengths = [0] * len(freq)
        k = len(heap)
        while len(heap) > 1:
            f1, _, a = heapq.heappop(heap)
            f2, _, b = heapq.heappop(heap)
            for s in a + b:
                lengths[s] += 1
            k += 1
            heapq.heappush(heap, (f1 + f2, k, a + b))
        if max(lengths) <= max_bits:
            return lengths
        freq = [(f + 1) // 2 if f else 0 for f in freq]


def canonical(lengths):
    codes, code = [0] * len(lengths), 0
    for n in range(1, 17):
        for s, l in enumerate(lengths):
            if l == n:
                codes[s] = code
                code += 1
        code <<= 1
    return codes


def ready_made():
    steps, lengths, n = [1, 1, 3, 6, 13, 31, 78], [], 2
    for i in range(128):
        while steps and steps[0] == i:
            n += 1
            steps.pop(0)
        lengths.append(n)
    return lengths


def encode_lh3(data, block=4000, own_positions=(False, True), max_match=MAX_MATCH):
    """Blocks of at most `block` codes; own_positions is cycled over the blocks:
    True sends the block's own position tree, False uses the ready-made one."""
    toks = tokens(data, max_match)
    bits = Bits()
    for number, at in enumerate(range(0, len(toks), block)):
        part = toks[at:at + block]
        cf, pf = [0] * CODES, [0] * 128
        for t in part:
            if isinstance(t, int):
                cf[t] += 1
            else:
                cf[min(t[0] + OFFSET, EXTRA)] += 1
                pf[(t[1] - 1) >> 6] += 1
        for s in (0, 1):   # at least two codes, so that the tree is a real one
            cf[s] = cf[s] or 1
        clen = huffman_lengths(cf, 16)
        own = own_positions[number % len(own_positions)]
        if own:
            pf[0], pf[1] = pf[0] or 1, pf[1] or 1
            plen = huffman_lengths(pf, 15)
        else:
            plen = ready_made()
        ccode, pcode = canonical(clen), canonical(plen)
        bits.put(16, len(part) & 0xFFFF)
        for n in clen:
            bits.put(1, 1 if n else 0)
            if n:
                bits.put(4, n - 1)
        bits.put(1, 1 if own else 0)
        if own:
            for n in plen:
                bits.put(4, n)
        for t in part:
            if isinstance(t, int):
                bits.put(clen[t], ccode[t])
            else:
                c = t[0] + OFFSET
                s = min(c, EXTRA)
                bits.put(clen[s], ccode[s])
                if c >= EXTRA:
                    bits.put(8, c - EXTRA)
                p = t[1] - 1
                bits.put(plen[p >> 6], pcode[p >> 6])
                bits.put(6, p & 63)
    return bits.done()
