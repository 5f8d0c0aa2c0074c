"""Inputs whose cost used to grow much faster than their size, made for the
tests that show it now grows linearly and that a cancel ends them: run as
`hang_inputs.py FOLDER` it writes each kind at two sizes into FOLDER for the
native test (tests/archivers/hang_native.cpp); the Wine test imports it."""
import bz2
import struct
import sys
import zlib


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


if __name__ == "__main__":
    folder = sys.argv[1]
    for n in (4000, 8000):
        with open("%s/lzh-chain-%d.bin" % (folder, n), "wb") as f:
            f.write(lzh_chain(n))
