// The read-ahead threads of a compression; see readpool.h.
#include "common/readpool.h"

#include "common/fsys.h"
#include "common/messages.h"
#include "common/text.h"

namespace arc {

namespace {
// Bounds on what is read ahead of the caller: data in memory and files.
const size_t kMaxAheadBytes = 32 << 20;
const size_t kMaxAheadFiles = 256;

// Reads a whole file of at most limit bytes; a larger one is left unloaded
// (the caller then streams it).
void Load(LoadedFile& f, size_t limit) {
  std::unique_ptr<InFile> in = FsOpenRead(f.path);
  if (!in) {
    f.result = kErrOpen;
    f.error = Msg<kMsgCannotOpen>(ShownPath(f.path));
    return;
  }
  uint64_t size = in->Size();
  if (size > limit) return;
  f.data.resize(size_t(size) + 1);
  size_t have = 0;
  for (;;) {
    size_t got = 0;
    if (!in->Read(f.data.data() + have, f.data.size() - have, &got)) {
      f.result = kErrOpen;
      f.error = Msg<kMsgCannotRead>(ShownPath(f.path));
      std::vector<uint8_t>().swap(f.data);
      return;
    }
    if (got == 0) break;
    have += got;
    if (have == f.data.size()) {  // it grew: leave it to the caller
      if (have > limit) {
        std::vector<uint8_t>().swap(f.data);
        return;
      }
      f.data.resize(have * 2 > limit + 1 ? limit + 1 : have * 2);
    }
  }
  f.data.resize(have);
  f.loaded = true;
}
}  // namespace

ReadPool::ReadPool(std::vector<LoadedFile> files, int threads, WorkMaker maker, void* context) {
  items_.reserve(files.size());
  for (LoadedFile& f : files) items_.emplace_back(new LoadedFile(std::move(f)));
  for (int i = 0; i < threads; i++) {
    try {
      threads_.emplace_back(&ReadPool::Work, this, maker ? maker(context) : std::unique_ptr<LoadWork>());
    } catch (...) {
      break;  // no thread to spare: fewer workers, or none
    }
  }
  if (threads_.empty()) {
    for (auto& f : items_) f->done = true;  // nothing loaded: the caller reads each file
  }
}

ReadPool::~ReadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ReadPool::Work(std::unique_ptr<LoadWork> work) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return stop_ || next_ >= items_.size() ||
             (next_ - taken_ < kMaxAheadFiles && (aheadBytes_ < kMaxAheadBytes || next_ == taken_));
    });
    if (stop_ || next_ >= items_.size()) return;
    LoadedFile& f = *items_[next_++];
    lock.unlock();
    if (!f.path.empty() && f.size <= kMaxFileSize) {
      // No exception may leave a worker thread (it would end the host
      // process): a failed allocation is the file's out-of-memory result.
      try {
        Load(f, kMaxFileSize);
        if (f.loaded && work) work->Work(f);
      } catch (...) {
        std::vector<uint8_t>().swap(f.data);
        std::vector<uint8_t>().swap(f.made);
        f.loaded = false;
        f.result = kErrMemory;
        f.error.clear();  // Take gives the reason: no allocation on this thread now
      }
    }
    lock.lock();
    aheadBytes_ += f.data.size() + f.made.size();
    f.done = true;
    changed_.notify_all();
  }
}

std::unique_ptr<LoadedFile> ReadPool::Take(size_t k) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return items_[k]->done; });
  std::unique_ptr<LoadedFile> f = std::move(items_[k]);
  if (f->result == kErrMemory && f->error.empty()) f->error = Msg<kMsgOutOfMemory>();
  if (!threads_.empty()) aheadBytes_ -= f->data.size() + f->made.size();
  taken_ = k + 1;
  changed_.notify_all();
  return f;
}

}  // namespace arc
