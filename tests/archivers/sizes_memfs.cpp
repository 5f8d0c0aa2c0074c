// One file of each size at and around the sizes in which the writers and
// readers cut data (pieces of 32 KiB, 64 KiB, 256 KiB, 1 MiB, 4 MiB and
// 8 MiB: buffers, stages, spans, read-ahead and write limits), through every
// writer of one library and back: made by the library's own command over the
// frame's file system kept in memory (fuzz/support/memfs), extracted again by
// the library (or, for a self-extracting program, by the stub's reader), and
// checked by an independent tool on the host (7zz, bsdtar, unzip, lhasa). Built once
// with each library's command table (SIZES_TEST_unlha: -lh5-, -lh6- and the
// LZH program; SIZES_TEST_sevenzip: 7z, 7z -mx=7, 7z in blocks on two
// workers, ZIP, the 7z program, and the password archives: 7z with 7zAES,
// also with its names encrypted, ZIP with WinZip AES and with the
// traditional encryption).
//
// usage: sizes_memfs_LIB SCRATCH [FORMAT...]   (SCRATCH: a host folder for the
// peer tools; FORMAT: only the rows of these formats)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/stream.h"
#include "sevenz/sevenzread.h"
#include "sevenzip/sevenzwrite.h"
#include "sfx/sfxextract.h"
#include "sfx/sfxpart.h"
#include "support/fuzzsupport.h"
#include "support/memfs.h"
#include "memfs_command.h"

namespace {

int g_failures = 0;
std::string g_scratch;
std::map<uint64_t, uint64_t> g_lzmaOf;  // sizes chosen for their LZMA2 stream's size

bool Expect(bool ok, const std::string& row, const std::string& what) {
  if (!ok) {
    g_failures++;
    printf("FAIL %s: %s\n", row.c_str(), what.c_str());
    fflush(stdout);
  }
  return ok;
}

// The sizes: 0, 1, and around each piece size p: p - 1, p, p + 1, 2p, 3p;
// then one file larger than the read-ahead and write queues (32 MiB). With
// two workers the 7z writer plans blocks of half the input rounded up to
// 1 MiB: 2 MiB - 1 makes one block one byte short, 2 MiB + 1 two blocks cut
// where they pack to about the same.
const uint64_t kPieces[] = {32u << 10, 64u << 10, 256u << 10, 1u << 20, 4u << 20, 8u << 20};
const uint64_t kLargest = (32u << 20) + 1;
// ZIP: a file above the read-ahead limit (8 MiB) is compressed in pieces of
// 1 MiB on the worker threads; its last piece one byte short, whole (an
// empty piece ends the stream) and one byte long.
const uint64_t kZipPiece = 1u << 20;
const uint64_t kZipPieceRows[] = {9 * kZipPiece - 1, 9 * kZipPiece, 9 * kZipPiece + 1, 16 * kZipPiece - 1,
                                  16 * kZipPiece + 1};

// The encryptions' own pieces, for the password rows: WinZip AES's counter
// blocks of 16 bytes, its 10-byte code and the traditional 12-byte header
// (a file that does not shrink is stored, so these are its data's sizes).
const uint64_t kCryptRows[] = {9, 10, 11, 12, 13, 15, 16, 17, 31, 32, 33};

struct Format;
std::vector<uint64_t> SevenZCryptSizes(const Format& f);

// The bytes of every file (each is a prefix of this): runs of random bytes,
// of log lines and of zeros in turn, of lengths that meet no piece size. Each
// 4 MiB holds enough random bytes that the encoders' output fills their
// buffers (zeros alone compress to so little that it never does); the rest
// compresses well, which keeps the slow encoders quick.
const std::string& Data() {
  static std::string data;
  if (!data.empty()) return data;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 512; i++) {
    char line[160];
    uint64_t r = next();
    snprintf(line, sizeof line, "2027-01-02 05:%02d:%02d INFO request id=%u path=/api/items/%u status=%s took %u ms\r\n",
             int(r % 60), int((r >> 6) % 60), unsigned((r >> 12) % 1000000), unsigned((r >> 32) % 1000),
             (r >> 42) % 4 == 3 ? "404" : "200", unsigned((r >> 44) % 500));
    lines.push_back(line);
  }
  const size_t kRuns[3] = {65551, 393241, 131101};
  data.reserve(kLargest + 200);
  for (int kind = 0; data.size() < kLargest; kind = (kind + 1) % 3) {
    size_t end = std::min<size_t>(kLargest, data.size() + kRuns[kind]);
    if (kind == 0) {
      while (data.size() < end) data += char(next() >> 56);
    } else if (kind == 1) {
      while (data.size() < end) data += lines[next() % lines.size()];
      data.resize(end);
    } else {
      data.append(end - data.size(), '\0');
    }
  }
  return data;
}

