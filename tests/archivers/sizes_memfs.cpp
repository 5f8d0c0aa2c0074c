// One file of each size at and around the sizes in which the writers and
// readers cut data (pieces of 32 KiB, 64 KiB, 256 KiB, 1 MiB, 4 MiB and
// 8 MiB: buffers, stages, spans, read-ahead and write limits), through every
// writer of one library and back: made by the library's own command over the
// frame's file system kept in memory (fuzz/support/memfs), extracted again by
// the library (or, for a self-extracting program, by the stub's reader), and
// checked by an independent tool on the host (7zz, bsdtar, unzip, lhasa). Built once
// with each library's command table (SIZES_TEST_unlha: -lh5-, -lh6- and the
// LZH program; SIZES_TEST_sevenzip: 7z, 7z -mx=7, 7z in blocks on two
// workers, ZIP and the 7z program).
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
#include <sstream>
#include <string>
#include <vector>

#include "common/frame.h"
#include "sfx/sfxextract.h"
#include "sfx/sfxpart.h"
#include "support/fuzzsupport.h"
#include "support/memfs.h"
#include "memfs_command.h"

namespace {

int g_failures = 0;
std::string g_scratch;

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
// two workers the 7z writer cuts an input into blocks of its half rounded up
// to 1 MiB: 2 MiB - 1 and 2 MiB + 1 end in a block one byte short and one of
// one byte.
const uint64_t kPieces[] = {32u << 10, 64u << 10, 256u << 10, 1u << 20, 4u << 20, 8u << 20};
const uint64_t kLargest = (32u << 20) + 1;

std::vector<uint64_t> Sizes() {
  std::vector<uint64_t> s = {0, 1, kLargest};
  for (uint64_t p : kPieces) s.insert(s.end(), {p - 1, p, p + 1, 2 * p, 3 * p});
  s.insert(s.end(), {(2u << 20) - 1, (2u << 20) + 1});
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
  return s;
}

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
};

#ifdef SIZES_TEST_unlha
const Format kFormats[] = {
    {"lh5", "a.lzh", "u -+ -a1 -n \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kLzh,
     "lhasa xq2w=DIR FILE", "lzh", 0},
    {"lh6", "a.lzh", "u -+ -a1 -n -jm3 \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kLzh,
     "lhasa xq2w=DIR FILE", "lzh", 0},
    {"lzh-program", "p.exe", "u -+ -a1 -n -gw2 \"ARCHIVE\" \"C:\\src\\f.bin\"", true, arc::SfxKind::kLzh,
     "lhasa xq2w=DIR FILE", "lzh", 0},
};
const char kExtract[] = "x -+ -a2 -jf0 -n \"ARCHIVE\" \"C:\\out\\\"";
#else
const Format kFormats[] = {
    {"7z", "a.7z", "u -hide -t7z \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz x -bd -bso0 -bsp0 -y -oDIR FILE", "7z", 0},
    {"7z-mx7", "a.7z", "u -hide -t7z -mx=7 \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz x -bd -bso0 -bsp0 -y -oDIR FILE", "7z", 0},
    // LZMA2 compressed in blocks on two workers, inside one stream: tested
    // by 7zz, extracted by libarchive's reader.
    {"7z-blocks", "a.7z", "u -hide -t7z \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "7zz t -bd -bso0 -bsp0 FILE && bsdtar -xf FILE -C DIR", "7z", 2},
    {"zip", "a.zip", "u -hide -tzip \"ARCHIVE\" \"C:\\src\\f.bin\"", false, arc::SfxKind::kSevenZ,
     "unzip -qq -o FILE -d DIR", "zip", 0},
    {"7z-program", "p.exe", "u -hide -sfx \"ARCHIVE\" \"C:\\src\\f.bin\"", true, arc::SfxKind::kSevenZ,
     "7zz x -bd -bso0 -bsp0 -y -oDIR FILE", "7z", 0},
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

void TestRow(const Format& f, uint64_t size, const std::string& data = Data(), const char* kind = " bytes") {
  const std::string row = std::string(f.name) + ", " + std::to_string(size) + kind;
  const std::string archive = std::string("C:\\in\\") + f.archive;
  arc::MemFsReset();
  arc::MemFsSetWorkerThreads(f.threads);
  arc::FsMakeDir("C:\\src");
  arc::FsMakeDir("C:\\in");
  if (!Put("C:\\src\\f.bin", data.data(), size_t(size))) abort();
  Ran made = Run(Replace(f.make, "ARCHIVE", archive));
  std::string bytes;
  if (!Expect(made.result == arc::kOk && Get(archive, &bytes), row,
              "expected an archive, got result " + std::to_string(made.result) + made.Text()))
    return;
  arc::FsDelete("C:\\src\\f.bin");  // room for the copy (the file system holds 64 MiB)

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
    Ran ran = Run(Replace(kExtract, "ARCHIVE", archive));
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
    for (uint64_t size : Sizes()) TestRow(f, size);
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
    }
    printf("%s: done\n", f.name);
    fflush(stdout);
  }
  if (g_failures) {
    printf("%d failure(s)\n", g_failures);
    return 1;
  }
  printf("all passed\n");
  return 0;
}
