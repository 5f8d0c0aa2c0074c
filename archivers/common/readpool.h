// Files read ahead on worker threads for a compression, in the order they
// will be stored, while the caller compresses or stores the ones before.
// Opening and reading many small files is slow under Wine (round trips to the
// wine server) and on Windows (scanners hooked into every open); a format
// whose files are compressed one by one (ZIP) also has each file compressed
// by the worker that read it. No windows.h.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/results.h"

namespace arc {

struct LoadedFile {
  std::string path;   // empty: nothing to read (a folder)
  uint64_t size = 0;  // as listed; a larger file is left to the caller
  // loaded: data holds the whole file (and whatever the work made of it);
  // else the caller reads the file itself, as it would without the pool.
  bool loaded = false;
  int result = kOk;  // kErrOpen (cannot be opened or read) or kErrMemory, with error
  std::string error;
  std::vector<uint8_t> data;
  // What a worker made of the data (compressed bytes, say), for the caller.
  std::vector<uint8_t> made;
  uint32_t madeCrc = 0;
  int madeMethod = 0;
  bool done = false;
};

// Work done on each loaded file by the thread that read it; one per thread.
class LoadWork {
 public:
  virtual ~LoadWork() {}
  virtual void Work(LoadedFile& f) = 0;
};

class ReadPool {
 public:
  // Files above this size are read by the caller as they are stored.
  static const size_t kMaxFileSize = 8 << 20;
  typedef std::unique_ptr<LoadWork> (*WorkMaker)(void* context);

  // files: in the order of Take; threads 0: nothing is read ahead. With a
  // maker, each thread gets its own work object.
  ReadPool(std::vector<LoadedFile> files, int threads, WorkMaker maker = nullptr, void* context = nullptr);
  ~ReadPool();  // stops reading ahead and waits for the workers
  size_t Count() const { return items_.size(); }
  // File k once its worker is done; call for k = 0, 1, 2, ... in turn.
  std::unique_ptr<LoadedFile> Take(size_t k);

 private:
  void Work(std::unique_ptr<LoadWork> work);

  std::vector<std::unique_ptr<LoadedFile>> items_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;   // the next file a worker starts on
  size_t taken_ = 0;  // files handed to the caller
  size_t aheadBytes_ = 0;  // data read and not yet taken
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace arc
