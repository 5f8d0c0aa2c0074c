// The adapter to lhasa's decoders (archivers/cmake/lhasa.cmake) for the methods
// of older and other LZH programs; nothing else includes lhasa's headers.
// lhasa pulls the packed data through a callback and hands out the decoded
// bytes on request, with at most the original length in all. -lh2- and -lh3-,
// which lhasa does not decode, go to our own decoders (lzhlh2.cpp, lzhlh3.cpp).
#include "lzhold.h"

#include <cstdlib>
#include <cstring>

#include "lha_decoder.h"
#include "lzhlh23.h"

namespace {

// Methods that lhasa decodes and our own codec does not (-lh0-, -lh4- to
// -lh7- and -lz4- stay with it).
const char* const kOldTags[] = {"-lh1-", "-lh2-", "-lh3-", "-lhx-", "-lz5-", "-lzs-", "-pm0-", "-pm1-", "-pm2-"};

enum { OUT_CHUNK = 32768 };  // under 64 KB: no fresh mapping per entry under Wine

// The packed data as lhasa asks for it: never more than the entry holds.
struct Feed {
  LzhReadFn read;
  void* context;
  uint64_t left;
};

size_t FeedPacked(void* buffer, size_t size, void* user)
{
  Feed* f = (Feed*)user;
  if (size > f->left) size = (size_t)f->left;
  if (size == 0) return 0;
  size_t got = f->read(f->context, (uint8_t*)buffer, size);
  f->left -= got;
  return got;
}

}  // namespace

bool LzhOldMethodKnown(const uint8_t tag[5])
{
  for (const char* t : kOldTags)
    if (memcmp(t, tag, 5) == 0) return true;
  return false;
}

int LzhDecodeOld(const uint8_t tag[5], uint64_t packedSize, uint64_t originalSize, LzhReadFn read,
                 void* readContext, LzhWriteFn write, void* writeContext)
{
  if (!LzhOldMethodKnown(tag)) return LZH_CODEC_BAD_DATA;
  if (memcmp(tag, "-lh2-", 5) == 0)
    return LzhDecodeLh2(packedSize, originalSize, read, readContext, write, writeContext);
  if (memcmp(tag, "-lh3-", 5) == 0)
    return LzhDecodeLh3(packedSize, originalSize, read, readContext, write, writeContext);
  // lhasa counts the decoded length in a size_t (32 bits here).
  if (originalSize > (uint64_t)(size_t)-1) return LZH_CODEC_NO_MEMORY;
  char name[6];
  memcpy(name, tag, 5);
  name[5] = 0;
  LHADecoderType* type = lha_decoder_for_name(name);
  if (!type) return LZH_CODEC_BAD_DATA;
  Feed feed{read, readContext, packedSize};
  uint8_t* buffer = (uint8_t*)malloc(OUT_CHUNK);
  LHADecoder* decoder = buffer ? lha_decoder_new(type, FeedPacked, &feed, (size_t)originalSize) : nullptr;
  if (!decoder) {
    free(buffer);
    return LZH_CODEC_NO_MEMORY;
  }
  int result = LZH_CODEC_OK;
  uint64_t left = originalSize;
  while (left > 0) {
    size_t want = left < (uint64_t)OUT_CHUNK ? (size_t)left : (size_t)OUT_CHUNK;
    size_t got = lha_decoder_read(decoder, buffer, want);
    if (got > 0 && !write(writeContext, buffer, got)) {
      result = LZH_CODEC_STOPPED;
      break;
    }
    left -= got;
    if (got < want) {
      // lhasa stops short both at the end of the packed data and on a code it
      // cannot use; which one it was shows in what is left of the input.
      result = feed.left == 0 ? LZH_CODEC_TRUNCATED : LZH_CODEC_BAD_DATA;
      break;
    }
  }
  lha_decoder_free(decoder);
  free(buffer);
  return result;
}
