// The archiver frame's portable part over the in-memory file system (built
// natively by tests/test_archframe_native.sh): safe entry names, the \\?\ form
// of paths, escaped output, the command parser's lead bytes, the folders an
// extraction makes (limits, links), the selection of files to compress
// (reparse points that are no links, file links, deep trees), the pools'
// worker threads when an allocation fails there, the causes that failed
// writes name, the guarded command entry when a handler throws or any
// allocation of a command fails, the parts of a split set read as one
// stream, names from a Mac composed and the Mac's side files left out by the
// plan, and the folder an extraction made and left empty removed again.
// Tables of cases; a failure names its row, what was expected and what came.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/cmdline.h"
#include "common/command.h"
#include "common/entryname.h"
#include "common/fsfailure.h"
#include "common/extractplan.h"
#include "common/multistream.h"
#include "common/messages.h"
#include "common/output.h"
#include "common/results.h"
#include "common/readpool.h"
#include "common/select.h"
#include "common/text.h"
#include "common/writepool.h"
#include "support/memfs.h"

static int gFailures = 0;

static void Check(bool ok, const std::string& row, const std::string& what) {
  if (!ok) {
    printf("FAIL %s: %s\n", row.c_str(), what.c_str());
    gFailures++;
  }
}

// Allocations on any thread but the main one fail while this is set: what a
// worker meets when the process is out of memory.
static std::atomic<bool> gFailWorkers(false);
static std::thread::id gMainThread;
// Above zero: the allocation of that number on a worker thread fails (1: the
// next one), so that a test can make each allocation fail in turn.
static std::atomic<long> gFailWorkerAt(0);

// The same on the main thread, for a whole command.
static std::atomic<long> gFailMainAt(0);

