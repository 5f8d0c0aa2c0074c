// Inputs whose cost once grew much faster than their size, built natively
// with the fuzz programs' sanitizers (tests/test_hang_native.sh): the work
// each takes, counted at two sizes, grows linearly; a cancel ends the work
// soon; memory stays bounded, for one decoder and for a 7z folder's chain. The inputs come from tests/archivers/hang_inputs.py. Tables of cases;
// a failure names its row, what was expected and what came.
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/results.h"
#include "lzh.h"
#include "sevenz/coder.h"
#include "sevenz/sevenzcoders.h"
#include "sevenz/sevenzread.h"
#include "sevenzip/sevenzwrite.h"
#include "support/fuzzsupport.h"
#include "support/memfs.h"

// Allocations on the main thread fail from the gFailAt-th on while it is set
// (0: none fails): what a command meets when the process runs out of memory,
// at each point in turn, the creation of each worker thread among them.
#include "support/failalloc.h"

// The bytes held, and the most held at once, as the sanitizer's allocator
// (the one the fuzz programs use) hands them out and takes them back.
static std::atomic<size_t> gHeld(0), gPeak(0);
static void CountMalloc(const volatile void*, size_t size) {
  size_t now = gHeld += size;
  size_t peak = gPeak;
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}
static void CountFree(const volatile void* p) { gHeld -= __sanitizer_get_allocated_size((const void*)p); }

static int gFailures = 0;
static std::string gFolder;

static void Check(bool ok, const std::string& row, const std::string& what) {
  if (!ok) {
    printf("FAIL %s: %s\n", row.c_str(), what.c_str());
    gFailures++;
  }
}

