// The read loop that the LZMA SDK's LZMA and LZMA2 decoders share: decode
// from the Feed into the caller's buffer until some output comes, the stream
// ends (its end marker), or the input runs out.
#pragma once
#include <LzmaDec.h>

#include <string>

#include "common/messages.h"
#include "sevenz/coder.h"

namespace sz {

// decode(buf, &outLen, in, &inLen, finishMode, &status) is LzmaDec_DecodeToBuf
// or Lzma2Dec_DecodeToBuf on the decoder. endAtSize: the recorded size must
// end the stream (LZMA, whose end marker is optional); LZMA2 ends with its
// own end chunk.
template <class Decode>
bool ReadLzmaFamily(Feed& feed, uint64_t& left, bool& finished, bool endAtSize, uint8_t* buf, size_t size,
                    size_t* got, std::string* error, Decode decode) {
  *got = 0;
  if (size > left) size = size_t(left);
  while (*got == 0 && size > 0 && !finished) {
    if (!feed.Fill(error)) return false;
    SizeT outLen = size, inLen = feed.n;
    ELzmaStatus status;
    SRes res = decode(buf, &outLen, feed.p, &inLen, endAtSize && size == left ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                      &status);
    feed.Use(inLen);
    left -= outLen;
    *got = outLen;
    if (res != SZ_OK) {
      *error = arc::Msg<arc::kMsgDamagedCompressedData>();
      return false;
    }
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) finished = true;
    if (outLen == 0 && inLen == 0) {
      if (feed.ended) return true;  // the data end here; the caller sees what is missing
      if (status != LZMA_STATUS_NEEDS_MORE_INPUT) {
        *error = arc::Msg<arc::kMsgDamagedCompressedData>();
        return false;
      }
    }
  }
  return true;
}

}  // namespace sz