void* operator new(size_t size) {
  if (gFailWorkers && std::this_thread::get_id() != gMainThread) throw std::bad_alloc();
  if (gFailMainAt > 0 && std::this_thread::get_id() == gMainThread && --gFailMainAt == 0) throw std::bad_alloc();
  if (gFailWorkerAt > 0 && std::this_thread::get_id() != gMainThread && --gFailWorkerAt == 0) throw std::bad_alloc();
  void* p = malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

static void SafeNames() {
  struct Row {
    const char* raw;
    const char* safe;  // null: refused
  } rows[] = {
      {"a/b.txt", "a/b.txt"},
      {"sp /a.txt", "sp_/a.txt"},           // a planted "sp " is never met
      {"x../a.txt", "x__/a.txt"},
      {"name.", "name_"},
      {"name. .", "name___"},
      {"dir /sub. /f ", "dir_/sub__/f_"},
      {".. /a.txt", nullptr},
      {"... ", nullptr},
      {"dir/CON", nullptr},
      {"dir/con.txt", nullptr},
      {"dir/CON.", nullptr},                // a device name before the dots become '_'
      {"dir/aux .txt", nullptr},
      {"COM1", nullptr},
      {"COM\xc2\xb9", nullptr},             // COM with a superscript one
      {"com\xc2\xb2.log", nullptr},
      {"LPT\xc2\xb3", nullptr},
      {"lpt\xc2\xb9.txt", nullptr},
      {"COM\xc2\xb4", "COM\xc2\xb4"},       // U+00B4 is no digit
      {"COM10", "COM10"},
      {"\\\\?\\UNC\\server\\share\\a.txt", "a.txt"},
  };
  for (const Row& r : rows) {
    std::string safe, reason;
    bool ok = arc::MakeSafeEntryName(r.raw, &safe, &reason);
    std::string row = std::string("safe name ") + arc::EscapeControls(r.raw);
    if (!r.safe) Check(!ok, row, "refused expected, got " + safe);
    else Check(ok && safe == r.safe, row, std::string("expected ") + r.safe + ", got " + (ok ? safe : reason));
  }
}

static void LongPaths() {
  struct Row {
    const char* path;
    const char* longForm;
    const char* plain;
  } rows[] = {
      {"C:\\a\\b", "\\\\?\\C:\\a\\b", "C:\\a\\b"},
      {"C:/a/./b/../c/", "\\\\?\\C:\\a\\c\\", "C:\\a\\c\\"},
      {"C:\\x \\trail.", "\\\\?\\C:\\x \\trail.", "C:\\x \\trail."},
      {"C:\\..\\..\\a", "\\\\?\\C:\\a", "C:\\a"},
      {"C:\\", "\\\\?\\C:\\", "C:\\"},
      {"\\\\server\\share\\d\\f", "\\\\?\\UNC\\server\\share\\d\\f", "\\\\server\\share\\d\\f"},
      {"\\\\?\\UNC\\server\\share\\", "\\\\?\\UNC\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b", "C:\\b"},
      {"rel\\a", "rel\\a", "rel\\a"},
  };
  for (const Row& r : rows) {
    std::string got = arc::LongPathForm(r.path), plain = arc::LongPathForm(r.path, true);
    Check(got == r.longForm, std::string("long form of ") + r.path, std::string("expected ") + r.longForm + ", got " + got);
    Check(plain == r.plain, std::string("plain form of ") + r.path, std::string("expected ") + r.plain + ", got " + plain);
  }
}

static void Escapes() {
  struct Row {
    const char* text;
    const char* shown;
  } rows[] = {
      {"a.txt", "a.txt"},
      {"a\r\nb", "a\\x0d\\x0ab"},
      {"x\x7f", "x\\x7f"},
      {"evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe"},   // RIGHT-TO-LEFT OVERRIDE
      {"\xe2\x81\xa6" "a" "\xe2\x81\xa9", "\\u2066a\\u2069"},
      {"\xe2\x80\x8f\xd8\x9c", "\\u200f\\u061c"},
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt"},  // Japanese stays
  };
  for (const Row& r : rows) {
    std::string got = arc::EscapeControls(r.text);
    Check(got == r.shown, std::string("escaped ") + r.shown, "got " + got);
  }
  arc::Output out;
  out.Line("Refused  a\r\nExtracting  fake.txt");
  Check(out.Lines().size() == 1 && out.Lines()[0].find('\r') == std::string::npos, "output line",
        "a name with CR LF made a line of its own");
}

static bool NeverLead(unsigned char) { return false; }

static void LeadBytes() {
  // A path ending in e-acute (0xE9 in code page 1252, a lead byte in CP932).
  const char* text = "x \"C:\\caf\xe9\" \"C:\\out\\\"";
  arc::ParsedCommand cmd;
  std::string error;
  bool ok = arc::ParseCommandText(text, &cmd, &error, NeverLead);
  Check(ok && cmd.args.size() == 2 && cmd.args[0] == "C:\\caf\xe9", "lead bytes of the caller's code page",
        "the closing quote was taken into a double-byte character");
  ok = arc::ParseCommandText("x \"\x93\xfa\" b", &cmd, &error);
  Check(ok && cmd.args.size() == 2 && cmd.args[0] == "\x93\xfa", "CP932 by default", "a double-byte name split");
}

static void ExtractFolders() {
  arc::MemFsReset();
  arc::ExtractTarget target;
  std::string error;
  Check(target.Begin("C:\\out\\", &error), "begin", error);
  // A link planted in the destination, as another user of a shared folder can.
  arc::MemFsPut("C:\\out\\lnk", "", arc::kAttrDirectory | arc::kAttrReparse, 0xA0000003);
  arc::MemFsPut("C:\\out\\file", "x", arc::kAttrArchive);
  std::string deep64k;
  while (deep64k.size() < 65536) deep64k += "a/";
  std::string deep1000;
  for (int i = 0; i < 999; i++) deep1000 += "d/";
  struct Row {
    std::string name;
    const char* disk;    // null: refused
    const char* reason;  // part of the reason
  } rows[] = {
      {"sp /a.txt", "\\\\?\\C:\\out\\sp_\\a.txt", ""},
      {"LNK/a.txt", nullptr, "link"},  // letter case does not matter on Windows
      {"lnk /a.txt", "\\\\?\\C:\\out\\lnk_\\a.txt", ""},
      {"file/a.txt", nullptr, "a file stands"},
      {deep64k + "x.txt", nullptr, "folders deep"},
      {std::string(300, 'n') + "/x.txt", nullptr, "longer than"},
      {deep1000 + "x.txt", "", ""},
  };
  for (const Row& r : rows) {
    std::string safe, disk, reason;
    std::string row = "extract " + r.name.substr(0, 40);
    if (!arc::MakeSafeEntryName(r.name, &safe, &reason)) {
      Check(false, row, "refused as a name: " + reason);
      continue;
    }
    size_t before = arc::MemFsCount();
    bool ok = target.PrepareFile(safe, &disk, &reason);
    if (!r.disk) {
      Check(!ok && reason.find(r.reason) != std::string::npos, row, "expected a refusal (" + std::string(r.reason) +
            "), got " + (ok ? disk : reason));
      Check(arc::MemFsCount() == before, row, "folders made for a refused name");
      continue;
    }
    Check(ok, row, "refused: " + reason);
    if (*r.disk) Check(disk == r.disk, row, std::string("expected ") + r.disk + ", got " + disk);
  }
  // Only the folder records of the names: 999 folders for the deep one.
  size_t folders = 0;
  arc::MemFsForEach([](const std::string& p, bool isDir, void* n) {
    if (isDir && p.compare(0, 9, "C:\\out\\d\\") == 0) ++*(size_t*)n;
    return true;
  }, &folders);
  Check(folders == 998, "extract deep", "expected 998 folders below d, got " + std::to_string(folders));
}

// What a selection of src takes and leaves out.
static void Select(const char* entry, std::vector<arc::SelectedFile>* files, std::vector<arc::LeftOut>* leftOut) {
  std::string base, rel, error;
  arc::SplitEntryPath(entry, &base, &rel);
  if (!arc::SelectEntry(base, rel, arc::Recurse::kAll, files, leftOut, &error)) Check(false, entry, error);
}

static bool Has(const std::vector<arc::SelectedFile>& files, const std::string& name) {
  for (const arc::SelectedFile& f : files)
    if (f.name == name) return true;
  return false;
}

static void Selection() {
  arc::MemFsReset();
  arc::FsMakeDir("C:\\src");
  struct Row {
    const char* name;
    uint32_t attrib, tag;
    bool taken;
  } rows[] = {
      {"plain.txt", arc::kAttrArchive, 0, true},
      {"onedrive.txt", arc::kAttrArchive | arc::kAttrReparse, 0x9000601A, true},  // IO_REPARSE_TAG_CLOUD_6
      {"dedup.txt", arc::kAttrArchive | arc::kAttrReparse, 0x80000013, true},     // IO_REPARSE_TAG_DEDUP
      {"compact.exe", arc::kAttrArchive | arc::kAttrReparse, 0x80000017, true},   // IO_REPARSE_TAG_WOF
      {"symlink.txt", arc::kAttrArchive | arc::kAttrReparse, 0xA000000C, false},  // IO_REPARSE_TAG_SYMLINK
      {"unknown.txt", arc::kAttrArchive | arc::kAttrReparse, 0, false},           // Wine's links
  };
  for (const Row& r : rows) arc::MemFsPut(std::string("\\\\?\\C:\\src\\") + r.name, r.name, r.attrib, r.tag);
  // A junction: stored as a folder, not entered.
  arc::MemFsPut("C:\\src\\junction", "", arc::kAttrDirectory | arc::kAttrReparse, 0xA0000003);
  arc::MemFsPut("C:\\src\\junction\\behind.txt", "x", arc::kAttrArchive);
  // Names that Win32 trims or takes for devices, made through \\?\ and read by that name.
  arc::MemFsPut("\\\\?\\C:\\src\\trail.", "trail-dot", arc::kAttrArchive);
  arc::MemFsPut("\\\\?\\C:\\src\\trail", "trail", arc::kAttrArchive);
  arc::MemFsPut("\\\\?\\C:\\src\\NUL", "nul", arc::kAttrArchive);
  std::vector<arc::SelectedFile> files;
  std::vector<arc::LeftOut> leftOut;
  Select("C:\\src", &files, &leftOut);
  for (const Row& r : rows) {
    std::string name = std::string("src/") + r.name;
    Check(Has(files, name) == r.taken, std::string("select ") + r.name, r.taken ? "left out" : "taken");
    bool named = false;
    for (const arc::LeftOut& l : leftOut)
      if (l.path.find(r.name) != std::string::npos) named = l.result == arc::kErrRefused;
    Check(named == !r.taken, std::string("select ") + r.name, r.taken ? "named as left out" : "left out silently");
  }
  Check(Has(files, "src/junction") && !Has(files, "src/junction/behind.txt"), "select junction",
        "a folder link was entered or dropped");
  for (const char* n : {"trail.", "trail", "NUL"}) {
    std::string content;
    for (const arc::SelectedFile& f : files) {
      if (f.name != std::string("src/") + n) continue;
      std::unique_ptr<arc::InFile> in = arc::FsOpenRead(f.diskPath);
      char buf[32];
      size_t got = 0;
      if (in && in->Read(buf, sizeof buf, &got)) content.assign(buf, got);
    }
    Check(content == arc::LowerAscii(std::string(n) == "trail." ? "trail-dot" : n), std::string("read ") + n,
          "read as " + content);
  }
  // Letter case is Windows': an entry in other letters finds the file.
  files.clear();
  leftOut.clear();
  Select("C:\\SRC\\Plain.TXT", &files, &leftOut);
  Check(files.size() == 1, "select in other letters", "not found");

  // Trees 70 levels deep are walked whole; one past the limit is named.
  for (int depth : {70, int(arc::kMaxWalkDepth) + 6}) {
    arc::MemFsReset();
    std::string p = "C:\\tree";
    arc::FsMakeDir(p);
    for (int i = 0; i < depth; i++) {
      p += "\\l";
      arc::FsMakeDir(p);
    }
    arc::MemFsPut(p + "\\bottom.txt", "b", arc::kAttrArchive);
    files.clear();
    leftOut.clear();
    Select("C:\\tree", &files, &leftOut);
    std::string row = "walk " + std::to_string(depth) + " levels";
    bool bottom = false;
    for (const arc::SelectedFile& f : files) bottom |= f.name.size() > 10 && f.name.substr(f.name.size() - 10) == "bottom.txt";
    if (depth <= int(arc::kMaxWalkDepth)) {
      Check(bottom && leftOut.empty(), row, "the deepest file was left out");
    } else {
      Check(!bottom && leftOut.size() == 1 && leftOut[0].result == arc::kErrMemory, row,
            "what lies below the limit is not named");
    }
  }
}

static void WorkerAllocations() {
  arc::MemFsReset();
  arc::FsMakeDir("C:\\in");
  arc::MemFsPut("C:\\in\\a.bin", std::string(1000, 'a'), arc::kAttrArchive);
  std::vector<arc::LoadedFile> list(1);
  list[0].path = "C:\\in\\a.bin";
  list[0].size = 1000;
  gFailWorkers = true;
  {
    arc::ReadPool pool(std::move(list), 1);
    std::unique_ptr<arc::LoadedFile> f = pool.Take(0);
    Check(f->result == arc::kErrMemory && !f->loaded, "read pool", "an allocation failed on a reader thread: result " +
          std::to_string(f->result));
  }
  gFailWorkers = false;
  arc::FsMakeDir("C:\\out");
  arc::ExtractTarget target;
  std::string error;
  target.Begin("C:\\out", &error);
  gFailWorkers = true;
  {
    arc::WritePool pool(target, 1);
    std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
    f->write = true;
    f->safeName = "dir/a.txt";
    f->data.assign(100, 'x');
    pool.Submit(std::move(f));
    std::unique_ptr<arc::PendingFile> done;
    bool got = pool.Next(&done, true);
    Check(got && done->result == arc::kErrMemory, "write pool",
          "an allocation failed on a writer thread: result " + std::to_string(got ? done->result : -1));
  }
  gFailWorkers = false;
}

// A writer meets a failed allocation at each point of preparing and writing
// a file in turn: that file gets the out-of-memory result, and the next file,
// in the same folders, is still written (the folders' lock is free again).
static void WriterFaults() {
  bool reachedEnd = false;
  for (long at = 1; at < 400 && !reachedEnd; at++) {
    std::string row = "writer allocation " + std::to_string(at);
    arc::MemFsReset();
    arc::FsMakeDir("C:\\out");
    arc::ExtractTarget target;
    std::string error;
    target.Begin("C:\\out", &error);
    arc::WritePool pool(target, 1);
    for (int k = 0; k < 2; k++) {
      std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
      f->write = true;
      f->safeName = k == 0 ? "d1/d2/a.txt" : "d1/d2/b.txt";
      f->data.assign(100, 'x');
      if (k == 0) gFailWorkerAt = at;
      pool.Submit(std::move(f));
      std::unique_ptr<arc::PendingFile> done;
      bool got = pool.Next(&done, true);
      long left = gFailWorkerAt.exchange(0);
      if (k == 0) {
        if (left > 0) reachedEnd = true;  // no allocation failed: every point was met
        Check(got && done->result == (left > 0 ? arc::kOk : arc::kErrMemory), row,
              "first file: result " + std::to_string(got ? done->result : -1));
      } else {
        Check(got && done->result == arc::kOk, row, "second file: result " + std::to_string(got ? done->result : -1) + (got ? " " + done->reason : ""));
      }
    }
    arc::FileInfo info;
    Check(arc::FsStat("C:\\out\\d1\\d2\\b.txt", &info) && info.size == 100, row, "second file not on the disk");
  }
  Check(reachedEnd, "writer allocations", "a file still failed after 400 allocations");
}

// The causes of failed writes in the lines over the memory file system: a
// full disk (writing the archive, a file of an extraction on a writer thread,
// the free-space check with the space still needed) and a read-only file
// that an updated archive cannot replace. Each line keeps its old words first.
static void FailureCauses() {
  arc::SetLanguage(arc::Language::kEnglish);
  const std::string full = "not enough free disk space; free some space or choose another drive";
  struct Row {
    const char* name;
    std::string line;
    std::string expected;
  };
  std::vector<Row> rows;
  std::string big(size_t(arc::kMemFsLimit) + 1, 'x');
  {  // an archive bigger than the disk
    arc::MemFsReset();
    arc::FsMakeDir("C:\\out");
    arc::ArchiveTarget target;
    std::string error;
    target.Begin("C:\\out\\a.zip", &error);
    bool wrote = target.Stream().Write(big.data(), big.size());
    std::string line = wrote ? "written" : arc::WithFsReasonFor(arc::kErrWrite, "cannot write the archive");
    rows.push_back({"archive on a full disk", line, "cannot write the archive: " + full});
    rows.push_back({"said once", arc::WithFsReasonFor(arc::kErrWrite, "errors found"), "errors found"});
  }
  {  // a file of an extraction, written by a worker thread
    arc::MemFsReset();
    arc::ExtractTarget target;
    std::string error;
    target.Begin("C:\\out", &error);
    arc::WritePool pool(target, 1);
    std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
    f->write = true;
    f->safeName = "big.bin";
    f->data.assign(big.begin(), big.end());
    pool.Submit(std::move(f));
    std::unique_ptr<arc::PendingFile> done;
    bool got = pool.Next(&done, true);
    rows.push_back({"extracted file on a full disk", got ? std::to_string(done->result) + " " + done->reason : "none",
                    "4 cannot write the file: " + full});
    // (the memory file system has 1 TiB free)
    rows.push_back({"declared sizes over the free space",
                    target.CheckFreeSpace((1ull << 40) + (3ull << 20), &error) ? "fits" : error,
                    "not enough free space for 1099514773504 bytes in C:\\out\\: not enough free disk space (3.0 MB more "
                    "needed); free some space or choose another drive"});
  }
  {  // an archive with the read-only attribute, updated
    arc::MemFsReset();
    arc::FsMakeDir("C:\\out");
    arc::MemFsPut("C:\\out\\a.zip", "old", arc::kAttrReadOnly);
    arc::ArchiveTarget target;
    std::string error;
    target.Begin("C:\\out\\a.zip", &error);
    rows.push_back({"read-only archive replaced", target.Commit(&error) ? "replaced" : error,
                    "cannot write C:\\out\\a.zip: it is read-only; choose another destination"});
  }
  for (const Row& r : rows)
    Check(r.line == r.expected, r.name, "expected \"" + r.expected + "\", got \"" + r.line + "\"");
  arc::MemFsReset();
}

// The parts of a split set read as one stream, with no more than a few
// open at once: reads at places a generator picks (across parts, within
// one, into empty parts) give the bytes of the whole; a part whose size
// changed since it was measured fails the read.
static void SplitParts() {
  arc::MemFsReset();
  arc::FsMakeDir("C:\\p");
  std::string whole;
  arc::MultiInStream set;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int k = 0; k < 40; k++) {
    std::string data(k % 7 == 3 ? 0 : 1 + next(300), char('a' + k % 26));
    std::string name = "C:\\p\\s." + std::to_string(k);
    arc::MemFsPut(name, data, arc::kAttrArchive);
    whole += data;
    Check(set.Add(name), "split add " + std::to_string(k), "part not taken");
    Check(set.OpenParts() <= arc::MultiInStream::kOpenParts, "split add " + std::to_string(k),
          std::to_string(set.OpenParts()) + " parts open");
  }
  Check(set.Size() == whole.size(), "split size", std::to_string(set.Size()) + " for " + std::to_string(whole.size()));
  for (int i = 0; i < 300; i++) {
    uint64_t pos = next(uint32_t(whole.size() + 1));
    size_t want = next(700);
    std::string row = "split read " + std::to_string(want) + " at " + std::to_string(pos);
    std::string buf(want, '\0');
    size_t got = 0;
    bool ok = set.Seek(pos) && set.Read(&buf[0], want, &got);
    size_t expect = std::min<size_t>(want, whole.size() - pos);
    Check(ok && got == expect && buf.compare(0, got, whole, pos, got) == 0, row, "other bytes, or " +
          std::to_string(got) + " of " + std::to_string(expect));
    Check(set.OpenParts() <= arc::MultiInStream::kOpenParts, row, std::to_string(set.OpenParts()) + " parts open");
  }
  // A closed part replaced by a longer one: the read stops there.
  arc::MemFsPut("C:\\p\\s.0", std::string(1000, 'z'), arc::kAttrArchive);
  std::string buf(whole.size(), '\0');
  size_t got = 0;
  bool ok = set.Seek(set.Starts()[39]) && set.Read(&buf[0], 1, &got);  // the last parts opened, the first closed
  ok = ok && set.Seek(0) && set.Read(&buf[0], whole.size(), &got);
  Check(!ok, "split part changed", "read on over a part of another size");
}