static std::vector<uint8_t> Load(const std::string& name) {
  std::vector<uint8_t> data;
  FILE* f = fopen((gFolder + "/" + name).c_str(), "rb");
  if (!f) {
    Check(false, name, "the generated input is missing");
    return data;
  }
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// ---- The LZH scan: the file is read through a counting reader.

struct ScanReads {
  const std::vector<uint8_t>* data;
  uint64_t calls = 0, bytes = 0;
  unsigned polls = 0, cancelAt = 0;  // cancelAt 0: never cancelled
};

static bool CountedReadAt(void* context, uint64_t pos, uint8_t* buffer, size_t size) {
  ScanReads& r = *(ScanReads*)context;
  if (pos > r.data->size() || size > r.data->size() - pos) abort();
  memcpy(buffer, r.data->data() + pos, size);
  r.calls++;
  r.bytes += size;
  return true;
}

static bool CountedCancel(void* context) {
  ScanReads& r = *(ScanReads*)context;
  return r.cancelAt && ++r.polls >= r.cancelAt;
}

static void LzhScanCost() {
  struct Row {
    const char* name;
    unsigned entries;
  } rows[] = {{"lzh-chain-4000.bin", 4000}, {"lzh-chain-8000.bin", 8000}};
  uint64_t bytes[2] = {}, calls[2] = {};
  for (int i = 0; i < 2; i++) {
    std::vector<uint8_t> data = Load(rows[i].name);
    ScanReads r;
    r.data = &data;
    uint64_t offset = 0;
    bool found = LzhFindArchive(CountedReadAt, &r, data.size(), &offset, CountedCancel, &r);
    Check(found && offset == 2, rows[i].name, "the first header (offset 2) expected, got " +
          (found ? std::to_string(offset) : std::string("none")));
    // Every byte is read about once: far from the entries times the file.
    Check(r.bytes <= 3 * data.size(), rows[i].name, "at most 3 reads of each byte expected, read " +
          std::to_string(r.bytes) + " of " + std::to_string(data.size()));
    bytes[i] = r.bytes, calls[i] = r.calls;
  }
  // Twice the entries, twice the work (give or take a window's slack).
  Check(bytes[1] * 10 <= bytes[0] * 22, "lzh scan growth", "bytes read at 4000 and 8000 entries: " +
        std::to_string(bytes[0]) + ", " + std::to_string(bytes[1]));
  Check(calls[1] * 10 <= calls[0] * 22 + 30, "lzh scan growth", "reads at 4000 and 8000 entries: " +
        std::to_string(calls[0]) + ", " + std::to_string(calls[1]));
}

static void LzhScanCancel() {
  struct Row {
    const char* name;
    unsigned cancelAt;
  } rows[] = {{"cancel at the first poll", 1}, {"cancel at the third poll", 3}};
  std::vector<uint8_t> data = Load("lzh-chain-8000.bin");
  for (const Row& row : rows) {
    ScanReads r;
    r.data = &data;
    r.cancelAt = row.cancelAt;
    uint64_t offset = 0;
    bool found = LzhFindArchive(CountedReadAt, &r, data.size(), &offset, CountedCancel, &r);
    Check(!found && r.polls == row.cancelAt, row.name, "no archive and " + std::to_string(row.cancelAt) +
          " polls expected, got " + (found ? "an archive" : "none") + " after " + std::to_string(r.polls));
    // The scan polls every few thousand steps: what it read stays a
    // small part of the file.
    Check(r.bytes < data.size() / 2, row.name, "read " + std::to_string(r.bytes) + " of " + std::to_string(data.size()));
  }
}

// ---- The threaded BZip2 decoder, on a stream given in pieces.

class BytesSource : public sz::Source {
 public:
  explicit BytesSource(const std::vector<uint8_t>& data) : data_(data) {}
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string*) override {
    size_t k = std::min(std::min(size, size_t(65521)), data_.size() - pos_);
    if (k) memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    *got = k;
    return true;
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_ = 0;
};

// Decodes packed with the given number of worker threads (0: the serial
// decoder): a result of results.h, the output in *out.
static int Decode(const std::vector<uint8_t>& packed, int threads, std::vector<uint8_t>* out, std::string* error) {
  arc::MemFsSetWorkerThreads(threads);
  out->clear();
  sz::SourcePtr d;
  // Large enough for the threaded decoder; the data end sooner.
  int r = sz::NewBzip2Decoder(sz::SourcePtr(new BytesSource(packed)), 64u << 20, &d, error);
  if (r != arc::kOk) return r;
  uint8_t buf[1 << 16];
  for (;;) {
    size_t got = 0;
    if (!d->Read(buf, sizeof buf, &got, error)) return arc::kErrDamaged;
    if (got == 0) return arc::kOk;
    out->insert(out->end(), buf, buf + got);
  }
}

static void Bzip2MagicsCost() {
  struct Row {
    const char* name;
    size_t magics;
  } rows[] = {{"bzip2-magics-2000.bz2", 2000}, {"bzip2-magics-4000.bz2", 4000}};
  uint64_t work[2] = {};
  for (int i = 0; i < 2; i++) {
    std::vector<uint8_t> packed = Load(rows[i].name), serial, threaded;
    std::string error;
    int rs = Decode(packed, 0, &serial, &error);
    uint64_t before = sz::Bzip2DecodedInput();
    int rt = Decode(packed, 2, &threaded, &error);
    work[i] = sz::Bzip2DecodedInput() - before;
    Check(rs == arc::kOk && rt == arc::kOk && serial.size() == 6 * rows[i].magics && threaded == serial, rows[i].name,
          "the serial decoder's " + std::to_string(6 * rows[i].magics) + " bytes expected, got results " +
          std::to_string(rs) + ", " + std::to_string(rt) + " and " + std::to_string(threaded.size()) + " bytes");
  }
  // Twice the false magics, twice the input handed to libbzip2.
  Check(work[1] * 10 <= work[0] * 22, "bzip2 false magics growth", "input decoded at 2000 and 4000 magics: " +
        std::to_string(work[0]) + ", " + std::to_string(work[1]));
}

static void Bzip2LongBlockMemory() {
  struct Row {
    const char* name;
  } rows[] = {{"bzip2-long-8.bz2"}, {"bzip2-long-16.bz2"}};
  __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree);
  size_t peaks[2] = {};
  for (int i = 0; i < 2; i++) {
    std::vector<uint8_t> packed = Load(rows[i].name), serial, threaded;
    std::string error;
    int rs = Decode(packed, 0, &serial, &error);
    // The output grows as it is kept here: what the decoder holds is the
    // rest: the input read ahead, the decoder state (3.6 MB) and the block
    // buffers of some 1.5 MB.
    threaded.reserve(serial.size());
    gPeak = gHeld.load();
    size_t base = gHeld;
    int rt = Decode(packed, 2, &threaded, &error);
    peaks[i] = gPeak - base;
    Check(rs == arc::kOk && rt == arc::kOk && threaded == serial && !serial.empty(), rows[i].name,
          "the serial decoder's output expected, got results " + std::to_string(rs) + ", " + std::to_string(rt));
    Check(peaks[i] < (24u << 20), rows[i].name, "under 24 MB held beside the input expected, held " +
          std::to_string(peaks[i]));
  }
  __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
  Check(peaks[1] < peaks[0] + (1u << 20), "bzip2 long block growth", "the most held for blocks of 8 and 16 MB: " +
        std::to_string(peaks[0]) + ", " + std::to_string(peaks[1]));
}

