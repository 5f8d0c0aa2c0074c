// The ZIP writer's Deflate in pieces on worker threads (sevenz/deflate.h's
// PieceDeflater), built natively with the fuzz programs' sanitizers
// (tests/test_piece_deflate_native.sh): inputs on and around the piece size,
// and inputs whose long matches cross every cut, inflate back byte for byte
// through zlib and make the same bytes with no worker, one or two; when the
// creation of a worker fails (each allocation on the caller's thread in
// turn), the stream is made by fewer threads or the caller alone, the same
// bytes again. Tables of cases; a failure names its row, what was expected
// and what came.
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "sevenz/archive.h"
#include "sevenz/deflate.h"

// Allocations on the main thread fail at the gFailAt-th alone (0: none
// fails), the creation of each worker thread among them.
#include "support/failalloc.h"

namespace {

int gFailures = 0;

void Check(bool ok, const std::string& row, const std::string& what) {
  if (!ok) {
    printf("FAIL %s: %s\n", row.c_str(), what.c_str());
    gFailures++;
  }
}

const size_t kPiece = sz::PieceDeflater::kPiece;

uint64_t gSeed = 0x9E3779B97F4A7C15ull;
uint8_t Random() {
  gSeed ^= gSeed << 13;
  gSeed ^= gSeed >> 7;
  gSeed ^= gSeed << 17;
  return uint8_t(gSeed >> 24);
}

// Runs of random bytes and of text, of lengths that meet no piece size.
std::vector<uint8_t> Mixed(size_t size) {
  std::vector<uint8_t> d;
  const char line[] = "2027-01-02 06:40:00 INFO a line of a log that repeats, with a number ";
  while (d.size() < size) {
    for (int i = 0; i < 7001; i++) d.push_back(Random());
    for (int i = 0; i < 300; i++) {
      d.insert(d.end(), line, line + sizeof line - 1);
      d.push_back(uint8_t('0' + i % 10));
    }
  }
  d.resize(size);
  return d;
}

// One block of 20 KiB of random bytes over and over: every match is 20 KiB
// back and runs across every cut, so a piece that reached back into the
// wrong bytes (a dictionary, a buffer taken over) would give wrong output.
std::vector<uint8_t> Repeated(size_t size) {
  std::vector<uint8_t> block(20 << 10), d;
  for (uint8_t& b : block) b = Random();
  while (d.size() < size) d.insert(d.end(), block.begin(), block.end());
  d.resize(size);
  return d;
}

struct Made {
  std::vector<uint8_t> stream;
  uint32_t crc = 0;
  uint64_t size = 0;
  bool ok = true;
  int workers = 0;
};

// The input through a PieceDeflater of that many threads, fed in pieces as
// the ZIP writer feeds it.
Made Deflate(sz::PieceDeflater& d, const std::vector<uint8_t>& in) {
  Made m;
  m.workers = d.Workers();
  d.Begin();
  auto take = [&] {
    sz::PieceDeflater::Piece p;
    if (!d.Take(&p)) m.ok = false;
    m.stream.insert(m.stream.end(), p.data, p.data + p.size);
    m.crc = sz::Crc32Combine(m.crc, p.crc, p.inSize);
    m.size += p.inSize;
  };
  size_t at = 0;
  for (bool last = false; !last;) {
    if (d.Full()) take();
    size_t n = in.size() - at < kPiece ? in.size() - at : kPiece;
    uint8_t* to = d.Input();
    if (n) memcpy(to, in.data() + at, n);
    at += n;
    // A piece shorter than kPiece is the last; after a whole one the
    // writer learns of the end from an empty last piece.
    last = n < kPiece;
    if (!d.Submit(n, last)) m.ok = false;
  }
  while (d.Pending()) take();
  return m;
}

Made Deflate(int level, int threads, const std::vector<uint8_t>& in) {
  sz::PieceDeflater d(level, threads);
  return Deflate(d, in);
}

bool Inflate(const std::vector<uint8_t>& stream, std::vector<uint8_t>* out) {
  z_stream zs;
  memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  out->assign(64 << 20, 0);
  zs.next_in = const_cast<uint8_t*>(stream.data());
  zs.avail_in = uInt(stream.size());
  zs.next_out = out->data();
  zs.avail_out = uInt(out->size());
  int z = inflate(&zs, Z_FINISH);
  out->resize(out->size() - zs.avail_out);
  bool ended = z == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  return ended;
}

void Sizes() {
  struct Row {
    const char* name;
    size_t size;
    bool repeated;
  } rows[] = {
      {"empty", 0, false},
      {"one byte", 1, false},
      {"a piece less one byte", kPiece - 1, false},
      {"one piece", kPiece, false},
      {"a piece and one byte", kPiece + 1, false},
      {"two pieces", 2 * kPiece, false},
      {"three pieces and a little", 3 * kPiece + 12345, false},
      {"long matches across cuts, two pieces", 2 * kPiece, true},
      {"long matches across cuts, five pieces and a little", 5 * kPiece + 777, true},
  };
  for (const Row& row : rows) {
    std::vector<uint8_t> in = row.repeated ? Repeated(row.size) : Mixed(row.size);
    Made serial = Deflate(6, 0, in);
    std::vector<uint8_t> back;
    Check(serial.ok && Inflate(serial.stream, &back) && back == in, row.name,
          "the stream does not inflate to the input (" + std::to_string(back.size()) + " bytes back)");
    Check(serial.crc == sz::Crc32(0, in.data(), in.size()) && serial.size == in.size(), row.name,
          "the combined CRC or size differs");
    // (Each piece starts afresh: its first 20 KiB are literals.)
    if (row.repeated)
      Check(serial.stream.size() < in.size() / 10, row.name,
            "the matches were not found: " + std::to_string(serial.stream.size()) + " bytes");
    for (int threads : {1, 2, 3}) {
      Made m = Deflate(6, threads, in);
      Check(m.ok && m.stream == serial.stream && m.crc == serial.crc, row.name,
            std::to_string(threads) + " threads made other bytes");
    }
  }
  // Levels 0 (zlib, each piece primed with the 32 KiB before it), 1 and 9,
  // and one deflater kept from stream to stream.
  std::vector<uint8_t> a = Mixed(2 * kPiece + 5), b = Repeated(kPiece + 3), back;
  for (int level : {0, 1, 9}) {
    sz::PieceDeflater d(level, 2);
    Made ma = Deflate(d, a), mb = Deflate(d, b);
    std::string row = "level " + std::to_string(level) + ", two streams";
    Check(ma.ok && Inflate(ma.stream, &back) && back == a, row, "the first does not inflate to its input");
    Check(mb.ok && Inflate(mb.stream, &back) && back == b, row, "the second does not inflate to its input");
  }
}

// Each allocation on the caller's thread fails in turn while the deflater
// is made: it is made with fewer workers (or none), which make the same
// bytes, or its construction throws (the command entry's out of memory).
void FailedThreads() {
  std::vector<uint8_t> in = Mixed(3 * kPiece + 99);
  Made want = Deflate(6, 0, in);
  bool fewer = false, none = false;
  for (long at = 1; at < 1000; at++) {
    std::string row = "allocation " + std::to_string(at) + " fails";
    gAllocations = 0;
    gFailAt = at;
    sz::PieceDeflater* d = nullptr;
    try {
      d = new sz::PieceDeflater(6, 2);
    } catch (const std::bad_alloc&) {
    }
    bool reached = gAllocations >= at;
    gFailAt = 0;
    if (d) {
      Made m = Deflate(*d, in);
      fewer |= m.workers == 1;
      none |= m.workers == 0;
      Check(m.ok && m.stream == want.stream, row, "with " + std::to_string(m.workers) + " workers: other bytes");
      delete d;
    }
    if (!reached) break;
  }
  Check(fewer && none, "failed thread creation", "no case of one worker or of none was met");
}

}  // namespace

int main() {
  gMainThread = std::this_thread::get_id();
  gFailAfter = false;
  Sizes();
  FailedThreads();
  if (gFailures) {
    printf("%d failure(s)\n", gFailures);
    return 1;
  }
  puts("all passed");
  return 0;
}
