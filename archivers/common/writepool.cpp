// The writer threads of an extraction; see writepool.h.
#include "common/writepool.h"

#include "common/messages.h"
#include "common/text.h"

namespace arc {

namespace {
// Bounds on what waits for a writer: decoded data in memory and items.
const size_t kMaxQueuedBytes = 32 << 20;
const size_t kMaxQueuedFiles = 256;
}  // namespace

WritePool::WritePool(ExtractTarget& target, int threads) : target_(target) {
  if (threads > 0) target_.SetFolderLock(&folderLock_);
  for (int i = 0; i < threads; i++) {
    try {
      threads_.emplace_back(&WritePool::Work, this);
    } catch (...) {
      break;  // no thread to spare: fewer writers, or the caller's thread alone
    }
  }
}

WritePool::~WritePool() {
  Cancel();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  target_.SetFolderLock(nullptr);
}

void WritePool::WriteOne(PendingFile& f) {
  // No exception may leave a writer thread (it would end the host process
  // without a word): a failed allocation is the file's out-of-memory result.
  try {
    WriteOneUnguarded(f);
  } catch (...) {
    f.result = kErrMemory;
    f.reason.clear();  // Next gives the reason: no allocation on this thread now
  }
}

void WritePool::WriteOneUnguarded(PendingFile& f) {
  std::string disk;
  if (f.isDir) {
    f.result = target_.PrepareDir(f.safeName, &disk, &f.reason) ? kOk : kErrRefused;
  } else if (!target_.PrepareFile(f.safeName, &disk, &f.reason)) {
    f.result = kErrRefused;
  } else {
    f.result = target_.WriteWhole(disk, f.data.data(), f.data.size(), f.hasTime, f.mtime, f.attrib, &f.reason);
  }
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
  if (f->write) f->pathKey = LowerAscii(target_.DiskPath(f->safeName));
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
  if ((*f)->result == kErrMemory && (*f)->reason.empty()) (*f)->reason = Msg<kMsgOutOfMemory>();
  if ((*f)->result == kErrCancelled && (*f)->reason.empty()) (*f)->reason = Msg<kMsgCancelled>();
  return true;
}

static bool IsSepChar(char c) { return c == '\\' || c == '/'; }

// True when a is b or a folder of b.
static bool IsOrHolds(const std::string& a, const std::string& b) {
  return b.size() >= a.size() && b.compare(0, a.size(), a) == 0 && (b.size() == a.size() || IsSepChar(b[a.size()]));
}

bool WritePool::Conflicts(const std::string& diskPath, bool isDir) {
  std::string want = LowerAscii(diskPath);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::unique_ptr<PendingFile>& f : items_) {
    if (f->done || !f->write) continue;
    // A file waiting at this place or where a folder of it goes decides what
    // this item meets; a new file also meets whatever waits below its name.
    if (!f->isDir && IsOrHolds(f->pathKey, want)) return true;
    if (!isDir && IsOrHolds(want, f->pathKey)) return true;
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
    f->reason.clear();  // Next gives the reason: the destructor calls this, where nothing may throw
    f->done = true;
  }
  todo_.clear();
  changed_.notify_all();
  changed_.wait(lock, [this] { return busy_ == 0; });
}

}  // namespace arc
