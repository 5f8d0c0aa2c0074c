"""Points the load configuration entry of a PE32 program's data directory at
its _load_config_used record (found by its contents: the 0x48-byte layout with
the given DependentLoadFlags), for linkers that do not set the entry.

usage: setloadconfig.py program.exe"""
import struct
import sys


def main(path):
    data = bytearray(open(path, 'rb').read())
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        sys.exit('%s: not a PE program' % path)
    sections = struct.unpack_from('<H', data, pe + 6)[0]
    optional_size = struct.unpack_from('<H', data, pe + 20)[0]
    opt = pe + 24
    if struct.unpack_from('<H', data, opt)[0] != 0x10B:
        sys.exit('%s: not a PE32 program' % path)
    record = bytearray(0x48)
    struct.pack_into('<I', record, 0, 0x48)
    struct.pack_into('<H', record, 0x36, 0x800)
    offset = data.find(bytes(record))
    if offset < 0 or data.find(bytes(record), offset + 1) >= 0:
        sys.exit('%s: the load configuration record is missing or not unique' % path)
    table = opt + optional_size
    rva = None
    for i in range(sections):
        s = table + 40 * i
        vsize, va, raw_size, raw_pos = struct.unpack_from('<IIII', data, s + 8)
        if raw_pos <= offset < raw_pos + raw_size:
            rva = va + offset - raw_pos
    if rva is None:
        sys.exit('%s: the record lies in no section' % path)
    entry = opt + 96 + 8 * 10  # data directory entry 10: load configuration
    struct.pack_into('<II', data, entry, rva, 0x48)
    open(path, 'wb').write(data)


if __name__ == '__main__':
    main(sys.argv[1])