using memfstest::Ran;
using memfstest::Run;

bool Put(const std::string& path, const char* data, size_t size) {
  std::unique_ptr<arc::OutFile> f = arc::FsCreate(path, false);
  return f && f->Write(data, size) && f->Close();
}

bool Get(const std::string& path, std::string* data) {
  std::unique_ptr<arc::InFile> f = arc::FsOpenRead(path);
  if (!f) return false;
  data->assign(size_t(f->Size()), '\0');
  return arc::ReadFull(*f, &(*data)[0], data->size());
}

// Where the first byte differs from the file of this size, for the message.
std::string Differs(const std::string& got, size_t size, const std::string& data = Data()) {
  if (got.size() != size) return "got " + std::to_string(got.size()) + " bytes";
  if (memcmp(got.data(), data.data(), size) == 0) return std::string();
  size_t at = 0;
  while (at < size && got[at] == data[at]) at++;
  return at == size ? std::string() : "differs at byte " + std::to_string(at);
}

// One writer: the command that makes the archive of C:\src\f.bin, and the
// peer tool that extracts it on the host (FILE and DIR stand for the host
// paths).
struct Format {
  const char* name;
  const char* archive;  // under C:\in
  const char* make;     // ARCHIVE stands for the archive's path
  bool program;         // a self-extracting program: the stub's reader extracts it
  arc::SfxKind kind;
  const char* peer;
  const char* peerExt;  // of the host file the peer tool gets
  int threads;          // the worker threads the file system tells of
  const char* password; // given as -p gives it, to make and to extract
  // Which sizes: the whole table, or for 7zAES those that meet its pieces,
  // and a few with the names encrypted too and for the blocks of two
  // workers.
  enum SizeSet { kTable, kSevenZCrypt, kSevenZNames, kSevenZBlocks } sizes;
};

bool IsZip(const Format& f) { return strncmp(f.name, "zip", 3) == 0; }

std::vector<uint64_t> Sizes(const Format& f) {
  if (f.sizes != Format::kTable) return SevenZCryptSizes(f);
  std::vector<uint64_t> s = {0, 1, kLargest};
  for (uint64_t p : kPieces) s.insert(s.end(), {p - 1, p, p + 1, 2 * p, 3 * p});
  s.insert(s.end(), {(2u << 20) - 1, (2u << 20) + 1});
  if (IsZip(f)) s.insert(s.end(), std::begin(kZipPieceRows), std::end(kZipPieceRows));
  if (IsZip(f) && f.password) s.insert(s.end(), std::begin(kCryptRows), std::end(kCryptRows));
  // ZIP's pieces on worker threads: only the files the caller streams (the
  // memory file system is not shared between threads, and the read-ahead
  // workers would load the smaller ones).
  if (IsZip(f) && f.threads)
    s.erase(std::remove_if(s.begin(), s.end(), [](uint64_t n) { return n <= (8u << 20); }), s.end());
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
  return s;
}

