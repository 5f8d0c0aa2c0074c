// The extraction plan that both libraries share, through their own x command
// on the frame's file system kept in memory (fuzz/support/memfs). Built once
// with each library's command table (PLAN_TEST_unlha: an LZH archive;
// PLAN_TEST_sevenzip: a ZIP archive); both archives hold the same entries and
// every row expects the same of both: what is written, what is refused, the
// result, and that the refusals come before the folder is made. Every row
// says what it expected and what came.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/results.h"
#include "memfs_command.h"
#include "support/memfs.h"
#ifdef PLAN_TEST_unlha
#include "lzh.h"
#else
#include <zlib.h>
#endif

namespace {

using memfstest::Expect;
using memfstest::Put;
using memfstest::Ran;
using memfstest::Run;

// Lines that refuse something (the two libraries word it "refused:" and "Refused  ").
std::vector<std::string> Refusals(const Ran& ran) {
  std::vector<std::string> r;
  for (const std::string& l : ran.lines)
    if (l.compare(0, 8, "refused:") == 0 || l.compare(0, 9, "Refused  ") == 0) r.push_back(l);
  return r;
}

// The entries of both archives: names as stored ('/' separators here).
struct Entry {
  const char* name;
  enum Kind { kFile, kFolder, kLink } kind;
  std::string data;  // a file's data, a link's target
  uint64_t declared;  // a file's declared size; 0: the size of its data
};
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {".", Entry::kFolder, "", 0},  // the destination itself, as "lha a x.lzh ." stores it
      {"a.txt", Entry::kFile, "alpha\r\n", 0},
      {"sub/b.txt", Entry::kFile, "beta\r\n", 0},
      {"../evil.txt", Entry::kFile, "outside\r\n", 0},
      {"link", Entry::kLink, "../outside", 0},
  };
  return entries;
}

#ifdef PLAN_TEST_unlha
const char kArchive[] = "N:\\in\\a.lzh";

// Level-2 headers (LzhWriteHeader) with stored data; a link is Unix LHa's
// "-lhd-" entry named "name|target".
std::string MakeArchive(const std::vector<Entry>& entries) {
  std::string out;
  std::vector<uint8_t> header(LZH_MAX_HEADER);
  for (const Entry& e : entries) {
    LzhEntry h;
    memset(&h, 0, sizeof h);
    std::string name = e.name;
    if (e.kind == Entry::kLink) name += "|" + e.data;
    for (char& c : name)
      if (c == '/') c = '\\';
    memcpy(h.name, name.data(), name.size());
    h.nameSize = name.size();
    h.isFolder = e.kind == Entry::kFolder;
    h.attributes = h.isFolder ? arc::kAttrDirectory : arc::kAttrArchive;
    h.hasWindowsTimes = true;
    h.writeTime = h.creationTime = h.accessTime = 132000000000000000ULL;
    const std::string data = e.kind == Entry::kFile ? e.data : std::string();
    const char* tag = e.kind == Entry::kFile ? "-lh0-" : "-lhd-";
    memcpy(h.tag, tag, 5);
    size_t hs = LzhWriteHeader(&h, header.data());
    if (hs == 0) abort();
    LzhPatchHeader(header.data(), hs, (const uint8_t*)tag, data.size(), e.declared ? e.declared : data.size(),
                   LzhCrc16(0, (const uint8_t*)data.data(), data.size()));
    out.append((const char*)header.data(), hs);
    out += data;
  }
  out += '\0';
  return out;
}

std::string Extract(const std::string& out, const std::string& wildcards) {
  return "x -+ -a2 -jf0 -n \"" + std::string(kArchive) + "\" \"" + out + "\\\"" + wildcards;
}
#else
const char kArchive[] = "N:\\in\\a.zip";

void Le(std::string* s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) s->push_back(char((v >> (8 * i)) & 0xFF));
}

// Stored entries made by a Unix zip tool: a folder's name ends in '/', a link
// has the link mode and its target as data.
std::string MakeArchive(const std::vector<Entry>& entries) {
  std::string out, central;
  for (const Entry& e : entries) {
    std::string name = e.name;
    if (e.kind == Entry::kFolder) name += "/";
    const std::string data = e.kind == Entry::kFolder ? std::string() : e.data;
    uint32_t crc = uint32_t(crc32(0, (const Bytef*)data.data(), uInt(data.size())));
    uint32_t size = uint32_t(e.declared ? e.declared : data.size());
    uint32_t mode = e.kind == Entry::kFolder ? 0040755 : e.kind == Entry::kLink ? 0120777 : 0100644;
    uint32_t at = uint32_t(out.size());
    std::string common;
    Le(&common, 10, 2);  // version needed
    Le(&common, 0, 2);   // flags
    Le(&common, 0, 2);   // stored
    Le(&common, 0x21 << 16, 4);  // DOS time
    Le(&common, crc, 4);
    Le(&common, uint32_t(data.size()), 4);
    Le(&common, size, 4);
    Le(&common, uint32_t(name.size()), 2);
    Le(&common, 0, 2);  // no extra field
    Le(&out, 0x04034b50, 4);
    out += common + name + data;
    Le(&central, 0x02014b50, 4);
    Le(&central, (3 << 8) | 30, 2);  // made by Unix
    central += common;
    Le(&central, 0, 2);  // no comment
    Le(&central, 0, 2);  // disk
    Le(&central, 0, 2);  // internal attributes
    Le(&central, mode << 16, 4);
    Le(&central, at, 4);
    central += name;
  }
  uint32_t centralAt = uint32_t(out.size());
  out += central;
  Le(&out, 0x06054b50, 4);
  Le(&out, 0, 4);
  Le(&out, uint32_t(entries.size()), 2);
  Le(&out, uint32_t(entries.size()), 2);
  Le(&out, uint32_t(central.size()), 4);
  Le(&out, centralAt, 4);
  Le(&out, 0, 2);
  return out;
}