// A library of test handlers, called through the guarded command entry.
namespace cmdtest {

// Extracts two files through a pool of writers (its threads made here and
// there), then names the archive: what a real extraction allocates.
int Write(arc::Job& job) {
  arc::ExtractTarget target;
  std::string error;
  if (!target.Begin("C:\\out", &error)) return job.Fail(arc::kErrWrite, error);
  arc::WritePool pool(target, 2);
  for (const char* name : {"d/a.txt", "d/b.txt"}) {
    std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
    f->write = true;
    f->safeName = name;
    f->data.assign(64, 'x');
    pool.Submit(std::move(f));
    std::unique_ptr<arc::PendingFile> done;
    if (!pool.Next(&done, true)) return job.Fail(arc::kErrWrite, "lost");
    if (done->result != arc::kOk) return job.Fail(done->result, done->reason);
  }
  job.out.Line("wrote " + (job.cmd.args.empty() ? std::string("-") : job.cmd.args[0]));
  return arc::kOk;
}
int ThrowRuntime(arc::Job&) { throw std::runtime_error("a fault"); }
int ThrowLength(arc::Job&) { throw std::length_error("vector"); }
int ThrowSystem(arc::Job&) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
}
int ThrowOther(arc::Job&) { throw 5; }
int ThrowAlloc(arc::Job&) { throw std::bad_alloc(); }
// A failed write, without and with a cause noted by this command.
int FailWrite(arc::Job& job) { return job.Fail(arc::kErrWrite, "cannot write x"); }
int FailFull(arc::Job& job) {
  arc::FsNoteFailure(arc::FsFault::kDiskFull, 112);
  return job.Fail(arc::kErrWrite, "cannot write x");
}