// Every allocation on the caller's thread fails in turn, from the first on,
// the threads' creation among them: each decode ends with a result (or the
// out-of-memory exception the command entry turns into one), and the next
// decode works.
static void Bzip2FailedAllocations() {
  std::vector<uint8_t> packed = Load("bzip2-magics-2000.bz2"), want, got;
  std::string error;
  Decode(packed, 0, &want, &error);
  int failed = 0;
  for (long at = 1; at < 100000; at++) {
    int r;
    gAllocations = 0;
    gFailAt = at;
    try {
      r = Decode(packed, 2, &got, &error);
    } catch (const std::bad_alloc&) {
      r = arc::kErrMemory;
    }
    gFailAt = 0;
    bool reached = gAllocations >= at;
    std::string row = "allocation " + std::to_string(at) + " fails";
    Check(r != arc::kOk ? reached : got == want, row, "a result expected, got " + std::to_string(r));
    int again = Decode(packed, 2, &got, &error);
    Check(again == arc::kOk && got == want, row, "the next decode: result " + std::to_string(again));
    if (!reached) break;  // every allocation of a decode has failed once
    failed++;
  }
  Check(failed > 10, "bzip2 failed allocations", "only " + std::to_string(failed) + " allocations met");
}

// ---- One memory budget for a 7z folder's chain: BCJ2 over three LZMA
// streams may take, all together, what one decoder may take.

static void ChainBudget() {
  struct Row {
    const char* name;
    uint64_t dict;  // of each LZMA stream, which is as long
    int result;
  } rows[] = {
      {"three LZMA streams of 1 MiB", 1u << 20, arc::kOk},
      {"three LZMA streams of 400 MiB", 400u << 20, arc::kErrMemory},
      {"three LZMA streams of 1000 MiB", 1000u << 20, arc::kErrMemory},
  };
  static const uint8_t kData[64] = {};
  for (const Row& row : rows) {
    sz::SevenZReader::Folder f;
    sz::SevenZReader::Coder bcj2, lzma;
    bcj2.id = {0x03, 0x03, 0x01, 0x1B};
    bcj2.numIn = 4;
    lzma.id = {0x03, 0x01, 0x01};
    lzma.props = {0x5D, uint8_t(row.dict), uint8_t(row.dict >> 8), uint8_t(row.dict >> 16), uint8_t(row.dict >> 24)};
    f.coders = {bcj2, lzma, lzma, lzma};
    // BCJ2's main, call and jump streams come from the LZMA coders; its
    // range coder's stream and the LZMA inputs are packed.
    f.bindPairs = {{0, 1}, {1, 2}, {2, 3}};
    f.packedStreams = {3, 4, 5, 6};
    f.packSizes = {16, 16, 16, 16};
    f.unpackSizes = {3 * row.dict, row.dict, row.dict, row.dict};
    fuzz::BytesFile in(kData, sizeof kData);
    sz::SourcePtr made;
    std::string error;
    int r = sz::NewFolderChain(in, f, &made, &error);
    Check(r == row.result, row.name, "result " + std::to_string(row.result) + " expected, got " + std::to_string(r) +
          " (" + error + ")");
  }
}

// ---- LZMA2 in blocks, each starting with a dictionary reset: 7-Zip's with
// four threads (blocks of 1 MiB) and its one stream without resets, decoded
// on two workers as on none; a damaged block; each allocation on the
// caller's thread failing once in turn (the workers' creation among them).

