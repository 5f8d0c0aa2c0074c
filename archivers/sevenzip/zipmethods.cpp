// ZIP compression methods (APPNOTE 4.4.5) and the decoder that each one gets.
#include "sevenzip/zipmethods.h"

#include "common/messages.h"
#include "common/results.h"

namespace sz {

const char* ZipMethodName(uint16_t m) {
  switch (m) {
    case 0: return "Stored";
    case 1: return "Shrink";
    case 2: case 3: case 4: case 5: return "Reduce";
    case 6: return "Implode";
    case 7: return "Tokenize";
    case 8: return "Deflate";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Implode";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 20: case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES";
  }
  return nullptr;
}

bool ZipMethodDecoded(uint16_t m) {
  switch (m) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 12: case 14: case 20: case 93: case 95: case 98:
      return true;
  }
  return false;
}

namespace {

// LZMA in ZIP: a 4-byte header (the LZMA SDK's version, two bytes, then the
// size of the properties, two bytes) and the properties before the data.
// Flag bit 1 says that an end marker closes the data; the recorded size ends
// them either way.
int NewZipLzma(SourcePtr packed, uint64_t uncomp, SourcePtr* made, std::string* error) {
  uint8_t h[4];
  if (!ReadExact(*packed, h, 4, error)) return arc::kErrDamaged;
  uint32_t n = arc::Get16(h + 2);
  if (n != 5) {
    *error = arc::Msg<arc::kMsgBadProperties>("LZMA");
    return arc::kErrDamaged;
  }
  uint8_t props[5];
  if (!ReadExact(*packed, props, 5, error)) return arc::kErrDamaged;
  return NewLzmaDecoder(std::move(packed), props, 5, uncomp, made, error);
}

}  // namespace

int NewZipDecoder(uint16_t method, uint16_t flags, SourcePtr packed, uint64_t uncomp, std::vector<uint8_t>* kept,
                  SourcePtr* made, std::string* error) {
  switch (method) {
    case 0: *made = std::move(packed); return arc::kOk;  // Stored
    case 1: return NewShrinkDecoder(std::move(packed), uncomp, made, error);
    case 2: case 3: case 4: case 5: return NewReduceDecoder(std::move(packed), method - 1u, uncomp, made, error);
    case 6: return NewImplodeDecoder(std::move(packed), flags, uncomp, made, error);
    case 8: return NewDeflateDecoder(std::move(packed), uncomp, kept, made, error);
    case 9: return NewDeflate64Decoder(std::move(packed), uncomp, made, error);
    case 12: return NewBzip2Decoder(std::move(packed), uncomp, made, error);
    case 14: return NewZipLzma(std::move(packed), uncomp, made, error);
    case 20: case 93: return NewZstdDecoder(std::move(packed), uncomp, made, error);
    case 95: return NewXzDecoder(std::move(packed), uncomp, made, error);
    case 98: return NewPpmd8Decoder(std::move(packed), uncomp, made, error);
  }
  const char* name = ZipMethodName(method);
  *error = arc::Msg<arc::kMsgUnsupportedMethod>(name ? std::string(name) : "method " + std::to_string(method));
  return arc::kErrUnsupported;
}

}  // namespace sz
