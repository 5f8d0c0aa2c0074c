// What the progress of 7-zip32.dll's compressions on two worker threads
// shows while the workers have not yet done the data handed to them, over the
// frame's file system kept in memory (built natively with the fuzz programs'
// sanitizers: tests/test_block_progress_memfs.sh). This program's operator new
// holds each worker at its first large allocation (a block's or a piece's
// output, made before it encodes a byte), so that what the command shows in
// the meantime can be told from what the workers have done, with no timing:
//  - 7z in blocks: while the workers are held, nothing is shown done and no
//    file past the first is counted; then the bar climbs to 100 % and the
//    files to 3 / 3, the archive tests whole; a cancel while they are held
//    ends with 9 and leaves no archive and no temporary file; the writer
//    driven alone shows the same when it waits for them at its end, every
//    byte handed over;
//  - ZIP, one large file in pieces: nothing shown done while its pieces wait;
//    one that Deflate cannot shrink, stored instead, can be cancelled while
//    it is copied again.
// Tables of cases; a failure names its row, what was expected and what came.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/lagprogress.h"
#include "memfs_command.h"
#include "sevenzip/sevenzwrite.h"

using memfstest::Expect;
using memfstest::Ran;
using memfstest::Run;

// ---- the hold: allocations of this size or more on any thread but the main
// one wait while it is closed (the read-ahead threads allocate less: the files
// they load are smaller, the large one they leave to the caller).

static const size_t kHoldFrom = 1u << 20;
static std::thread::id gMainThread;
static std::atomic<bool> gClosed(false);
static std::atomic<int> gHeld(0);
static std::mutex gHoldMutex;
static std::condition_variable gOpened;
static int gOpenAt = 0;  // above zero: the hold opens itself once this many wait

static void OpenHold() {
  std::lock_guard<std::mutex> l(gHoldMutex);
  gClosed = false;
  gOpened.notify_all();
}

static void CloseHold(int openAt) {
  gHeld = 0;
  gOpenAt = openAt;
  gClosed = true;
}

static void OnAllocation(size_t size) {
  if (gClosed && size >= kHoldFrom && std::this_thread::get_id() != gMainThread) {
    std::unique_lock<std::mutex> l(gHoldMutex);
    if (++gHeld == gOpenAt) gClosed = false, gOpened.notify_all();
    gOpened.wait(l, [] { return !gClosed; });
  }
}

#include "support/newhook.h"

namespace {

// What the window would be told, checked as it comes. While the hold is
// closed nothing may be shown done and no file past the first counted; once
// both workers wait (and with atEnd once *atEnd is set: the writer waits for
// them, every byte handed over), the next call opens the hold, or with cancel
// says stop.
class Watch : public arc::Progress {
 public:
  Watch(const std::string& row, bool cancel, const bool* atEnd = nullptr) : row_(row), cancel_(cancel), atEnd_(atEnd) {}
  void SetFiles(uint64_t started, uint64_t files) override { started_ = started, files_ = files; }
  void SetItem(const std::string& name) override { names.push_back(name); }
  bool Update(uint64_t done, uint64_t total) override {
    Expect(done >= last, row_, "the bar goes back: " + std::to_string(done) + " after " + std::to_string(last));
    last = done, total_ = total;
    if (!gClosed) return true;
    // (each said once a row)
    if (!ahead_ && (done > 0 || started_ > 1)) {
      ahead_ = true;
      Expect(false, row_, "shown while the workers are held: " + std::to_string(done) + " bytes of " +
                              std::to_string(total) + ", files " + std::to_string(started_) + " / " +
                              std::to_string(files_) + ", expected 0 bytes and at most the first file");
    }
    if (gHeld < 2 || (atEnd_ && !*atEnd_)) return true;
    bothHeld = true;
    OpenHold();
    return !cancel_;
  }
  uint64_t Started() const { return started_; }
  uint64_t Files() const { return files_; }
  uint64_t Total() const { return total_; }
  std::vector<std::string> names;
  uint64_t last = 0;
  bool bothHeld = false;  // seen while both workers were held

