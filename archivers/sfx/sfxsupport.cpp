// What the 7z code takes from elsewhere, for the stub, which reads no ZIP and
// writes no 7z: CRC-32 (through liblzma, the same polynomial) and the Unix
// time conversions of the ZIP code, and refusing stand-ins for liblzma's
// encoder entry points, so that the encoders stay out of the program.
#include <lzma.h>

#include "sevenzip/archive.h"

namespace sz {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) { return lzma_crc32((const uint8_t*)data, size, crc); }

const uint64_t kUnixEpochFileTime = 116444736000000000ULL;
uint64_t UnixToFileTime(int64_t t) { return uint64_t(int64_t(kUnixEpochFileTime) + t * 10000000); }
int64_t FileTimeToUnix(uint64_t ft) { return (int64_t(ft) - int64_t(kUnixEpochFileTime)) / 10000000; }

}  // namespace sz

extern "C" {
lzma_ret lzma_raw_encoder(lzma_stream*, const lzma_filter*) { return LZMA_PROG_ERROR; }
lzma_ret lzma_properties_size(uint32_t*, const lzma_filter*) { return LZMA_PROG_ERROR; }
lzma_ret lzma_properties_encode(const lzma_filter*, uint8_t*) { return LZMA_PROG_ERROR; }
lzma_ret lzma_raw_buffer_encode(const lzma_filter*, const lzma_allocator*, const uint8_t*, size_t, uint8_t*, size_t*,
                                size_t) { return LZMA_PROG_ERROR; }
lzma_bool lzma_lzma_preset(lzma_options_lzma*, uint32_t) { return true; }
}