std::string Extract(const std::string& out, const std::string& wildcards) {
  return "x -hide -o\"" + out + "\\\" \"" + std::string(kArchive) + "\"" + wildcards;
}
#endif

// The files and folders under root, "name" or "name/" for a folder.
struct Collect {
  std::string root;
  std::vector<std::string> found;
};
bool CollectUnder(const std::string& path, bool isDir, void* data) {
  Collect* c = (Collect*)data;
  if (path.size() > c->root.size() && path.compare(0, c->root.size(), c->root) == 0) {
    std::string rel = path.substr(c->root.size());
    for (char& ch : rel)
      if (ch == '\\') ch = '/';
    c->found.push_back(rel + (isDir ? "/" : ""));
  }
  return true;
}
std::string Tree(const std::string& root) {
  Collect c{root + "\\", {}};
  arc::MemFsForEach(CollectUnder, &c);
  std::string t;
  for (const std::string& s : c.found) t += (t.empty() ? "" : " ") + s;
  return t;
}

struct Row {
  const char* row;
  const char* wildcards;  // as on the command line, after the archive and folder
  bool destinationIsFile;  // the folder named is an existing file
  int result;
  const char* tree;  // what N:\out holds afterwards
  std::vector<const char*> refused;  // what the refusal lines name, in order
};

void RunRow(const Row& r) {
  arc::MemFsReset();
  arc::FsMakeDir("N:\\in");
  Put(kArchive, MakeArchive(Entries()));
  if (r.destinationIsFile) Put("N:\\out", "a file where the folder would go\r\n");
  Ran ran = Run(Extract("N:\\out", r.wildcards));
  std::string row = std::string(r.row) + " (" + Extract("N:\\out", r.wildcards) + ")";
  Expect(ran.result == r.result, row,
         "expected result " + std::to_string(r.result) + ", got " + std::to_string(ran.result) + ran.Text());
  if (!r.destinationIsFile) {
    std::string tree = Tree("N:\\out");
    Expect(tree == r.tree, row, "expected N:\\out to hold \"" + std::string(r.tree) + "\", got \"" + tree + "\"");
  }
  std::string outside = Tree("N:");
  Expect(outside.find("outside") == std::string::npos && outside.find("evil") == std::string::npos, row,
         "nothing outside the folder, got \"" + outside + "\"");
  std::vector<std::string> refusals = Refusals(ran);
  std::string expected, got;
  for (const char* n : r.refused) expected += std::string(expected.empty() ? "" : ", ") + n;
  bool same = refusals.size() == r.refused.size();
  for (size_t i = 0; i < refusals.size(); i++) {
    got += (got.empty() ? "" : ", ") + refusals[i];
    if (same) same = refusals[i].find(r.refused[i]) != std::string::npos;
  }
  Expect(same, row, "expected refusals of [" + expected + "], got [" + got + "]" + ran.Text());
  if (r.destinationIsFile && !r.refused.empty()) {
    // The plan's refusals come first; the folder is made after them.
    int refusal = ran.Find(refusals.empty() ? "-" : refusals[0]);
    int last = int(ran.lines.size()) - 1;
    Expect(refusal >= 0 && refusal < last, row, "expected the refusals before the folder's failure" + ran.Text());
  }
}

}  // namespace

int main() {
  const std::vector<Row> rows = {
      {"every entry: the unsafe name and the link refused, \".\" skipped", "", false, arc::kErrRefused,
       "a.txt sub/ sub/b.txt", {"evil.txt", "link"}},
      {"\"*\" is every entry", " *", false, arc::kErrRefused, "a.txt sub/ sub/b.txt", {"evil.txt", "link"}},
      {"a wildcard that takes one safe file: nothing refused", " a.txt", false, arc::kOk, "a.txt", {}},
      {"a wildcard that takes a folder's files: nothing refused", " sub", false, arc::kOk, "sub/ sub/b.txt", {}},
      {"a wildcard that takes the unsafe name (before it is made safe)", " evil.txt", false, arc::kErrRefused, "",
       {"evil.txt"}},
      {"a wildcard that takes the link", " link", false, arc::kErrRefused, "", {"link"}},
      {"*.txt takes the unsafe name, not the link", " *.txt", false, arc::kErrRefused, "a.txt sub/ sub/b.txt",
       {"evil.txt"}},
      {"a wildcard that takes nothing: result 2, no folder", " none.bin", false, arc::kErrNoInput, "", {}},
      {"the folder is made after the checks: refusals, then its failure", "", true, arc::kErrWrite, "",
       {"evil.txt", "link"}},
  };
  for (const Row& r : rows) RunRow(r);
  printf("%s: %d rows, %d failures\n", arc::kLibrary.name, int(rows.size()), memfstest::Failures());
  return memfstest::Failures() ? 1 : 0;
}