#ifdef SIZES_TEST_unlha
const Format kFormats[] = {
    {"lh5", "a.lzh", "u -+ -a1 -n \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kLzh,
     "lhasa xq2w=DIR FILE", "lzh", 0, nullptr, Format::kTable},
    {"lh6", "a.lzh", "u -+ -a1 -n -jm3 \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kLzh,
     "lhasa xq2w=DIR FILE", "lzh", 0, nullptr, Format::kTable},
    {"lzh-program", "p.exe", "u -+ -a1 -n -gw2 \"ARCHIVE\" \"C:\\src\\f.bin\"", true, arc::SfxKind::kLzh,
     "lhasa xq2w=DIR FILE", "lzh", 0, nullptr, Format::kTable},
};
const char kExtract[] = "x -+ -a2 -jf0 -n \"ARCHIVE\" \"C:\\out\\\"";
#else
const Format kFormats[] = {
    {"7z", "a.7z", "u -hide -t7z \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz x -bd -bso0 -bsp0 -y -oDIR FILE", "7z", 0, nullptr, Format::kTable},
    {"7z-mx7", "a.7z", "u -hide -t7z -mx=7 \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz x -bd -bso0 -bsp0 -y -oDIR FILE", "7z", 0, nullptr, Format::kTable},
    // LZMA2 compressed in blocks on two workers, inside one stream: tested
    // by 7zz, extracted by libarchive's reader.
    {"7z-blocks", "a.7z", "u -hide -t7z \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz t -bd -bso0 -bsp0 FILE && bsdtar -xf FILE -C DIR", "7z", 2, nullptr, Format::kTable},
    {"zip", "a.zip", "u -hide -tzip \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "unzip -qq -o FILE -d DIR", "zip", 0, nullptr, Format::kTable},
    // The pieces on two worker threads, tested by 7zz and unzip -t before
    // 7zz extracts them.
    {"zip-threads", "a.zip", "u -hide -tzip \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz t -bd -bso0 -bsp0 FILE && unzip -tqq FILE && 7zz x -bd -bso0 -bsp0 -y -oDIR FILE", "zip", 2, nullptr,
     Format::kTable},
    {"7z-program", "p.exe", "u -hide -sfx \"ARCHIVE\" \"C:\\src\\f.bin\"", true, arc::SfxKind::kSevenZ,
     "7zz x -bd -bso0 -bsp0 -y -oDIR FILE", "7z", 0, nullptr, Format::kTable},
    // With a password: 7zAES after LZMA2, also over the packed header; ZIP's
    // WinZip AES-256 (7zz reads it) and the traditional encryption (unzip).
    {"7z-password", "a.7z", "u -hide -t7z \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz x -bd -bso0 -bsp0 -y -pSizes-7z1 -oDIR FILE", "7z", 0, "Sizes-7z1", Format::kSevenZCrypt},
    {"7z-password-names", "a.7z", "u -hide -t7z -mhe=on \"ARCHIVE\" \"C:\\src\\f.bin\"", false,
     arc::SfxKind::kSevenZ, "7zz x -bd -bso0 -bsp0 -y -pSizes-7z2 -oDIR FILE", "7z", 0, "Sizes-7z2",
     Format::kSevenZNames},
    {"7z-password-blocks", "a.7z", "u -hide -t7z \"ARCHIVE\" \"C:\\src\\f.bin\"", false,
     arc::SfxKind::kSevenZ, "7zz x -bd -bso0 -bsp0 -y -pSizes-7z5 -oDIR FILE", "7z", 2, "Sizes-7z5",
     Format::kSevenZBlocks},
    {"zip-aes", "a.zip", "u -hide -tzip \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz x -bd -bso0 -bsp0 -y -pSizes-Aes3 -oDIR FILE", "zip", 0, "Sizes-Aes3", Format::kTable},
    {"zip-zipcrypto", "a.zip", "u -hide -tzip -mem=ZipCrypto \"ARCHIVE\" \"C:\\src\\f.bin\"", false,
     arc::SfxKind::kSevenZ, "unzip -qq -o -P Sizes-Zc4 FILE -d DIR", "zip", 0, "Sizes-Zc4", Format::kTable},
};
const char kExtract[] = "x -hide -o\"C:\\out\\\" \"ARCHIVE\"";
#endif

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) text.replace(at, what.size(), with);
  return text;
}