 private:
  std::string row_;
  bool cancel_, ahead_ = false;
  const bool* atEnd_;
  uint64_t started_ = 0, files_ = 0, total_ = 0;
};

// One random block of 20 KiB over and over: quick to compress, also with
// the sanitizers.
std::string Repeated(size_t size) {
  std::string block(20 << 10, '\0');
  uint32_t x = 2463534242u;
  for (char& c : block) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = char(x >> 24);
  std::string d;
  while (d.size() < size) d += block;
  d.resize(size);
  return d;
}

bool AnyIn(const std::string& path, bool, void* found) {
  if (path.size() > 6 && path.compare(0, 6, "C:\\in\\") == 0) *(std::string*)found += " " + path;
  return true;
}

// The tree: a.dat and c.dat, small, read ahead; b.dat, above the read-ahead
// limit, read by the caller. In 7z blocks of 5 MiB: the first holds a.dat
// and most of b.dat, the second the rest and c.dat.
void Tree(bool small) {
  arc::MemFsReset();
  arc::FsMakeDir("C:\\src");
  arc::FsMakeDir("C:\\in");
  if (small) memfstest::Put("C:\\src\\a.dat", Repeated(256u << 10));
  memfstest::Put("C:\\src\\b.dat", Repeated((8u << 20) + 4096));
  if (small) memfstest::Put("C:\\src\\c.dat", Repeated(300u << 10));
}

void SevenZInBlocks() {
  struct Row {
    const char* name;
    bool cancel;
  } rows[] = {{"7z in blocks", false}, {"7z in blocks, cancelled while the workers are held", true}};
  for (const Row& r : rows) {
    Tree(true);
    arc::MemFsSetWorkerThreads(2);
    Watch watch(r.name, r.cancel);
    CloseHold(0);
    Ran ran = Run("u -hide -t7z \"C:\\in\\a.7z\" \"C:\\src\\*\"", &watch);
    OpenHold();
    Expect(watch.bothHeld, r.name, "never called while both workers were held");
    if (r.cancel) {
      Expect(ran.result == arc::kErrCancelled, r.name,
             "expected result 9, got " + std::to_string(ran.result) + ran.Text());
      std::string left;
      arc::MemFsForEach(AnyIn, &left);
      Expect(left.empty(), r.name, "no archive and no temporary file, found" + left);
      continue;
    }
    Expect(ran.result == arc::kOk, r.name, "expected result 0, got " + std::to_string(ran.result) + ran.Text());
    Expect(watch.last == watch.Total() && watch.Total() == (8u << 20) + 4096 + (556u << 10), r.name,
           "the bar ends at all the bytes: " + std::to_string(watch.last) + " of " + std::to_string(watch.Total()));
    Expect(watch.Started() == 3 && watch.Files() == 3, r.name,
           "the files end at 3 / 3, got " + std::to_string(watch.Started()) + " / " + std::to_string(watch.Files()));
    Expect(!watch.names.empty() && watch.names.front() == "a.dat" && watch.names.back() == "c.dat", r.name,
           "the names from a.dat to c.dat, got " + std::to_string(watch.names.size()) + " names");
    Ran tested = Run("t -hide \"C:\\in\\a.7z\"");
    Expect(tested.result == arc::kOk, r.name, "the archive tests whole: result " + std::to_string(tested.result) +
                                                  tested.Text());
  }
}

// The writer alone, driven as the command drives it: once every byte is
// handed over, the writer waits for its held workers, and the bar it shows
// meanwhile is not at its end.
void WriterAtTheEnd() {
  const char* row = "7z in blocks, the writer waiting for its workers";
  const std::string data = Repeated((8u << 20) + 4096);
  arc::MemFsSetWorkerThreads(2);
  arc::MemOutStream out;
  bool atEnd = false;
  Watch watch(row, false, &atEnd);
  fuzz::QuietJob q;
  q.job.progress = &watch;
  q.job.total = data.size();
  q.job.files = 1;
  sz::SevenZWriter w(out);
  w.SetPoll([](void* j) { return ((arc::Job*)j)->Advance(0); }, &q.job);
  CloseHold(0);
  int r;
  {
    arc::LagProgress lag(q.job, [](void* writer) { return ((sz::SevenZWriter*)writer)->Behind(); }, &w);
    std::string error;
    r = w.Begin(5, data.size(), &error);
    sz::NewItem item;
    item.name = "f.bin";
    item.size = data.size();
    if (r == arc::kOk) r = w.BeginFile(item);
    q.job.Item(item.name);
    for (size_t at = 0; r == arc::kOk && at < data.size(); at += 1u << 18) {
      size_t n = std::min<size_t>(1u << 18, data.size() - at);
      r = w.Write(data.data() + at, n);
      if (r == arc::kOk && !q.job.Advance(n)) r = arc::kErrCancelled;
    }
    if (r == arc::kOk) r = w.EndFile();
    atEnd = true;
    if (r == arc::kOk) r = w.Finish(&error);
    if (r == arc::kOk) lag.CaughtUp();
  }
  OpenHold();
  Expect(r == arc::kOk, row, "expected result 0, got " + std::to_string(r));
  Expect(watch.bothHeld, row, "the writer never waited for its held workers");
  Expect(watch.last == data.size(), row, "the bar ends at all the bytes: " + std::to_string(watch.last));
  Expect(watch.Started() == 1 && watch.names.size() == 1, row, "one file, named once");
}

void ZipInPieces() {
  const char* row = "ZIP, one large file in pieces";
  Tree(false);
  arc::MemFsSetWorkerThreads(2);
  Watch watch(row, false);
  CloseHold(2);  // the caller waits for a piece without a call here: the hold opens itself
  Ran ran = Run("u -hide -tzip \"C:\\in\\a.zip\" \"C:\\src\\b.dat\"", &watch);
  OpenHold();
  Expect(ran.result == arc::kOk, row, "expected result 0, got " + std::to_string(ran.result) + ran.Text());
  Expect(watch.last == watch.Total() && watch.Total() == (8u << 20) + 4096, row,
         "the bar ends at all the bytes: " + std::to_string(watch.last) + " of " + std::to_string(watch.Total()));
  Ran tested = Run("t -hide \"C:\\in\\a.zip\"");
  Expect(tested.result == arc::kOk, row, "the archive tests whole: result " + std::to_string(tested.result) +
                                             tested.Text());
}

// A large file that Deflate cannot shrink is stored instead, read and
// written again after its pieces: the window is still called meanwhile, and
// a cancel there ends with 9 and leaves no archive and no temporary file.
class CancelWhenStored : public arc::Progress {
 public:
  void SetItem(const std::string&) override {}
  bool Update(uint64_t done, uint64_t total) override { return !(done == total && ++atEnd_ == 2); }

