// The writer threads of an extraction; see writepool.h.
#include "common/writepool.h"

#include "common/text.h"

namespace arc {

namespace {
// Bounds on what waits for a writer: decoded data in memory and items.
const size_t kMaxQueuedBytes = 32 << 20;
const size_t kMaxQueuedFiles = 256;
}  // namespace

WritePool::WritePool(const ExtractTarget& target, int threads) : target_(target) {
  for (int i = 0; i < threads; i++) threads_.emplace_back(&WritePool::Work, this);
}

WritePool::~WritePool() {
  Cancel();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WritePool::WriteOne(PendingFile& f) {
  f.result = target_.WriteWhole(f.diskPath, f.data.data(), f.data.size(), f.hasTime, f.mtime, f.attrib, &f.reason);
}

void WritePool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !todo_.empty(); });
    if (todo_.empty()) return;  // stopping, and nothing left
    PendingFile* f = todo_.front();
    todo_.pop_front();
    busy_++;
    lock.unlock();
    WriteOne(*f);
    size_t bytes = f->data.size();
    std::vector<uint8_t>().swap(f->data);
    lock.lock();
    busy_--;
    queuedBytes_ -= bytes;
    f->done = true;
    changed_.notify_all();
  }
}

void WritePool::Submit(std::unique_ptr<PendingFile> f) {
  if (!f->write || threads_.empty()) {
    if (f->write) WriteOne(*f);
    std::vector<uint8_t>().swap(f->data);
    f->done = true;
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(f));
    changed_.notify_all();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  size_t bytes = f->data.size();
  changed_.wait(lock, [&] {
    return todo_.empty() || (queuedBytes_ + bytes <= kMaxQueuedBytes && todo_.size() < kMaxQueuedFiles);
  });
  queuedBytes_ += bytes;
  todo_.push_back(f.get());
  items_.push_back(std::move(f));
  changed_.notify_all();
}

bool WritePool::Next(std::unique_ptr<PendingFile>* f, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (items_.empty()) return false;
  if (!items_.front()->done) {
    if (!wait) return false;
    changed_.wait(lock, [this] { return items_.front()->done; });
  }
  *f = std::move(items_.front());
  items_.pop_front();
  return true;
}

static bool IsSepChar(char c) { return c == '\\' || c == '/'; }

bool WritePool::Conflicts(const std::string& diskPath) {
  std::string want = LowerAscii(diskPath);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::unique_ptr<PendingFile>& f : items_) {
    if (f->done || !f->write) continue;
    std::string p = LowerAscii(f->diskPath);
    if (p == want) return true;
    if (want.size() > p.size() && want.compare(0, p.size(), p) == 0 && IsSepChar(want[p.size()])) return true;
  }
  return false;
}

void WritePool::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return todo_.empty() && busy_ == 0; });
}

void WritePool::Cancel() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (PendingFile* f : todo_) {
    queuedBytes_ -= f->data.size();
    std::vector<uint8_t>().swap(f->data);
    f->result = kErrCancelled;
    f->reason = "cancelled";
    f->done = true;
  }
  todo_.clear();
  changed_.notify_all();
  changed_.wait(lock, [this] { return busy_ == 0; });
}

}  // namespace arc
