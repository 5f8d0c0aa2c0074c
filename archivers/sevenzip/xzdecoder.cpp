// xz (ZIP method 95): whole .xz streams inside the entry, one after another
// with their padding. The stream's framing (headers, index, footer) is read
// here and each block is decoded by liblzma's block decoder, so that the
// dictionary a block asks for can be fitted to the entry first: no match
// reaches back farther than the entry's output, and a 5-byte entry that asks
// for 512 MiB gets a few kilobytes, as the LZMA and LZMA2 decoders do.
#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

class XzDecoder : public Source {
 public:
  XzDecoder(SourcePtr in, uint64_t outSize) : feed_(std::move(in)), left_(outSize), outSize_(outSize) {
    filters_[0].id = LZMA_VLI_UNKNOWN;
  }
  ~XzDecoder() override {
    lzma_end(&strm_);
    lzma_filters_free(filters_, nullptr);
    if (hash_) lzma_index_hash_end(hash_, nullptr);
  }

  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override;

 private:
  enum class State { kStreamHeader, kBlockOrIndex, kBlock, kIndex, kFooter, kPadding, kEnd };
  bool Step(std::string* error);
  bool StartBlock(uint8_t first, std::string* error);
  bool Fail(const std::string& why, std::string* error) {
    *error = why;
    return false;
  }
  bool Damaged(std::string* error) { return Fail(arc::Msg<arc::kMsgDamagedCompressedData>(), error); }
  // Exactly k bytes into head_; false when the data end or fail first.
  bool Gather(size_t k, std::string* error);

  Feed feed_;
  lzma_stream strm_ = LZMA_STREAM_INIT;
  uint64_t left_, outSize_;
  State state_ = State::kStreamHeader;
  lzma_stream_flags flags_{};
  lzma_index_hash* hash_ = nullptr;
  lzma_block block_{};
  lzma_filter filters_[LZMA_FILTERS_MAX + 1];
  uint8_t head_[1024];
  size_t padding_ = 0;  // stream padding bytes seen since the last stream
};

bool XzDecoder::Gather(size_t k, std::string* error) {
  size_t got = 0;
  if (!feed_.Take(head_, k, &got, error)) return false;
  if (got < k) return Fail(arc::Msg<arc::kMsgTruncatedData>(), error);
  return true;
}

// Reads the block header that starts with first, fits the dictionary of its
// LZMA filter to the entry and starts the block decoder.
bool XzDecoder::StartBlock(uint8_t first, std::string* error) {
  head_[0] = first;
  size_t headerSize = lzma_block_header_size_decode(first);
  size_t got = 0;
  if (!feed_.Take(head_ + 1, headerSize - 1, &got, error)) return false;
  if (got < headerSize - 1) return Fail(arc::Msg<arc::kMsgTruncatedData>(), error);
  lzma_filters_free(filters_, nullptr);
  block_ = lzma_block();
  block_.version = 1;
  block_.check = flags_.check;
  block_.header_size = uint32_t(headerSize);
  block_.filters = filters_;
  lzma_ret r = lzma_block_header_decode(&block_, nullptr, head_);
  if (r == LZMA_OPTIONS_ERROR) return Fail(arc::Msg<arc::kMsgUnsupportedFilter>("xz"), error);
  if (r != LZMA_OK) return Damaged(error);
  uint64_t fit = std::max<uint64_t>(outSize_, 1 << 12);
  for (size_t i = 0; filters_[i].id != LZMA_VLI_UNKNOWN; i++) {
    if (filters_[i].id != LZMA_FILTER_LZMA1 && filters_[i].id != LZMA_FILTER_LZMA2) continue;
    lzma_options_lzma* o = static_cast<lzma_options_lzma*>(filters_[i].options);
    if (o && o->dict_size > fit) o->dict_size = uint32_t(fit);
  }
  uint64_t need = lzma_raw_decoder_memusage(filters_);
  if (need == UINT64_MAX) return Fail(arc::Msg<arc::kMsgUnsupportedFilter>("xz"), error);
  if (need > kMaxDecoderMemory) return Fail(arc::Msg<arc::kMsgDictionaryTooLarge>(), error);
  r = lzma_block_decoder(&strm_, &block_);
  if (r == LZMA_MEM_ERROR) return Fail(arc::Msg<arc::kMsgOutOfMemory>(), error);
  if (r == LZMA_OPTIONS_ERROR) return Fail(arc::Msg<arc::kMsgUnsupportedFilter>("xz"), error);
  if (r != LZMA_OK) return Damaged(error);
  state_ = State::kBlock;
  return true;
}