static int DecodeLzma2(const std::vector<uint8_t>& packed, uint64_t outSize, int threads, std::vector<uint8_t>* out,
                       std::string* error, size_t stopAfter = 0) {
  arc::MemFsSetWorkerThreads(threads);
  out->clear();
  sz::SourcePtr d;
  const uint8_t prop = 18;  // a 2 MiB dictionary: more than 7-Zip's 256 KiB
  sz::MemoryBudget budget;
  int r = sz::NewLzma2Decoder(sz::SourcePtr(new BytesSource(packed)), &prop, 1, outSize, &d, error, &budget);
  if (r != arc::kOk) return r;
  uint8_t buf[1 << 16];
  for (;;) {
    size_t got = 0;
    if (!d->Read(buf, sizeof buf, &got, error)) return arc::kErrDamaged;
    if (got == 0) return out->size() == outSize ? arc::kOk : arc::kErrDamaged;
    out->insert(out->end(), buf, buf + got);
    if (stopAfter && out->size() >= stopAfter) return arc::kErrCancelled;  // the decoder goes mid-stream
  }
}

static void Lzma2Blocks() {
  const std::vector<uint8_t> want = Load("lzma2-blocks.bin");
  struct Row {
    const char* name;
    const char* file;
    int threads;
  } rows[] = {
      {"7zz -mmt=4, two workers", "lzma2-mt4.lzma2", 2}, {"7zz -mmt=4, no worker", "lzma2-mt4.lzma2", 0},
      {"7zz -mmt=4, one worker", "lzma2-mt4.lzma2", 1}, {"7zz -mmt=1, two workers", "lzma2-mt1.lzma2", 2},
      {"7zz -mmt=1, no worker", "lzma2-mt1.lzma2", 0},
  };
  for (const Row& row : rows) {
    std::vector<uint8_t> packed = Load(row.file), got;
    std::string error;
    int r = DecodeLzma2(packed, want.size(), row.threads, &got, &error);
    Check(r == arc::kOk && got == want, row.name,
          "result " + std::to_string(r) + " (" + error + "), " + std::to_string(got.size()) + " bytes");
    // Damage in the third block (a byte of its LZMA data): an error, after
    // no more than the bytes before it, which are right.
    size_t at = 0, resets = 0;
    while (at < packed.size() && packed[at] != 0) {
      uint8_t c = packed[at];
      resets += c == 1 || c >= 0xE0;
      if (resets == 3 && c >= 0x80) break;
      at += c < 0x80 ? 3 + ((packed[at + 1] << 8) | packed[at + 2]) + 1
                     : (c >= 0xC0 ? 6 : 5) + ((packed[at + 3] << 8) | packed[at + 4]) + 1;
    }
    if (resets == 3) {
      std::vector<uint8_t> bad = packed;
      for (size_t k = 0; k < 64; k++) bad[at + 200 + k] ^= 0x5A;
      r = DecodeLzma2(bad, want.size(), row.threads, &got, &error);
      Check(r != arc::kOk && got.size() < want.size() && std::equal(got.begin(), got.end(), want.begin()),
            std::string(row.name) + ", damaged", "result " + std::to_string(r) + ", " + std::to_string(got.size()) +
            " bytes");
    }
    // Given up after the first MiB, while the workers decode the next blocks.
    r = DecodeLzma2(packed, want.size(), row.threads, &got, &error, 1u << 20);
    Check(r == arc::kErrCancelled, std::string(row.name) + ", given up", "result " + std::to_string(r));
  }
  // Every allocation on the caller's thread failing once in turn.
  std::vector<uint8_t> packed = Load("lzma2-mt4.lzma2"), got;
  int degraded = 0;
  for (long at = 1; at < 10000; at++) {
    int r;
    std::string error;
    gAllocations = 0;
    gFailAfter = false;
    gFailAt = at;
    try {
      r = DecodeLzma2(packed, want.size(), 2, &got, &error);
    } catch (const std::bad_alloc&) {
      r = arc::kErrMemory;
    }
    gFailAt = 0;
    gFailAfter = true;
    bool reached = gAllocations >= at;
    std::string row = "lzma2 blocks, allocation " + std::to_string(at) + " fails";
    Check(r == arc::kOk ? got == want : r == arc::kErrMemory, row, "result " + std::to_string(r));
    if (!reached) break;
    degraded += r == arc::kOk;
  }
  Check(degraded >= 2, "lzma2 blocks, a worker not had", "decodes that went on without a worker: " +
        std::to_string(degraded));
}

// ---- The 7z writer in blocks on the workers: its archive read back; a
// poll that says stop; each allocation on the caller's thread failing once
// in turn (the workers' creation among them). With fewer workers than
// planned the blocks end where they would with all of them: the same
// archive (with none, the one stream of a single core).