// The peer tool's copy of f.bin from the archive's bytes (for a program, its
// archive part), or why there is none.
bool PeerExtract(const Format& f, const std::string& archive, std::string* got, std::string* why) {
  const std::string hostFile = g_scratch + "/" + f.name + "." + f.peerExt;
  const std::string dir = g_scratch + "/" + f.name + "-out";
  {
    std::ofstream o(hostFile, std::ios::binary | std::ios::trunc);
    o.write(archive.data(), std::streamsize(archive.size()));
    if (!o) {
      *why = "cannot write " + hostFile;
      return false;
    }
  }
  std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && " +
                        Replace(Replace(f.peer, "FILE", "'" + hostFile + "'"), "DIR", "'" + dir + "'") +
                        " >'" + g_scratch + "/peer.log' 2>&1";
  int rc = system(command.c_str());
  std::ifstream in(dir + "/f.bin", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  *got = s.str();
  std::ifstream log(g_scratch + "/peer.log");
  std::stringstream l;
  l << log.rdbuf();
  system(("rm -rf '" + dir + "' '" + hostFile + "'").c_str());
  if (rc != 0 || !in) {
    *why = "the peer tool failed (" + std::to_string(rc) + "): " + l.str().substr(0, 600);
    return false;
  }
  return true;
}

// archiveOut: the archive's bytes, when wanted.
void TestRow(const Format& f, uint64_t size, const std::string& data = Data(), const char* kind = " bytes",
             std::string* archiveOut = nullptr) {
  const std::string row = std::string(f.name) + ", " + std::to_string(size) + kind;
  const std::string archive = std::string("C:\\in\\") + f.archive;
  arc::MemFsReset();
  arc::MemFsSetWorkerThreads(f.threads);
  arc::FsMakeDir("C:\\src");
  arc::FsMakeDir("C:\\in");
  if (!Put("C:\\src\\f.bin", data.data(), size_t(size))) abort();
  Ran made = Run(Replace(f.make, "ARCHIVE", archive), nullptr, f.password);
  if (IsZip(f)) arc::MemFsSetWorkerThreads(0);
  std::string bytes;
  if (!Expect(made.result == arc::kOk && Get(archive, &bytes), row,
              "expected an archive, got result " + std::to_string(made.result) + made.Text()))
    return;
  arc::FsDelete("C:\\src\\f.bin");  // room for the copy (the file system holds 64 MiB)
  if (archiveOut) *archiveOut = bytes;

  // Extracted again by the library, or by the stub's reader from the program.
  std::string got;
  std::string part = bytes;
  if (f.program) {
    std::unique_ptr<arc::InFile> file = arc::FsOpenRead(archive);
    uint64_t offset = 0;
    arc::SfxKind kind;
    if (!Expect(arc::SfxFindPart(*file, &offset, &kind) && kind == f.kind, row, "no archive part in the program"))
      return;
    part = bytes.substr(size_t(offset));
    uint64_t total = file->Size();
    arc::SubInFile sub(std::move(file), offset, total - offset);
    fuzz::QuietJob q;
    bool unmarked = false;
    int r = arc::SfxExtract(sub, kind, "C:\\out", q.job, archive, &unmarked);
    Expect(r == arc::kOk, row, "the program's reader: expected result 0, got " + std::to_string(r));
  } else {
    if (f.password && (size > 0 || f.sizes == Format::kSevenZNames || IsZip(f))) {
      // Encrypted indeed: without the password nothing comes out (a 7z of
      // an empty file has no data to encrypt).
      Ran none = Run(Replace(kExtract, "ARCHIVE", archive));
      arc::FileInfo left;
      Expect(none.result == arc::kErrPassword && !arc::FsStat("C:\\out\\f.bin", &left), row,
             "extracting without the password: expected result 13, got " + std::to_string(none.result) +
                 none.Text());
    }
    if (f.threads || f.password) {
      Ran tested = Run("t -hide \"" + archive + "\"", nullptr, f.password);
      Expect(tested.result == arc::kOk, row, "testing: expected result 0, got " + std::to_string(tested.result) +
             tested.Text());
    }
    Ran ran = Run(Replace(kExtract, "ARCHIVE", archive), nullptr, f.password);
    Expect(ran.result == arc::kOk, row, "extracting: expected result 0, got " + std::to_string(ran.result) + ran.Text());
  }
  if (Expect(Get("C:\\out\\f.bin", &got), row, "extracting gave no f.bin")) {
    std::string d = Differs(got, size_t(size), data);
    Expect(d.empty(), row, "extracted by our reader: " + d);
  }

  // Extracted by the peer tool.
  std::string why;
  if (Expect(PeerExtract(f, part, &got, &why), row, why)) {
    std::string d = Differs(got, size_t(size), data);
    Expect(d.empty(), row, "extracted by the peer tool: " + d);
  }
}

#ifdef SIZES_TEST_sevenzip
// The size of the LZMA2 stream that the 7z writer makes of the first size
// bytes of the data (its folder's packed size without a password): 7zAES
// encrypts that stream, padded to its blocks of 16 bytes, in pieces of
// 64 KiB, and its reader decrypts it in pieces of 32 KiB.
uint64_t LzmaSize(uint64_t size) {
  arc::MemFsReset();
  arc::FsMakeDir("C:\\src");
  arc::FsMakeDir("C:\\in");
  if (!Put("C:\\src\\f.bin", Data().data(), size_t(size))) abort();
  std::string bytes;
  if (Run("u -hide -t7z \"C:\\in\\a.7z\" \"C:\\src\\f.bin\"").result != arc::kOk || !Get("C:\\in\\a.7z", &bytes))
    abort();
  fuzz::BytesFile in(bytes.data(), bytes.size());
  sz::SevenZReader reader;
  std::string error;
  if (reader.Open(in, 0, &error) != arc::kOk || reader.items.empty()) abort();
  return reader.items[0].packSize;
}

// The smallest size whose LZMA2 stream is at least target bytes long (the
// stream grows with the input, by a byte or so at a time).
uint64_t SizeForLzma(uint64_t target) {
  uint64_t lo = 0, hi = target;
  while (LzmaSize(hi) < target) lo = hi, hi *= 2;
  while (hi - lo > 1) {
    uint64_t mid = lo + (hi - lo) / 2;
    (LzmaSize(mid) >= target ? hi : lo) = mid;
  }
  return hi;
}

// The 7zAES rows' sizes (not the whole table: the LZMA2 stream it encrypts is
// the one the 7z row checks at every size). With the data encrypted, those
// whose LZMA2 stream meets the cipher's pieces (one byte short of 32 KiB,
// 64 KiB and 128 KiB, whole and one byte over: each also a block of 16 one
// byte short, whole or one byte over), with 0, 1, the table's sizes around
// 64 KiB, 1 MiB and 4 MiB, and 8 MiB and one byte. With the names
// encrypted as well, where the packed header is a second encrypted stream
// of the same key, a few sizes only; so too for the blocks of two workers,
// each block's output handed to the cipher whole (a block one byte short,
// one of a byte).
std::vector<uint64_t> SevenZCryptSizes(const Format& f) {
  if (f.sizes == Format::kTable) return {};
  std::vector<uint64_t> s = {0, 1, 64u << 10, 4u << 20};
  if (f.sizes == Format::kSevenZBlocks) s = {(2u << 20) - 1, (2u << 20) + 1, 4u << 20, (8u << 20) + 1};
  if (f.sizes == Format::kSevenZCrypt) {
    s = {0, 1, (64u << 10) - 1, 64u << 10, (64u << 10) + 1, (1u << 20) - 1, 1u << 20, (1u << 20) + 1,
         (4u << 20) - 1, 4u << 20, (4u << 20) + 1, (8u << 20) + 1};
    for (uint64_t piece : {32u << 10, 64u << 10, 128u << 10})
      for (uint64_t target : {piece - 1, piece, piece + 1}) {
        uint64_t size = SizeForLzma(target);
        g_lzmaOf[size] = LzmaSize(size);
        printf("%s: %llu bytes give an LZMA2 stream of %llu (for %llu)\n", f.name, (unsigned long long)size,
               (unsigned long long)g_lzmaOf[size], (unsigned long long)target);
        s.push_back(size);
      }
  }
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
  return s;
}

#else
std::vector<uint64_t> SevenZCryptSizes(const Format&) { return {}; }
#endif

#ifdef SIZES_TEST_sevenzip
// Cancels once the job has passed a number of bytes.
class CancelAfter : public arc::Progress {
 public:
  explicit CancelAfter(uint64_t bytes) : bytes_(bytes) {}
  void SetItem(const std::string&) override {}
  bool Update(uint64_t done, uint64_t) override { return done < bytes_; }

 private:
  uint64_t bytes_;
};

bool AnyIn(const std::string& path, bool, void* found) {
  if (path.size() > 6 && path.compare(0, 6, "C:\\in\\") == 0) *(std::string*)found = path;
  return true;
}

// Inputs whose halves compress very differently, for the blocks of two
// workers: the writer cuts where the blocks' packed sizes come out about
// equal, not at the middle of the input. Sizes off the 256 KiB steps of the
// cut, so that the last piece is short.
std::string Uneven(const char* kind) {
  const size_t half = (4u << 20) + 6172;
  std::string random, text, zeros(half, '\0');
  uint64_t x = 0x2545F4914F6CDD1Dull;
  while (random.size() < half + half / 2) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    random += char(x >> 56);
  }
  for (unsigned i = 0; text.size() < half; i++) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    char line[120];
    snprintf(line, sizeof line, "%06u GET /shop/items/%u?page=%u HTTP/1.1 %s\n", i, unsigned(x % 5000),
             unsigned((x >> 20) % 40), (x >> 40) % 5 ? "200" : "404");
    text += line;
  }
  text.resize(half);
  // Three quarters random: its middle is where the cut can go.
  if (!strcmp(kind, "random then zeros")) return random + zeros.substr(half / 2) + "!";
  if (!strcmp(kind, "zeros then random")) return zeros + random.substr(0, half) + "!";
  // Five eighths text: its planned cut leaves all the random bytes to the
  // second block.
  while (text.size() < half + half / 4) text += text.substr(0, half / 4);
  return text.substr(0, half + half / 4) + random.substr(0, half - half / 4) + "!";
}

