// Which of 7-zip32.dll's formats an archive is.
#include "sevenzip/detect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sevenz/sevenzcommon.h"
#include "sevenzip/zipformat.h"

namespace sz {

using arc::Get32;

// The CRC stored at offset 8 covers the 20 bytes from 12 to 31, so signature bytes that merely
// occur in a stub's own code or data are passed over.
static bool CheckStartHeader(arc::InStream& in, uint64_t pos) {
  uint8_t h[32];
  return arc::ReadAt(in, pos, h, 32) && !memcmp(h, kSignature, 6) && Get32(h + 8) == Crc32(0, h + 12, 20);
}

Format DetectFormat(arc::InStream& in, uint64_t* base) {
  *base = 0;
  uint8_t h[6];
  if (arc::ReadAt(in, 0, h, 6) && !memcmp(h, kSignature, 6)) return Format::kSevenZ;
  // A program stub in front: look for the signature in its first megabytes.
  if (arc::ReadAt(in, 0, h, 2) && h[0] == 'M' && h[1] == 'Z') {
    // The whole 32-byte header must lie inside these 4 MiB. Adding 32 to i, not taking it from the
    // size, keeps files shorter than that from wrapping round.
    uint64_t limit = std::min<uint64_t>(in.Size(), 4u << 20);
    std::vector<uint8_t> buf(static_cast<size_t>(limit));
    if (arc::ReadAt(in, 0, buf.data(), buf.size())) {
      for (size_t i = 0; i + 32 <= buf.size(); i++)
        if (buf[i] == '7' && !memcmp(&buf[i], kSignature, 6) && CheckStartHeader(in, i)) {
          *base = i;
          return Format::kSevenZ;
        }
    }
  }
  // A stub without a 7z archive behind it comes here too.
  ZipReader zip;
  std::string error;
  if (zip.Open(in, &error) == arc::kOk) return Format::kZip;
  return Format::kNone;
}

}  // namespace sz