static int WriteSevenZ(const std::vector<uint8_t>& data, int threads, bool stop, std::vector<uint8_t>* archive) {
  arc::MemFsSetWorkerThreads(threads);
  arc::MemOutStream out;
  int r;
  {
    sz::SevenZWriter w(out);
    if (stop) w.SetPoll([](void*) { return false; }, nullptr);
    std::string error;
    r = w.Begin(5, data.size(), &error);
    sz::NewItem item;
    item.name = "f.bin";
    item.size = data.size();
    if (r == arc::kOk) r = w.BeginFile(item);
    for (size_t at = 0; r == arc::kOk && at < data.size(); at += 1u << 18)
      r = w.Write(data.data() + at, std::min<size_t>(1u << 18, data.size() - at));
    if (r == arc::kOk) r = w.EndFile();
    if (r == arc::kOk) r = w.Finish(&error);
  }
  archive->swap(out.data);
  return r;
}

class CollectSink : public sz::ItemSink {
 public:
  arc::OutStream* Begin(size_t) override { return &out; }
  void End(size_t, int r, const std::string&) override { result = r; }
  arc::MemOutStream out;
  int result = -1;
};

static bool ReadsBack(const std::vector<uint8_t>& archive, const std::vector<uint8_t>& want) {
  arc::MemFsSetWorkerThreads(2);
  fuzz::BytesFile in(archive.data(), archive.size());
  sz::SevenZReader reader;
  std::string error;
  if (reader.Open(in, 0, &error) != arc::kOk || reader.items.size() != 1) return false;
  fuzz::QuietJob q;
  CollectSink sink;
  std::vector<bool> wanted(1, true);
  return reader.Extract(wanted, sink, q.job) == arc::kOk && sink.result == arc::kOk && sink.out.data == want;
}

static void SevenZBlocks() {
  const std::vector<uint8_t> data = Load("lzma2-blocks.bin");
  std::vector<uint8_t> archive;
  int r = WriteSevenZ(data, 2, false, &archive);
  Check(r == arc::kOk && ReadsBack(archive, data), "7z in blocks", "result " + std::to_string(r));
  const std::vector<uint8_t> whole = archive;
  std::vector<uint8_t> single;
  r = WriteSevenZ(data, 0, false, &single);
  Check(r == arc::kOk && single != whole, "7z in one stream", "result " + std::to_string(r));
  r = WriteSevenZ(data, 2, true, &archive);
  Check(r == arc::kErrCancelled, "7z in blocks, stopped", "result " + std::to_string(r));
  int degraded = 0, sameCuts = 0;
  for (long at = 1; at < 10000; at++) {
    gAllocations = 0;
    gFailAfter = false;
    gFailAt = at;
    try {
      r = WriteSevenZ(data, 2, false, &archive);
    } catch (const std::bad_alloc&) {
      r = arc::kErrMemory;
    }
    gFailAt = 0;
    gFailAfter = true;
    bool reached = gAllocations >= at;
    std::string row = "7z in blocks, allocation " + std::to_string(at) + " fails";
    Check(r == arc::kOk ? ReadsBack(archive, data) : r == arc::kErrMemory, row, "result " + std::to_string(r));
    Check(r != arc::kOk || archive == whole || archive == single, row,
          "expected the archive of two workers or of one stream, got another of " + std::to_string(archive.size()) +
              " bytes");
    if (!reached) break;
    degraded += r == arc::kOk;
    sameCuts += r == arc::kOk && archive == whole;
  }
  Check(degraded >= 2, "7z in blocks, a worker not had", "archives made without a worker: " + std::to_string(degraded));
  Check(sameCuts >= 1, "7z in blocks, one worker of two", "archives in blocks made with fewer workers: " +
                                                           std::to_string(sameCuts));
}

int main(int argc, char** argv) {
  gMainThread = std::this_thread::get_id();
  if (argc < 2) {
    fprintf(stderr, "usage: hang_native FOLDER (the inputs of hang_inputs.py)\n");
    return 2;
  }
  gFolder = argv[1];
  LzhScanCost();
  LzhScanCancel();
  Bzip2MagicsCost();
  Bzip2LongBlockMemory();
  Bzip2FailedAllocations();
  ChainBudget();
  Lzma2Blocks();
  SevenZBlocks();
  if (gFailures) {
    printf("%d failure(s)\n", gFailures);
    return 1;
  }
  puts("all passed");
  return 0;
}