const arc::CommandHandler kHandlers[] = {{'w', Write},       {'r', ThrowRuntime}, {'l', ThrowLength},
                                         {'s', ThrowSystem}, {'o', ThrowOther},   {'m', ThrowAlloc},
                                         {'f', FailWrite},   {'g', FailFull}};
const arc::LibrarySpec kLib = {"test.dll", kHandlers, 8, "hide", "p"};

int Run(const arc::LibrarySpec&, void*, arc::Job& job) {
  for (const arc::CommandHandler& h : kHandlers)
    if (h.letter == job.cmd.letter) return h.run(job);
  return arc::kErrCommand;
}
const arc::CommandHost kHost = {nullptr, [](unsigned char c) { return arc::IsLeadByte932(c); }, Run};

int Command(const char* text, std::string* output) {
  char buf[512];
  memset(buf, 'z', sizeof buf);
  int r = arc::RunCommandWith(kHost, kLib, nullptr, text, buf, sizeof buf);
  *output = buf;
  return r;
}

}  // namespace cmdtest

// Every exception a handler may throw ends as a result and one line, the
// busy flag is cleared, and the next command runs.
static void CommandExceptions() {
  struct Row {
    const char* command;
    int result;
    const char* line;  // the start of the output's one line
  } rows[] = {
      {"r a.zip", arc::kErrInternal, "internal fault of the library: a fault\r\n"},
      {"l a.zip", arc::kErrMemory, "out of memory\r\n"},
      {"s a.zip", arc::kErrMemory, "out of system resources: thread"},
      {"o a.zip", arc::kErrInternal, "internal fault of the library: ?\r\n"},
      {"m a.zip", arc::kErrMemory, "out of memory\r\n"},
      {"w \"unclosed", arc::kOk, "wrote unclosed\r\n"},
      {"", arc::kErrCommand, "bad command: "},
      // a cause noted before the command is not its own
      {"f a.zip", arc::kErrWrite, "cannot write x\r\n"},
      {"g a.zip", arc::kErrWrite,
       "cannot write x: not enough free disk space; free some space or choose another drive\r\n"},
  };
  for (const Row& r : rows) {
    arc::MemFsReset();
    arc::FsMakeDir("C:\\out");
    arc::FsNoteFailure(arc::FsFault::kDiskFull, 112);  // as an earlier command on this thread could leave it
    std::string out;
    int got = cmdtest::Command(r.command, &out);
    std::string row = std::string("command \"") + r.command + "\"";
    Check(got == r.result, row, "result " + std::to_string(r.result) + " expected, got " + std::to_string(got));
    Check(out.compare(0, strlen(r.line), r.line) == 0 && out.find("\r\n") == out.size() - 2, row,
          std::string("one line \"") + r.line + "\" expected, got \"" + out + "\"");
    Check(!arc::IsBusy(), row, "still busy");
    got = cmdtest::Command("w next.zip", &out);
    Check(got == arc::kOk && out == "wrote next.zip\r\n", row, "the next command: " + std::to_string(got) + " " + out);
  }
}

