// What the ZIP reader and writer share: the record signatures, the 32-bit
// limit beyond which Zip64 fields take over, the block size of their buffers.
// No windows.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sz {

static const uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
static const uint32_t kEnd64Sig = 0x06064b50, kLocator64Sig = 0x07064b50, kDescriptorSig = 0x08074b50;
static const uint64_t kMax32 = 0xFFFFFFFFu;
static const size_t kChunk = 1 << 18;

}  // namespace sz
