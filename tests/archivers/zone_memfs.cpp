// The Mark of the Web that the libraries pass on (and keep on an archive they
// update), through the frame's file-system interface kept in memory
// (fuzz/support/memfs): volume N: has named streams as NTFS does, C: has
// none, as under Wine. Built once with
// each library's command table (ZONE_TEST_unlha: LZH, s, j and the LZH
// program; ZONE_TEST_sevenzip: ZIP, 7z and the 7z program). Every row says
// what it expected and what came.
#include <cstdio>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/zone.h"
#include "sfx/sfxextract.h"
#include "sfx/sfxpart.h"
#include "memfs_command.h"
#include "support/fuzzsupport.h"
#include "support/memfs.h"

namespace {

using memfstest::Expect;
using memfstest::Put;
using memfstest::Ran;
using memfstest::Run;

std::string Shown(const std::string* s) {
  if (!s) return "no mark";
  std::string t = "\"";
  for (char c : *s) t += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return t.size() > 200 ? t.substr(0, 200) + "...\"" : t + "\"";
}

bool Get(const std::string& path, std::string* data) {
  std::unique_ptr<arc::InFile> f = arc::FsOpenRead(path);
  if (!f) return false;
  data->assign(size_t(f->Size()), '\0');
  return arc::ReadFull(*f, &(*data)[0], data->size());
}

// Paths with a colon past the drive: files that a stream call made of the
// stream's name, where the volume has no streams.
bool CollectColon(const std::string& path, bool, void* data) {
  if (path.find(':', 2) != std::string::npos) ((std::vector<std::string>*)data)->push_back(path);
  return true;
}
std::vector<std::string> ColonNames() {
  std::vector<std::string> found;
  arc::MemFsForEach(CollectColon, &found);
  return found;
}

// The files that go into the archives: one beside the folder, two in it (one
// read-only, which must get its mark before it becomes read-only), and one
// above the size that the writer threads take, which is written as it is
// decoded.
struct Source {
  const char* name;
  std::string data;
  uint32_t attrib;
};
const std::vector<Source>& Sources() {
  static const std::vector<Source> sources = {
      {"f.txt", "file beside the folder\r\n", 0},
      {"dir\\g.txt", "in the folder\r\n", 0},
      {"dir\\ro.txt", "read-only\r\n", arc::kAttrReadOnly},
      {"big.bin", std::string((9 << 20) + 5, 'z'), 0},
  };
  return sources;
}

void PutSources() {
  arc::FsMakeDir("N:\\src");
  arc::FsMakeDir("N:\\src\\dir");
  for (const Source& s : Sources()) {
    Put(std::string("N:\\src\\") + s.name, s.data);
    if (s.attrib) arc::FsSetAttributes(std::string("N:\\src\\") + s.name, s.attrib);
  }
}

// Every source file is under folder with its data and, when expected is
// given, exactly that stream; without, none.
void ExpectExtracted(const std::string& row, const std::string& folder, const std::string* expected) {
  for (const Source& s : Sources()) {
    std::string path = folder + "\\" + s.name, data, stream;
    Expect(Get(path, &data) && data == s.data, row, path + " is missing or differs");
    bool marked = arc::MemFsGetStream(path, arc::kZoneStreamName, &stream);
    Expect(expected ? marked && stream == *expected : !marked, row,
           path + ": expected " + Shown(expected) + ", got " + Shown(marked ? &stream : nullptr));
  }
}

const std::string kInternet =
    "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://example.com/files.html\r\n"
    "HostUrl=https://example.com/files/archive\r\n";

// A mark on the archive and what the extracted files get.
struct ZoneCase {
  const char* row;
  std::string stream;  // on the archive; "-" for none
  const char* written;  // onto each file; nullptr for none
};
const std::vector<ZoneCase>& ZoneCases() {
  static const std::string longUrl = "https://example.com/" + std::string(3000, 'u');
  static const std::string hugeUrl = "https://example.com/" + std::string(70000, 'h');
  static const std::vector<ZoneCase> cases = {
      {"zone 3, copied whole", kInternet, kInternet.c_str()},
      {"zone 4, LF lines and a byte order mark", "\xEF\xBB\xBF[ZoneTransfer]\nZoneId=4\n",
       "[ZoneTransfer]\r\nZoneId=4\r\n"},
      {"zone 4 with blanks and names in any case", "[zonetransfer]\r\n zoneid = 4 \r\nhosturl=https://a.example/\r\n",
       "[ZoneTransfer]\r\nZoneId=4\r\nHostUrl=https://a.example/\r\n"},
      {"zone 0", "[ZoneTransfer]\r\nZoneId=0\r\n", nullptr},
      {"zone 1", "[ZoneTransfer]\r\nZoneId=1\r\n", nullptr},
      {"zone 2", "[ZoneTransfer]\r\nZoneId=2\r\nHostUrl=https://example.com/\r\n", nullptr},
      {"no stream", "-", nullptr},
      {"empty stream", "", nullptr},
      {"damaged zone number", "[ZoneTransfer]\r\nZoneId=3x\r\n", nullptr},
      {"negative zone number", "[ZoneTransfer]\r\nZoneId=-3\r\n", nullptr},
      {"the first ZoneId counts", "[ZoneTransfer]\r\nZoneId=2\r\nZoneId=3\r\n", nullptr},
      {"ZoneId outside its section", "[Other]\r\nZoneId=3\r\n[ZoneTransfer]\r\nHostUrl=https://example.com/\r\n",
       nullptr},
      {"other lines and unsafe URLs dropped",
       "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://a b/\r\nHostUrl=https://example.com/x\x01\r\n"
       "AppZoneId=4\r\nLastWriterPackageFamilyName=x\r\n[Other]\r\nHostUrl=https://other/\r\n",
       "[ZoneTransfer]\r\nZoneId=3\r\n"},
      {"a URL over the limit dropped", "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=" + longUrl + "\r\nHostUrl=https://h/\r\n",
       "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://h/\r\n"},
      {"huge text: the zone kept, the line cut at 64 KiB dropped",
       "[ZoneTransfer]\r\nZoneId=4\r\nReferrerUrl=https://r/\r\nHostUrl=" + hugeUrl + "\r\n",
       "[ZoneTransfer]\r\nZoneId=4\r\nReferrerUrl=https://r/\r\n"},
      {"huge text: a zone past 64 KiB not read",
       "[ZoneTransfer]\r\n;" + std::string(70000, 'c') + "\r\nZoneId=3\r\n", nullptr},
  };
  return cases;
}

// One format: how to make its archive and extract it.
struct Format {
  const char* name;
  const char* archive;  // file name under N:\in
  std::string make;     // command text; ARCHIVE stands for the archive's path
  std::string extract;  // ARCHIVE and OUT for the folder
  arc::SfxKind programKind;
  std::string makeProgram;  // a self-extracting program PROGRAM of the sources
};

std::string Fill(std::string text, const std::string& archive, const std::string& out) {
  for (size_t at; (at = text.find("ARCHIVE")) != std::string::npos;) text.replace(at, 7, archive);
  for (size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, out);
  return text;
}

#ifdef ZONE_TEST_unlha
const std::vector<Format> kFormats = {
    {"LZH", "a.lzh", "u -+ -a1 -r1 -n \"ARCHIVE\" \"N:\\src\\*\"", "x -+ -a2 -jf0 -n \"ARCHIVE\" \"OUT\\\"",
     arc::SfxKind::kLzh, "u -+ -a1 -r1 -n -gw2 \"ARCHIVE\" \"N:\\src\\*\""},
};
#else
const std::vector<Format> kFormats = {
    {"ZIP", "a.zip", "u -hide -tzip -r0 \"ARCHIVE\" \"N:\\src\\*\"", "x -hide -o\"OUT\\\" \"ARCHIVE\"",
     arc::SfxKind::kSevenZ, ""},
    {"7z", "a.7z", "u -hide -t7z -r0 \"ARCHIVE\" \"N:\\src\\*\"", "x -hide -o\"OUT\\\" \"ARCHIVE\"",
     arc::SfxKind::kSevenZ, "u -hide -sfx -r0 \"ARCHIVE\" \"N:\\src\\*\""},
};
#endif

// A fresh tree with volume N: (named streams, writes failing when told) and
// the archive's bytes at path, with its mark unless stream is "-".
void Fresh(const std::string& path, const std::string& bytes, const std::string& stream, bool failWrites) {
  arc::MemFsReset();
  arc::MemFsSetStreamVolume("N:", failWrites);
  arc::FsMakeDir(path.substr(0, path.find_last_of('\\')));
  Put(path, bytes);
  if (stream != "-" && path[0] == 'N') arc::MemFsPutStream(path, arc::kZoneStreamName, stream);
}

const char kNote[] = "could not be marked";

void TestFormat(const Format& f) {
  // The archive is made once; each row starts from a fresh tree with it.
  arc::MemFsReset();
  PutSources();
  arc::FsMakeDir("N:\\in");
  const std::string archive = std::string("N:\\in\\") + f.archive;
  Ran made = Run(Fill(f.make, archive, ""));
  std::string bytes;
  if (made.result != arc::kOk || !Get(archive, &bytes)) {
    Expect(false, f.name, "cannot make the archive:" + made.Text());
    return;
  }
  auto extract = [&](const std::string& row, const std::string& from, const std::string& stream,
                     const std::string& out, const std::string& switches, bool failWrites) {
    Fresh(from, bytes, stream, failWrites);
    std::string text = Fill(f.extract, from, out);
    text.insert(1, " " + switches);
    Ran ran = Run(text);
    Expect(ran.result == arc::kOk, row, "result " + std::to_string(ran.result) + ran.Text());
    return ran;
  };

  // Zones 3 and 4 are copied whole to every file; the rest, and every damaged
  // or huge text, give no mark or only the sound lines rebuilt.
  for (const ZoneCase& c : ZoneCases()) {
    std::string row = std::string(f.name) + ", " + c.row;
    Ran ran = extract(row, archive, c.stream, "N:\\out", "", false);
    std::string written = c.written ? c.written : "";
    ExpectExtracted(row, "N:\\out", c.written ? &written : nullptr);
    Expect(ran.Count(kNote) == 0, row, "a note that the files could not be marked:" + ran.Text());
  }

  // A failed stream write still extracts every file and says so once.
  {
    std::string row = std::string(f.name) + ", stream writes fail";
    Ran ran = extract(row, archive, kInternet, "N:\\out", "", true);
    ExpectExtracted(row, "N:\\out", nullptr);
    Expect(ran.Count(kNote) == 1, row, "expected one note that the files could not be marked:" + ran.Text());
    Expect(ran.lines.size() >= 2 && ran.lines.back().find(kNote) == std::string::npos, row,
           "the summary is not the last line:" + ran.Text());
  }

  // -nozone leaves the files unmarked.
  {
    std::string row = std::string(f.name) + ", -nozone";
    extract(row, archive, kInternet, "N:\\out", std::string("-") + arc::kNoZoneSwitch, false);
    ExpectExtracted(row, "N:\\out", nullptr);
  }

  // An update in place keeps the archive's mark (the new archive replaces the
  // old one under its name), and gives an unmarked one none.
  for (const std::string& stream : {kInternet, std::string("-")}) {
    std::string row = std::string(f.name) + ", update of an archive " + (stream == "-" ? "without" : "with") + " a mark";
    Fresh(archive, bytes, stream, false);
    PutSources();
    Put("N:\\src\\added.txt", "added later\r\n");
    Ran ran = Run(Fill(f.make, archive, ""));
    std::string now, grown;
    bool marked = arc::MemFsGetStream(archive, arc::kZoneStreamName, &now);
    Expect(ran.result == arc::kOk && Get(archive, &grown) && grown != bytes, row,
           "the archive was not updated:" + ran.Text());
    Expect(stream == "-" ? !marked : marked && now == stream, row,
           "expected " + Shown(stream == "-" ? nullptr : &stream) + ", got " + Shown(marked ? &now : nullptr));
  }

  // Where a volume has no named streams nothing is asked of one: no mark and
  // no file named like "a.zip:Zone.Identifier" comes into being, whether the
  // folder is there or the archive is (a file of that very name beside it, as
  // Wine would have, is not read).
  {
    std::string row = std::string(f.name) + ", folder without named streams";
    extract(row, archive, kInternet, "C:\\out", "", false);
    ExpectExtracted(row, "C:\\out", nullptr);
    Expect(ColonNames().empty(), row, "a name with a colon was created: " + (ColonNames().empty() ? "" : ColonNames()[0]));
  }
  {
    std::string row = std::string(f.name) + ", archive without named streams";
    const std::string onC = std::string("C:\\in\\") + f.archive;
    arc::MemFsReset();
    arc::MemFsSetStreamVolume("N:", false);  // the folder has streams, the archive's volume none
    arc::FsMakeDir("C:\\in");
    Put(onC + ":" + arc::kZoneStreamName, kInternet);
    Put(onC, bytes);
    Ran ran = Run(Fill(f.extract, onC, "N:\\out"));
    Expect(ran.result == arc::kOk, row, "result " + std::to_string(ran.result) + ran.Text());
    ExpectExtracted(row, "N:\\out", nullptr);
    std::vector<std::string> colon = ColonNames();
    Expect(colon.size() == 1 && colon[0] == onC + ":" + arc::kZoneStreamName, row,
           "a new name with a colon: " + (colon.empty() ? std::string("(the sibling is gone)") : colon.back()));
  }
}

// The self-extracting program marks what it writes with its own mark.
void TestProgram(const Format& f) {
  if (f.makeProgram.empty()) return;
  arc::MemFsReset();
  PutSources();
  arc::FsMakeDir("N:\\in");
  const std::string program = "N:\\in\\p.exe";
  Ran made = Run(Fill(f.makeProgram, program, ""));
  std::string bytes;
  if (made.result != arc::kOk || !Get(program, &bytes)) {
    Expect(false, std::string(f.name) + " program", "cannot make the program:" + made.Text());
    return;
  }
  struct {
    const char* row;
    const std::string* stream;
    bool failWrites;
    bool marked, unmarked;
  } const cases[] = {
      {"zone 3", &kInternet, false, true, false},
      {"zone 2", nullptr, false, false, false},
      {"stream writes fail", &kInternet, true, false, true},
  };
  static const std::string kTrusted = "[ZoneTransfer]\r\nZoneId=2\r\n";
  for (const auto& c : cases) {
    std::string row = std::string(f.name) + " program, " + c.row;
    Fresh(program, bytes, c.stream ? *c.stream : kTrusted, c.failWrites);
    std::unique_ptr<arc::InFile> file = arc::FsOpenRead(program);
    uint64_t offset = 0;
    arc::SfxKind kind;
    if (!arc::SfxFindPart(*file, &offset, &kind) || kind != f.programKind) {
      Expect(false, row, "no archive part found");
      continue;
    }
    uint64_t size = file->Size();
    arc::SubInFile part(std::move(file), offset, size - offset);
    fuzz::QuietJob q;
    bool unmarked = false;
    int r = arc::SfxExtract(part, kind, "N:\\out", q.job, program, &unmarked);
    Expect(r == arc::kOk, row, "result " + std::to_string(r));
    ExpectExtracted(row, "N:\\out", c.marked ? &kInternet : nullptr);
    Expect(unmarked == c.unmarked, row, std::string("expected unmarked ") + (c.unmarked ? "true" : "false"));
  }
}

#ifdef ZONE_TEST_unlha
// s puts the archive's mark on the program, j the program's on the archive.
void TestProgramCommands() {
  arc::MemFsReset();
  PutSources();
  arc::FsMakeDir("N:\\in");
  arc::FsMakeDir("N:\\out");
  Ran made = Run("u -+ -a1 -r1 -n \"N:\\in\\a.lzh\" \"N:\\src\\*\"");
  Ran program = Run("s -gw1 -a1 \"N:\\in\\a.lzh\" \"N:\\out\\\" -gr\"p.exe\"");
  std::string archiveBytes, programBytes;
  if (made.result != arc::kOk || program.result != arc::kOk || !Get("N:\\in\\a.lzh", &archiveBytes) ||
      !Get("N:\\out\\p.exe", &programBytes)) {
    Expect(false, "s and j", "cannot make the archive or the program:" + made.Text() + program.Text());
    return;
  }
  static const std::string kTrusted = "[ZoneTransfer]\r\nZoneId=2\r\n";
  static const std::string kRestricted = "[ZoneTransfer]\r\nZoneId=4\r\nHostUrl=https://example.com/a\r\n";
  struct {
    const char* row;
    const std::string* stream;  // on the command's input
    const char* switches;
    bool failWrites;
    const std::string* expected;  // on its output
  } const cases[] = {
      {"zone 3", &kInternet, "", false, &kInternet},
      {"zone 4", &kRestricted, "", false, &kRestricted},
      {"zone 2", &kTrusted, "", false, nullptr},
      {"-nozone", &kInternet, " -nozone", false, nullptr},
      {"stream writes fail", &kInternet, "", true, nullptr},
  };
  struct {
    const char* name;
    const char* input;
    const std::string* bytes;
    const char* command;
    const char* output;
  } const commands[] = {
      {"s", "N:\\in\\a.lzh", &archiveBytes, " -gw1 -a1 \"N:\\in\\a.lzh\" \"N:\\out\\\" -gr\"p.exe\"", "N:\\out\\p.exe"},
      {"j", "N:\\in\\p.exe", &programBytes, " \"N:\\out\\b.lzh\" \"N:\\in\\p.exe\"", "N:\\out\\b.lzh"},
  };
  for (const auto& cmd : commands) {
    for (const auto& c : cases) {
      std::string row = std::string(cmd.name) + ", " + c.row;
      Fresh(cmd.input, *cmd.bytes, *c.stream, c.failWrites);
      arc::FsMakeDir("N:\\out");
      Ran ran = Run(std::string(cmd.name) + c.switches + cmd.command);
      std::string stream, data;
      bool marked = arc::MemFsGetStream(cmd.output, arc::kZoneStreamName, &stream);
      Expect(ran.result == arc::kOk && Get(cmd.output, &data), row, "result " + std::to_string(ran.result) + ran.Text());
      Expect(c.expected ? marked && stream == *c.expected : !marked, row,
             std::string(cmd.output) + ": expected " + Shown(c.expected) + ", got " + Shown(marked ? &stream : nullptr));
      Expect(ran.Count(kNote) == (c.failWrites ? 1u : 0u), row, "notes that it could not be marked:" + ran.Text());
    }
  }
}
#endif

}  // namespace

int main() {
  for (const Format& f : kFormats) {
    TestFormat(f);
    TestProgram(f);
  }
#ifdef ZONE_TEST_unlha
  TestProgramCommands();
#endif
  if (memfstest::Failures()) {
    printf("%d failure(s)\n", memfstest::Failures());
    return 1;
  }
  printf("all passed\n");
  return 0;
}
