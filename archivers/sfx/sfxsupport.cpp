// What the 7z reader takes from elsewhere, for the stub, which reads no ZIP
// and so has no zlib: CRC-32 through liblzma (the same polynomial).
#include <lzma.h>

#include "sevenz/archive.h"

namespace sz {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) { return lzma_crc32((const uint8_t*)data, size, crc); }

}  // namespace sz