// The packed sizes of the blocks of an archive's one LZMA2 stream (its
// chunks, headers included, from each that resets the dictionary), the
// archive without a password; empty when the chunks do not parse.
std::vector<uint64_t> BlockSizes(const std::string& archive) {
  std::vector<uint64_t> blocks;
  size_t at = 32;
  while (at < archive.size()) {
    uint8_t c = uint8_t(archive[at]);
    if (c == 0) return blocks;
    if (at + 3 > archive.size() || (c > 2 && c < 0x80)) break;
    size_t header = c < 0x80 ? 3 : (c >= 0xC0 ? 6 : 5);
    size_t data = (size_t(uint8_t(archive[at + 1])) << 8) + uint8_t(archive[at + 2]) + 1;
    if (c >= 0x80) {
      if (at + 5 > archive.size()) break;
      data = (size_t(uint8_t(archive[at + 3])) << 8) + uint8_t(archive[at + 4]) + 1;
    }
    if (c == 1 || c >= 0xE0 || blocks.empty()) blocks.push_back(0);
    blocks.back() += header + data;
    at += header + data;
  }
  return {};
}

void UnevenRows(const Format& f) {
  for (const char* kind : {"zeros then random", "random then zeros", "a text then random"}) {
    const std::string data = Uneven(kind);
    std::string archive;
    TestRow(f, data.size(), data, (std::string(" bytes, ") + kind).c_str(), f.password ? nullptr : &archive);
    if (f.password) continue;
    const std::string row = std::string(f.name) + ", " + kind;
    std::vector<uint64_t> b = BlockSizes(archive);
    std::string got;
    for (uint64_t n : b) got += (got.empty() ? "" : ", ") + std::to_string(n);
    Expect(b.size() == 2 && std::max(b[0], b[1]) * 4 <= std::min(b[0], b[1]) * 5, row,
           "expected two blocks packed to within a quarter of each other, got [" + got + "]");
  }
}

