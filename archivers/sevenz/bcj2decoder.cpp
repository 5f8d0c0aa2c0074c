// BCJ2 (7z method 0303011B): x86 code in four streams. The main stream holds
// the code without the targets of CALL and JUMP; those come as absolute
// 32-bit big-endian addresses from the call and jump streams, and a range
// coder stream says for each E8/E9/0F8x whether it was converted. Decoded by
// the LZMA SDK's Bcj2Dec.
#include <Bcj2.h>

#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

class Bcj2Decoder : public Source {
 public:
  explicit Bcj2Decoder(std::vector<SourcePtr>& in, uint64_t outSize) : left_(outSize) {
    for (int s = 0; s < BCJ2_NUM_STREAMS; s++)
      feed_[s].reset(new Feed(std::move(in[s]), nullptr, s == BCJ2_STREAM_MAIN ? 1 << 18 : 1 << 16));
    Bcj2Dec_Init(&dec_);
    // Nothing given yet: empty ranges of a real buffer (never null pointers).
    for (int s = 0; s < BCJ2_NUM_STREAMS; s++) dec_.bufs[s] = dec_.lims[s] = stash_[s];
  }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    if (size > left_) size = size_t(left_);
    if (size == 0) return true;
    dec_.dest = buf;
    dec_.destLim = buf + size;
    for (;;) {
      if (Bcj2Dec_Decode(&dec_) != SZ_OK) {
        *error = arc::Msg<arc::kMsgDamagedMethodData>("BCJ2");
        return false;
      }
      // What the decoder took from the stream it was reading.
      for (int s = 0; s < BCJ2_NUM_STREAMS; s++) Sync(s);
      if (dec_.dest == dec_.destLim) break;
      if (dec_.state >= BCJ2_NUM_STREAMS) {
        if (dec_.state == BCJ2_DEC_STATE_ERROR) {
          *error = arc::Msg<arc::kMsgDamagedMethodData>("BCJ2");
          return false;
        }
        continue;
      }
      bool ended = false;
      if (!Give(dec_.state, &ended, error)) return false;
      if (ended) break;  // the output stops short; the caller reports it
    }
    *got = size_t(dec_.dest - buf);
    left_ -= *got;
    return true;
  }

 private:
  // Counts what the decoder used of the bytes given to stream s.
  void Sync(int s) {
    if (!given_[s]) return;
    size_t used = size_t(dec_.bufs[s] - start_[s]);
    if (!stashed_[s]) feed_[s]->Use(used);
    start_[s] = dec_.bufs[s];
    if (dec_.bufs[s] == dec_.lims[s]) given_[s] = stashed_[s] = false;
  }
  // Gives stream s its next bytes. The call and jump streams go in whole
  // 4-byte values, gathered across blocks when a block ends inside one.
  bool Give(unsigned s, bool* ended, std::string* error) {
    Feed& f = *feed_[s];
    if (!f.Fill(error)) return false;
    if (f.n == 0) {
      *ended = true;
      return true;
    }
    bool wide = s == BCJ2_STREAM_CALL || s == BCJ2_STREAM_JUMP;
    if (!wide || f.n >= 4) {
      size_t k = wide ? f.n & ~size_t(3) : f.n;
      dec_.bufs[s] = start_[s] = f.p;
      dec_.lims[s] = f.p + k;
      given_[s] = true;
      stashed_[s] = false;
      return true;
    }
    size_t have = 0;
    if (!f.Take(stash_[s], 4, &have, error)) return false;
    if (have < 4) {
      *ended = true;
      return true;
    }
    dec_.bufs[s] = start_[s] = stash_[s];
    dec_.lims[s] = stash_[s] + 4;
    given_[s] = stashed_[s] = true;
    return true;
  }

  CBcj2Dec dec_;
  std::unique_ptr<Feed> feed_[BCJ2_NUM_STREAMS];
  const uint8_t* start_[BCJ2_NUM_STREAMS] = {};
  bool given_[BCJ2_NUM_STREAMS] = {}, stashed_[BCJ2_NUM_STREAMS] = {};
  alignas(4) uint8_t stash_[BCJ2_NUM_STREAMS][4];
  uint64_t left_;
};

}  // namespace

int NewBcj2Decoder(std::vector<SourcePtr> in, const std::vector<uint64_t>& inSizes, uint64_t outSize,
                   SourcePtr* made, std::string* error) {
  if (in.size() != BCJ2_NUM_STREAMS || inSizes.size() != BCJ2_NUM_STREAMS) {
    *error = arc::Msg<arc::kMsgBadCoderChain>();
    return arc::kErrDamaged;
  }
  // Every output byte comes from the main stream or from a 4-byte address.
  uint64_t main = inSizes[BCJ2_STREAM_MAIN], call = inSizes[BCJ2_STREAM_CALL], jump = inSizes[BCJ2_STREAM_JUMP];
  if ((call & 3) || (jump & 3) || main > outSize || call > outSize || jump > outSize ||
      main + call + jump != outSize) {
    *error = arc::Msg<arc::kMsgBcj2Sizes>();
    return arc::kErrDamaged;
  }
  made->reset(new Bcj2Decoder(in, outSize));
  return arc::kOk;
}

}  // namespace sz