// Each allocation of a command on the caller's thread fails in turn (the
// creation of a writer thread among them): the command ends with a result,
// never an exception, the busy flag is free and the next command runs.
static void CommandAllocations() {
  bool reachedEnd = false;
  for (long at = 1; at < 2000 && !reachedEnd; at++) {
    std::string row = "command allocation " + std::to_string(at);
    arc::MemFsReset();
    arc::FsMakeDir("C:\\out");
    char buf[256];
    gFailMainAt = at;
    int got = arc::RunCommandWith(cmdtest::kHost, cmdtest::kLib, nullptr, "w -hide \"-psecret pw\" arc.zip", buf,
                                  sizeof buf);
    long left = gFailMainAt.exchange(0);
    std::string out = buf;
    if (left > 0) {
      reachedEnd = true;
      Check(got == arc::kOk && out == "wrote arc.zip\r\n", row, "no failure: " + std::to_string(got) + " " + out);
    } else if (got == arc::kOk) {
      // A writer thread that could not be made: fewer writers, same outcome.
      Check(out == "wrote arc.zip\r\n", row, "a success says so: " + out);
    } else {
      Check(out.size() > 2 && out.find("\r\n") == out.size() - 2 && out.find("secret") == std::string::npos, row,
            "a failed allocation: result " + std::to_string(got) + ", output " + out);
    }
    Check(!arc::IsBusy(), row, "still busy");
    got = cmdtest::Command("w next.zip", &out);
    Check(got == arc::kOk, row, "the next command: " + std::to_string(got) + " " + out);
  }
  Check(reachedEnd, "command allocations", "still failing after 2000 allocations");
}