// The writer alone: the same input gives the same archive however the caller
// hands it over (in one piece or in pieces of other sizes) and however often
// it is made, since the cuts depend on the data only.
void SameCuts() {
  const std::string data = Uneven("a text then random") + Data().substr(0, 3u << 20);
  std::string first;
  for (size_t piece : {data.size(), size_t(1) << 16, size_t(100003), size_t(1) << 16}) {
    const std::string row = "7z-blocks, the writer fed in pieces of " + std::to_string(piece) + " bytes";
    arc::MemFsReset();
    arc::MemFsSetWorkerThreads(2);
    arc::MemOutStream out;
    sz::SevenZWriter w(out);
    std::string error;
    int r = w.Begin(5, data.size(), &error);
    sz::NewItem item;
    item.name = "f.bin";
    item.size = data.size();
    if (r == arc::kOk) r = w.BeginFile(item);
    for (size_t at = 0; r == arc::kOk && at < data.size(); at += piece)
      r = w.Write(data.data() + at, std::min(piece, data.size() - at));
    if (r == arc::kOk) r = w.EndFile();
    if (r == arc::kOk) r = w.Finish(&error);
    arc::MemFsSetWorkerThreads(0);
    if (!Expect(r == arc::kOk, row, "expected result 0, got " + std::to_string(r) + " " + error)) continue;
    std::string made(out.data.begin(), out.data.end());
    if (first.empty()) {
      first = made;
      Expect(BlockSizes(made).size() == 2, row, "expected two blocks");
    } else {
      Expect(made == first, row, "expected the same archive as in one piece: " + std::to_string(made.size()) +
                                     " bytes against " + std::to_string(first.size()));
    }
  }
}

