// Finding an LZH archive after the program part of another tool's
// self-extracting program, by looking for a sound header at every offset (as
// lhasa and 7-Zip do): a method tag between dashes at offset 2, a header that
// parses with its checksum or CRC, and data that fits in the file.
//
// Each candidate's entries are followed to see whether they reach the end of
// the file. The entry after an offset depends on that offset alone, so two
// candidates whose entries meet share the rest: every chain is walked at the
// same time, in the order of file offsets, and chains that arrive at the same
// offset go on as one. Each offset is read once, from a window that only moves
// forward, so the work grows with the file's size, not with its square.
#include "lzh.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace {

const size_t TAG_END = 7, FIRST_READ = 4096, REFILL = 16384, WINDOW = LZH_MAX_HEADER + REFILL;
const unsigned POLL_EVERY = 4096;

// The file's bytes from base_ on, for positions that never go back.
class Window {
 public:
  Window(LzhReadAtFn readAt, void* context, uint64_t fileSize)
      : readAt_(readAt), context_(context), fileSize_(fileSize), buf_((uint8_t*)malloc(WINDOW)) {}
  ~Window() { free(buf_); }
  bool Ok() const { return buf_ != nullptr; }
  // Makes the n bytes at pos (no fewer than base_) available: false when
  // they cannot be read.
  bool Need(uint64_t pos, size_t n) {
    if (pos + n <= base_ + len_) return true;
    size_t keep = pos < base_ + len_ ? size_t(base_ + len_ - pos) : 0;
    if (keep) memmove(buf_, buf_ + (pos - base_), keep);
    base_ = pos;
    len_ = keep;
    size_t target = n > REFILL ? n : REFILL;
    if (target > WINDOW) target = WINDOW;
    if (fileSize_ - base_ < target) target = size_t(fileSize_ - base_);
    if (target > len_) {
      if (!readAt_(context_, base_ + len_, buf_ + len_, target - len_)) {
        len_ = 0;
        return false;
      }
      len_ = target;
    }
    return pos + n <= base_ + len_;
  }
  const uint8_t* At(uint64_t pos) const { return buf_ + (pos - base_); }

 private:
  LzhReadAtFn readAt_;
  void* context_;
  uint64_t fileSize_;
  uint8_t* buf_;
  uint64_t base_ = 0;
  size_t len_ = 0;
};

// The header at pos, read with a short window first and the longest one a
// header can need only when the short one cuts it.
int HeaderAt(Window& w, uint64_t fileSize, uint64_t pos, LzhEntry* e, size_t* hs) {
  size_t first = fileSize - pos < FIRST_READ ? size_t(fileSize - pos) : size_t(FIRST_READ);
  if (!w.Need(pos, first)) return -1;
  int r = LzhReadHeader(w.At(pos), first, e, hs);
  if (r != LZH_HEADER_TRUNCATED || first == fileSize - pos) return r;
  size_t want = fileSize - pos < (uint64_t)LZH_MAX_HEADER ? (size_t)(fileSize - pos) : (size_t)LZH_MAX_HEADER;
  if (!w.Need(pos, want)) return -1;
  return LzhReadHeader(w.At(pos), want, e, hs);
}

enum StepResult { STEP_ON, STEP_END, STEP_FAIL };

// One entry of a chain at pos: STEP_END when pos is the end of the file, or
// an end byte followed by nothing or by a few bytes of padding; STEP_ON with
// the next entry's offset in *next.
StepResult Step(Window& w, uint64_t fileSize, uint64_t pos, uint64_t* next) {
  if (pos == fileSize) return STEP_END;
  LzhEntry e;
  size_t hs = 0;
  int r = HeaderAt(w, fileSize, pos, &e, &hs);
  if (r == LZH_HEADER_END) return fileSize - pos <= 16 ? STEP_END : STEP_FAIL;
  if (r != LZH_HEADER_OK && r != LZH_HEADER_NAME_TOO_LONG) return STEP_FAIL;
  if (e.packedSize > fileSize - pos - hs) return STEP_FAIL;
  *next = pos + hs + e.packedSize;
  return STEP_ON;
}

}  // namespace

bool LzhFindArchive(LzhReadAtFn readAt, void* context, uint64_t fileSize, uint64_t* offset, LzhCancelFn cancelled,
                    void* cancelContext)
{
  Window w(readAt, context, fileSize);
  if (!w.Ok()) return false;
  // The chains under way: the offset each has reached, and the first
  // candidate that leads there.
  typedef std::pair<uint64_t, uint64_t> Head;
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  bool found = false, haveFirst = false;
  uint64_t best = 0, first = 0;
  uint64_t limit = fileSize < (uint64_t)LZH_SCAN_LIMIT ? fileSize : (uint64_t)LZH_SCAN_LIMIT;
  uint64_t at = 0;  // the next offset looked at for a header
  for (unsigned steps = 1;; steps++) {
    if (cancelled && steps % POLL_EVERY == 0 && cancelled(cancelContext)) return false;
    uint64_t head = heads.empty() ? ~uint64_t(0) : heads.top().first;
    if (at < limit && at + TAG_END <= fileSize && at <= head && (!found || at < best)) {
      uint64_t pos = at++;
      if (!w.Need(pos, TAG_END)) continue;
      const uint8_t* t = w.At(pos) + 2;
      if (t[0] != '-' || t[4] != '-' || LzhMethodFromTag(t) == LZH_METHOD_UNKNOWN) continue;
      LzhEntry e;
      size_t hs = 0;
      int r = HeaderAt(w, fileSize, pos, &e, &hs);
      if (r != LZH_HEADER_OK && r != LZH_HEADER_NAME_TOO_LONG) continue;
      if (e.packedSize > fileSize - pos - hs) continue;
      if (!haveFirst) {
        haveFirst = true;
        first = pos;
      }
      heads.push(Head(pos + hs + e.packedSize, pos));
      continue;
    }
    if (heads.empty()) break;
    Head h = heads.top();
    heads.pop();
    while (!heads.empty() && heads.top().first == h.first) heads.pop();  // the same chain from here on
    if (found && h.second >= best) continue;
    uint64_t next = 0;
    StepResult r = Step(w, fileSize, h.first, &next);
    if (r == STEP_END) {
      found = true;
      best = h.second;
    } else if (r == STEP_ON) {
      heads.push(Head(next, h.second));
    }
  }
  if (found) *offset = best;
  else if (haveFirst) *offset = first;
  return found || haveFirst;
}