// Names from a Mac: composed as Windows writes them; the plan keeps a name
// whose composed form is another entry's, and leaves the Mac's side files out.
static void MacNames() {
  struct Row {
    const char* row;
    const char* in;
    const char* out;
  } rows[] = {
      {"voiced kana", u8"\u304B\u3099\u304F\u305B\u3044", u8"\u304C\u304F\u305B\u3044"},
      {"semi-voiced katakana", u8"\u30CF\u309A\u30F3", u8"\u30D1\u30F3"},
      {"vu", u8"\u30A6\u3099", u8"\u30F4"},
      {"Latin acute and diaeresis", u8"Cafe\u0301 nai\u0308ve", u8"Caf\u00E9 na\u00EFve"},
      {"Latin Extended-A caron", u8"Dvor\u030Ca\u0301k", u8"Dvo\u0159\u00E1k"},
      {"Hangul from jamo", u8"\u1112\u1161\u11AB", u8"\uD55C"},
      {"already composed", u8"\u304C.txt", u8"\u304C.txt"},
      {"a mark with nothing to join", u8"\u3099x", u8"\u3099x"},
      {"a mark the table has not", u8"q\u0301", u8"q\u0301"},
  };
  for (const Row& r : rows) {
    std::string got = arc::ComposeNames(r.in);
    Check(got == r.out, std::string("compose: ") + r.row, std::string("expected ") + r.out + ", got " + got);
  }
  Check(arc::Cp437ToUtf8("\x9A\x81\xE1") == u8"\u00DC\u00FC\u00DF", "CP437", "U+00DC U+00FC U+00DF expected");

  std::vector<arc::PlanEntry> entries(6);
  entries[0].name = u8"\u304B\u3099.txt";                          // composes to が.txt, which entry 1 has
  entries[1].name = u8"\u304C.txt";
  entries[2].name = u8"\u30D2\u309A.txt";                          // composes to ピ.txt
  entries[3].name = "__MACOSX/._x.txt";
  entries[4].name = "dir/.DS_Store";
  entries[5].name = "__MACOSX";
  entries[5].isDir = true;
  arc::ExtractPlan plan = arc::PlanExtraction(entries, {});
  Check(plan.entries[0].safeName == entries[0].name, "plan: colliding name", "kept its form: " + plan.entries[0].safeName);
  Check(plan.entries[1].safeName == entries[1].name, "plan: composed name", "kept: " + plan.entries[1].safeName);
  Check(plan.entries[2].safeName == u8"\u30D4.txt", "plan: decomposed name", "composed: " + plan.entries[2].safeName);
  Check(plan.macLeftOut == 3 && plan.files == 3, "plan: Mac side files",
        "3 left out and 3 files expected, got " + std::to_string(plan.macLeftOut) + " and " + std::to_string(plan.files));
  plan = arc::PlanExtraction(entries, {}, true);
  Check(plan.macLeftOut == 0 && plan.files == 5 && plan.folders == 1, "plan: -mac", "everything kept");
  Check(arc::MatchesNothing(arc::PlanExtraction(entries, {"none*.bin"}), {"none*.bin"}), "plan: nothing matches",
        "told");
  Check(!arc::MatchesNothing(arc::PlanExtraction(entries, {"*.DS_Store"}), {"*.DS_Store"}),
        "plan: only side files match", "not told as nothing");

  // A folder the extraction made and left empty goes again; one that holds a file stays.
  arc::MemFsReset();
  arc::FsMakeDir("N:\\keep");
  {
    arc::ExtractTarget t;
    std::string error;
    Check(t.Begin("N:\\keep\\made\\deeper", &error), "empty folder: begin", error);
    t.RemoveIfEmpty();
  }
  arc::FileInfo fi;
  Check(!arc::FsStat("N:\\keep\\made", &fi) && arc::FsStat("N:\\keep", &fi), "empty folder: removed",
        "the made folders gone, the one that was there kept");
  {
    arc::ExtractTarget t;
    std::string error, disk, reason;
    Check(t.Begin("N:\\keep\\full", &error), "full folder: begin", error);
    Check(t.WriteWhole(t.DiskPath("a.txt"), "x", 1, false, 0, 0, &reason) == arc::kOk, "full folder: write", reason);
    t.RemoveIfEmpty();
  }
  Check(arc::FsStat("N:\\keep\\full\\a.txt", &fi), "full folder: kept", "the file and its folder stay");
}

int main() {
  gMainThread = std::this_thread::get_id();
  SafeNames();
  LongPaths();
  Escapes();
  LeadBytes();
  ExtractFolders();
  Selection();
  WorkerAllocations();
  WriterFaults();
  CommandExceptions();
  CommandAllocations();
  SplitParts();
  FailureCauses();
  MacNames();
  if (gFailures) {
    printf("%d failure(s)\n", gFailures);
    return 1;
  }
  puts("all passed");
  return 0;
}
