// The plumbing shared by the decoding stages: archive ranges and input blocks.
#include "sevenz/coder.h"

#include <algorithm>
#include <cstring>

#include "common/messages.h"

namespace sz {

// Hands archive bytes to the decoders: RangeSource serves one range, ReadExact loops over short
// reads, and Feed buffers blocks that its users drain by Fill, then p and n, then Use.
bool RangeSource::Read(uint8_t* buf, size_t size, size_t* got, std::string* error) {
  // Compared in 64 bits, so a range of 4 GiB or more is not cut where size_t has 32.
  size_t k = size_t(std::min<uint64_t>(size, left_));
  *got = 0;
  if (k == 0) return true;
  if (!arc::ReadAt(in_, pos_, buf, k)) {
    *error = arc::Msg<arc::kMsgTruncatedData>();
    return false;
  }
  pos_ += k, left_ -= k, done_ += k;
  *got = k;
  return true;
}

bool ReadExact(Source& src, uint8_t* buf, size_t size, std::string* error) {
  while (size > 0) {
    size_t got = 0;
    if (!src.Read(buf, size, &got, error)) return false;
    if (got == 0) {
      *error = arc::Msg<arc::kMsgTruncatedData>();
      return false;
    }
    buf += got, size -= got;
  }
  return true;
}

Feed::Feed(std::unique_ptr<Source> src, std::vector<uint8_t>* kept, size_t block)
    : src_(std::move(src)), buf_(kept ? kept : &own_) {
  // Grows only: a larger kept buffer stays as it is, and Fill asks for its whole size.
  if (buf_->size() < block) buf_->resize(block);
}

bool Feed::Fill(std::string* error) {
  if (n > 0 || ended) return true;
  size_t got = 0;
  if (!src_->Read(buf_->data(), buf_->size(), &got, error)) return false;
  p = buf_->data();
  n = got;
  ended = got == 0;
  return true;
}

bool Feed::Take(uint8_t* out, size_t k, size_t* got, std::string* error) {
  *got = 0;
  while (*got < k) {
    if (!Fill(error)) return false;
    // Input that ends early still gives true; only *got below k shows it.
    if (n == 0) return true;
    // With k = 8 and n = 3, 3 bytes come from this block and up to 5 from the next.
    size_t m = std::min(n, k - *got);
    memcpy(out + *got, p, m);
    Use(m);
    *got += m;
  }
  return true;
}

}  // namespace sz