 private:
  int atEnd_ = 0;  // the first: its last piece; the second: while it is stored
};

void ZipStoredInstead() {
  const char* row = "ZIP, a large file stored instead, cancelled while it is copied";
  arc::MemFsReset();
  arc::FsMakeDir("C:\\src");
  arc::FsMakeDir("C:\\in");
  std::string noise((8u << 20) + 4096, '\0');
  uint32_t x = 88172645u;
  for (char& c : noise) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = char(x >> 24);
  memfstest::Put("C:\\src\\n.bin", noise);
  arc::MemFsSetWorkerThreads(2);
  CancelWhenStored cancel;
  Ran ran = Run("u -hide -tzip \"C:\\in\\n.zip\" \"C:\\src\\n.bin\"", &cancel);
  Expect(ran.result == arc::kErrCancelled, row, "expected result 9, got " + std::to_string(ran.result) + ran.Text());
  std::string left;
  arc::MemFsForEach(AnyIn, &left);
  Expect(left.empty(), row, "no archive and no temporary file, found" + left);
}

}  // namespace

int main() {
  gMainThread = std::this_thread::get_id();
  SevenZInBlocks();
  WriterAtTheEnd();
  ZipInPieces();
  ZipStoredInstead();
  arc::MemFsSetWorkerThreads(0);
  if (memfstest::Failures()) printf("%d failure(s)\n", memfstest::Failures());
  else printf("all passed\n");
  return memfstest::Failures() ? 1 : 0;
}