// Moves through the framing up to the next block's data (or the end).
bool XzDecoder::Step(std::string* error) {
  switch (state_) {
    case State::kStreamHeader: {
      if (!Gather(LZMA_STREAM_HEADER_SIZE, error)) return false;
      lzma_ret r = lzma_stream_header_decode(&flags_, head_);
      if (r == LZMA_OPTIONS_ERROR) return Fail(arc::Msg<arc::kMsgUnsupportedFilter>("xz"), error);
      if (r != LZMA_OK) return Damaged(error);
      if (hash_) lzma_index_hash_end(hash_, nullptr);
      hash_ = lzma_index_hash_init(nullptr, nullptr);
      if (!hash_) return Fail(arc::Msg<arc::kMsgOutOfMemory>(), error);
      state_ = State::kBlockOrIndex;
      return true;
    }
    case State::kBlockOrIndex: {
      if (!Gather(1, error)) return false;
      if (head_[0] == 0) {
        state_ = State::kIndex;
        return true;
      }
      return StartBlock(head_[0], error);
    }
    case State::kIndex: {
      // The index indicator is part of the index: it goes to the checker first.
      uint8_t zero = 0;
      size_t at = 0;
      if (lzma_index_hash_decode(hash_, &zero, &at, 1) != LZMA_OK) return Damaged(error);
      for (;;) {
        if (!feed_.Fill(error)) return false;
        if (feed_.n == 0) return Fail(arc::Msg<arc::kMsgTruncatedData>(), error);
        size_t pos = 0;
        lzma_ret r = lzma_index_hash_decode(hash_, feed_.p, &pos, feed_.n);
        feed_.Use(pos);
        if (r == LZMA_STREAM_END) break;
        if (r != LZMA_OK) return Damaged(error);
      }
      state_ = State::kFooter;
      return true;
    }
    case State::kFooter: {
      if (!Gather(LZMA_STREAM_HEADER_SIZE, error)) return false;
      lzma_stream_flags footer;
      if (lzma_stream_footer_decode(&footer, head_) != LZMA_OK || lzma_stream_flags_compare(&flags_, &footer) != LZMA_OK ||
          footer.backward_size != lzma_index_hash_size(hash_))
        return Damaged(error);
      padding_ = 0;
      state_ = State::kPadding;
      return true;
    }
    case State::kPadding: {
      // Zero bytes in groups of four, then another stream or the end.
      if (!feed_.Fill(error)) return false;
      if (feed_.n == 0) {
        if (padding_ % 4) return Damaged(error);
        state_ = State::kEnd;
        return true;
      }
      if (feed_.p[0] == 0) {
        feed_.Use(1);
        padding_++;
        return true;
      }
      if (padding_ % 4) return Damaged(error);
      state_ = State::kStreamHeader;
      return true;
    }
    case State::kBlock:
    case State::kEnd:
      return true;
  }
  return true;
}

bool XzDecoder::Read(uint8_t* buf, size_t size, size_t* got, std::string* error) {
  *got = 0;
  if (size > left_) size = size_t(left_);
  strm_.next_out = buf;
  strm_.avail_out = size;
  while (strm_.avail_out == size && size > 0 && state_ != State::kEnd) {
    if (state_ != State::kBlock) {
      if (!Step(error)) return false;
      continue;
    }
    if (!feed_.Fill(error)) return false;
    strm_.next_in = feed_.p;
    strm_.avail_in = feed_.n;
    lzma_ret r = lzma_code(&strm_, feed_.ended ? LZMA_FINISH : LZMA_RUN);
    feed_.Use(feed_.n - strm_.avail_in);
    if (r == LZMA_STREAM_END) {
      if (lzma_index_hash_append(hash_, lzma_block_unpadded_size(&block_), block_.uncompressed_size) != LZMA_OK)
        return Damaged(error);
      state_ = State::kBlockOrIndex;
    } else if (r == LZMA_BUF_ERROR && feed_.ended) {
      return Fail(arc::Msg<arc::kMsgTruncatedData>(), error);
    } else if (r != LZMA_OK) {
      *error = r == LZMA_MEMLIMIT_ERROR || r == LZMA_MEM_ERROR ? arc::Msg<arc::kMsgDictionaryTooLarge>()
               : r == LZMA_OPTIONS_ERROR                       ? arc::Msg<arc::kMsgUnsupportedFilter>("xz")
                                                               : arc::Msg<arc::kMsgDamagedCompressedData>();
      return false;
    }
  }
  *got = size - strm_.avail_out;
  left_ -= *got;
  return true;
}

}  // namespace

int NewXzDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error) {
  (void)error;  // nothing is allocated before the first block's header is read
  made->reset(new XzDecoder(std::move(in), outSize));
  return arc::kOk;
}

}  // namespace sz