// A cancel while the pieces of a large file are on the worker threads: the
// command ends with 9 and leaves no archive and no temporary file.
void ZipCancel() {
  const char* row = "zip-threads, a cancel after 3 MiB of 24 MiB";
  arc::MemFsReset();
  arc::FsMakeDir("C:\\src");
  arc::FsMakeDir("C:\\in");
  if (!Put("C:\\src\\f.bin", Data().data(), 24u << 20)) abort();
  CancelAfter cancel(3u << 20);
  arc::MemFsSetWorkerThreads(2);
  Ran ran = Run("u -hide -tzip \"C:\\in\\a.zip\" \"C:\\src\\f.bin\"", &cancel);
  arc::MemFsSetWorkerThreads(0);
  Expect(ran.result == arc::kErrCancelled, row, "expected result 9, got " + std::to_string(ran.result) + ran.Text());
  std::string left;
  arc::MemFsForEach(AnyIn, &left);
  Expect(left.empty(), row, "left behind: " + left);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s SCRATCH [FORMAT...]\n", argv[0]);
    return 2;
  }
  g_scratch = argv[1];
  mkdir(g_scratch.c_str(), 0777);
  std::vector<std::string> only(argv + 2, argv + argc);
  Data();
  for (const Format& f : kFormats) {
    if (!only.empty() && std::find(only.begin(), only.end(), f.name) == only.end()) continue;
    for (uint64_t size : Sizes(f)) {
      auto lzma = g_lzmaOf.find(size);
      if (lzma == g_lzmaOf.end() || !f.password) TestRow(f, size);
      else TestRow(f, size, Data(), (" bytes (an LZMA2 stream of " + std::to_string(lzma->second) + ")").c_str());
    }
    // Matches reaching across the blocks' edges: one random MiB five times
    // over (blocks of 3 MiB with two workers), and a few bytes more.
    if (f.threads > 1) {
      std::string chunk, repeated;
      uint32_t x = 2463534242u;
      while (chunk.size() < (1u << 20)) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        chunk += char(x >> 24);
      }
      for (int i = 0; i < 5; i++) repeated += chunk;
      repeated += chunk.substr(0, 17);
      TestRow(f, repeated.size(), repeated, " bytes of one MiB repeated");
#ifdef SIZES_TEST_sevenzip
      if (!IsZip(f)) UnevenRows(f);
#endif
    }
    printf("%s: done\n", f.name);
    fflush(stdout);
  }
#ifdef SIZES_TEST_sevenzip
  if (only.empty() || std::find(only.begin(), only.end(), "zip-threads") != only.end()) ZipCancel();
  if (only.empty() || std::find(only.begin(), only.end(), "7z-blocks") != only.end()) SameCuts();
#endif
  if (g_failures) {
    printf("%d failure(s)\n", g_failures);
    return 1;
  }
  printf("all passed\n");
  return 0;
}
