// What the 7z reader and writer share: the signature, the property ids of
// 7zFormat.txt and the block size of their buffers. No windows.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sz {

static const uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
static const size_t kChunk = 1 << 18;

enum {
  kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02, kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04, kFilesInfo = 0x05, kPackInfo = 0x06, kUnPackInfo = 0x07,
  kSubStreamsInfo = 0x08, kSize = 0x09, kCRC = 0x0A, kFolder = 0x0B, kCodersUnPackSize = 0x0C,
  kNumUnPackStream = 0x0D, kEmptyStream = 0x0E, kEmptyFile = 0x0F, kAnti = 0x10, kName = 0x11,
  kCTime = 0x12, kATime = 0x13, kMTime = 0x14, kWinAttributes = 0x15, kComment = 0x16,
  kEncodedHeader = 0x17, kStartPos = 0x18, kDummy = 0x19,
};

}  // namespace sz
