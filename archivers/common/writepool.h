// Extracted files written on worker threads while the caller decodes the next
// entries. Creating a file is the dear part of extracting many small ones
// (under Wine every create and close is a round trip to the wine server and a
// scan of the folder for a name that differs only in case), and it overlaps
// well with decoding. The caller hands over whole decoded files; outcomes come
// back in the order the items were handed over, so the output reads as if
// every file had been written at once. No windows.h.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/entryname.h"
#include "common/results.h"

namespace arc {

struct PendingFile {
  size_t index = 0;      // the caller's item number
  bool write = false;    // false: the outcome is already known, nothing to write
  // The entry's safe name: the writer prepares its folders (ExtractTarget::
  // PrepareFile), or with isDir the folder itself, then writes the data.
  std::string safeName;
  bool isDir = false;
  std::string pathKey;   // the disk path in lower case, set by Submit
  std::vector<uint8_t> data;
  bool hasTime = false;
  uint64_t mtime = 0;
  uint32_t attrib = 0;   // read-only, hidden and system are set after writing
  // The outcome: kOk, or the failure and its reason; kErrCancelled for a file
  // that was dropped by Cancel before it was written.
  int result = kOk;
  std::string reason;
  bool done = false;
};

class WritePool {
 public:
  // Files above this size are written by the caller as they are decoded.
  static const size_t kMaxFileSize = 8 << 20;

  // threads 0: every file is written in Submit, on the caller's thread
  // (FsWorkerThreads tells what suits the machine).
  WritePool(ExtractTarget& target, int threads);
  ~WritePool();  // drops what is not started and waits for what is

  // Takes an item; waits while too much data is queued.
  void Submit(std::unique_ptr<PendingFile> f);
  // The next item in the order of Submit once it is done; false when there is
  // none, or (without wait) when it is not done yet.
  bool Next(std::unique_ptr<PendingFile>* f, bool wait);
  // True when a file not yet written has this path or stands where one of
  // its folders goes, or (for a file) an item waits below this path: the
  // caller then waits with Flush before it prepares or hands over the item,
  // so that the outcome is that of writing in order.
  bool Conflicts(const std::string& diskPath, bool isDir = false);
  // Waits until every file handed over is written.
  void Flush();
  // Drops the files not yet started (their result becomes kErrCancelled).
  void Cancel();

 private:
  class Lock : public FolderLock {
   public:
    void Enter() override { mutex_.lock(); }
    void Leave() override { mutex_.unlock(); }

   private:
    std::mutex mutex_;
  };
  void Work();
  void WriteOne(PendingFile& f);
  void WriteOneUnguarded(PendingFile& f);

  ExtractTarget& target_;
  Lock folderLock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<PendingFile>> items_;  // handed over, not yet taken back
  std::deque<PendingFile*> todo_;                   // not yet started
  size_t queuedBytes_ = 0;
  size_t busy_ = 0;  // files being written now
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace arc
