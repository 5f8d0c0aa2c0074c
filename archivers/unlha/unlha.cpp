// UNLHA32.DLL: the command table and the commands u (create or update), x
// (extract) and t (test) for LZH archives, on the archiver frame.
//
//   u -+ -a1 [-r1] [-jm3] "archive" "entry" ...       entries as paths or folder\wildcard
//   u -+ -d1 [-jm3] "archive" "base\" "name" ...       pairs: names stored relative to base
//   x -+ -a2 -jf0 "archive" "folder\" wildcard ...
//   t -n -gm "archive"
//   u ... -gw2 "a.exe" ..., s ..., j ...               self-extracting programs (archivers/sfx)
//
// Archive names are CP932 byte strings (the ANSI code page); the frame hands
// every path over in UTF-8, so names are converted at the edge of the format.
// A name CP932 cannot hold is stored with '_' for each character it lacks,
// and whole in the UTF-16 name headers (0x44, 0x45) that Windows LZH tools
// read; x and t prefer those headers where an archive has them.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/entryname.h"
#include "common/extractplan.h"
#include "common/frame.h"
#include "common/fsys.h"
#include "common/select.h"
#include "common/text.h"
#include "common/readpool.h"
#include "common/writepool.h"
#include "common/zone.h"
#include "lzh.h"
#include "lzhinfo.h"
#include "lzhname.h"
#include "lzhold.h"
#include "sfx/sfxwrite.h"
#include "unlha/unlhatime.h"

namespace {

// One entry of an existing archive, as found by ReadArchive.
struct StoredEntry {
  LzhEntryInfo header;    // without the name buffer of LzhEntry: the list stays small
  bool nameTooLong;       // the header is sound but its name is past LZH_MAX_NAME
  uint64_t headerPos;
  size_t headerSize;
  uint64_t dataPos;
  std::string name;       // UTF-8, '\' separators
};

enum { FIRST_READ = 4096, COPY_CHUNK = 1 << 16, ARCHIVE_WINDOW = 1 << 18 };

// Reads an archive through a buffer that survives seeks inside it, so that an
// archive of many small entries costs one large read per buffer rather than
// one per header and one per entry's data.
class ArchiveIn : public arc::InStream {
 public:
  explicit ArchiveIn(arc::InStream& base) : base_(base), buf_(ARCHIVE_WINDOW) {}
  bool Read(void* out, size_t size, size_t* got) override {
    *got = 0;
    if (pos_ < start_ || pos_ >= start_ + have_) {
      if (!Fill()) return false;
      if (have_ == 0) return true;
    }
    size_t off = (size_t)(pos_ - start_);
    size_t n = have_ - off < size ? have_ - off : size;
    memcpy(out, buf_.data() + off, n);
    pos_ += n;
    *got = n;
    return true;
  }
  bool Seek(uint64_t pos) override {
    if (pos > base_.Size()) return false;
    pos_ = pos;
    return true;
  }
  uint64_t Tell() override { return pos_; }
  uint64_t Size() override { return base_.Size(); }

 private:
  bool Fill() {
    start_ = pos_;
    have_ = 0;
    if (!base_.Seek(pos_)) return false;
    while (have_ < buf_.size()) {
      size_t got = 0;
      if (!base_.Read(buf_.data() + have_, buf_.size() - have_, &got)) return false;
      if (got == 0) break;
      have_ += got;
    }
    return true;
  }
  arc::InStream& base_;
  std::vector<uint8_t> buf_;
  uint64_t start_ = 0, pos_ = 0;
  size_t have_ = 0;
};

std::string Offset(uint64_t pos) { return arc::SizeText(pos); }

// Where an archive cut short (a download that stopped) ends: the entry whose
// data the cut falls in, or the offset of the header it falls in.
struct CutPoint {
  bool cut = false;
  bool nameKnown = false;
  std::string name;  // UTF-8
  uint64_t offset = 0;
};

// Reads the list of entries of an LZH archive. A file that does not start with
// an LZH header is kErrNotArchive; a header that is damaged or whose sizes point
// past the end of the file is kErrDamaged, with a line that says where. With
// cut, a file that ends inside a header or an entry's data gives the entries
// before it, and *cut says where it ends.
int ReadArchive(arc::InStream& in, const std::string& archiveName, std::vector<StoredEntry>* list,
                arc::Output& out, CutPoint* cut = nullptr)
{
  uint64_t fileSize = in.Size();
  uint64_t pos = 0;
  std::vector<uint8_t> buf(LZH_MAX_HEADER);
  std::unique_ptr<LzhEntry> parsed(new LzhEntry);  // one header at a time
  for (;;) {
    if (pos >= fileSize) break;  // an archive may end without its end byte
    size_t want = fileSize - pos < (uint64_t)FIRST_READ ? (size_t)(fileSize - pos) : (size_t)FIRST_READ;
    if (!arc::ReadAt(in, pos, buf.data(), want)) {
      out.Line(arc::Msg<arc::kMsgCannotRead>(archiveName));
      return arc::kErrOpen;
    }
    StoredEntry se;
    size_t hs = 0;
    int r = LzhReadHeader(buf.data(), want, parsed.get(), &hs);
    if (r == LZH_HEADER_TRUNCATED && want < fileSize - pos) {
      want = fileSize - pos < (uint64_t)LZH_MAX_HEADER ? (size_t)(fileSize - pos) : (size_t)LZH_MAX_HEADER;
      if (!arc::ReadAt(in, pos, buf.data(), want)) {
        out.Line(arc::Msg<arc::kMsgCannotRead>(archiveName));
        return arc::kErrOpen;
      }
      r = LzhReadHeader(buf.data(), want, parsed.get(), &hs);
    }
    if (r == LZH_HEADER_END) break;
    if (pos == 0 && r != LZH_HEADER_OK && r != LZH_HEADER_NAME_TOO_LONG &&
        !LzhLooksLikeHeader(buf.data(), want)) {
      out.Line(arc::Msg<arc::kMsgNotLzhArchive>(archiveName));
      return arc::kErrNotArchive;
    }
    switch (r) {
    case LZH_HEADER_OK: case LZH_HEADER_NAME_TOO_LONG: break;
    case LZH_HEADER_TRUNCATED:
      if (cut) {
        cut->cut = true;
        cut->offset = pos;
        return arc::kOk;
      }
      out.Line(arc::Msg<arc::kMsgLzhHeaderPastEnd>(Offset(pos)));
      return arc::kErrDamaged;
    case LZH_HEADER_BAD_CRC:
      out.Line(arc::Msg<arc::kMsgLzhHeaderChecksum>(Offset(pos)));
      return arc::kErrDamaged;
    default:
      out.Line(arc::Msg<arc::kMsgBadHeaderAt>(Offset(pos)));
      return arc::kErrDamaged;
    }
    LzhTakeInfo(*parsed, &se.header);
    se.nameTooLong = r == LZH_HEADER_NAME_TOO_LONG;
    se.headerPos = pos;
    se.headerSize = hs;
    se.dataPos = pos + hs;
    if (se.header.packedSize > fileSize - se.dataPos || se.dataPos > fileSize) {
      if (cut) {
        cut->cut = true;
        cut->offset = pos;
        cut->nameKnown = r == LZH_HEADER_OK;
        if (cut->nameKnown) cut->name = arc::AnsiToUtf8(se.header.name);
        return arc::kOk;
      }
      out.Line(arc::Msg<arc::kMsgLzhSizesPastEnd>(Offset(pos)));
      return arc::kErrDamaged;
    }
    if (!se.nameTooLong) se.name = LzhNameUtf8(se.header, arc::AnsiToUtf8);
    pos = se.dataPos + se.header.packedSize;
    list->push_back(std::move(se));
  }
  if (list->empty()) {
    out.Line(arc::Msg<arc::kMsgNotLzhArchive>(archiveName));
    return arc::kErrNotArchive;
  }
  return arc::kOk;
}

// The line that tells where an archive is cut.
std::string CutLine(const CutPoint& cut)
{
  return cut.nameKnown ? arc::Msg<arc::kMsgWhatWhy>(cut.name, arc::Msg<arc::kMsgTruncatedArchive>())
                       : arc::Msg<arc::kMsgCutAtOffset>(Offset(cut.offset));
}

// Modification time of an entry as FILETIME.
uint64_t EntryTime(const LzhEntryInfo& e)
{
  if (e.hasWindowsTimes && e.writeTime) return e.writeTime;
  if (e.hasUnixTime) return (uint64_t)(e.unixTime * 10000000LL) + 116444736000000000ULL;
  return DosTimeToFileTime(e.dosTime);
}

// ---- Reading and writing through the codec callbacks.

struct SourceContext {
  arc::InStream* in;
  arc::Job* job;
  uint64_t left;      // bytes the entry still has (decoding), or unlimited
  uint64_t counted;   // bytes passed to job.Advance
  bool failed;
  bool progress;      // count read bytes as progress (compression)
};

size_t ReadSource(void* c, uint8_t* buf, size_t size)
{
  SourceContext* s = (SourceContext*)c;
  if (s->failed || s->job->cancelled) return 0;
  if (size > s->left) size = (size_t)s->left;
  if (size == 0) return 0;
  size_t got = 0;
  if (!s->in->Read(buf, size, &got)) {
    s->failed = true;
    return 0;
  }
  s->left -= got;
  if (s->progress) {
    s->counted += got;
    if (!s->job->Advance(got)) return 0;
  }
  return got;
}

struct SinkContext {
  arc::OutStream* out;  // null for a test
  arc::Job* job;
  uint16_t crc;
  uint64_t written;
  bool failed;
  bool progress;
  bool limited = false;  // decoding: no more than limit bytes are taken
  uint64_t limit = 0;
  bool tooLong = false;
  // MacLHA's entries (WatchMacBinary): the MacBinary header is gathered first;
  // when it is one, only the data fork after it goes out. The CRC and the
  // count cover every byte.
  const LzhEntryInfo* mac = nullptr;
  uint8_t head[LZH_MACBINARY_HEADER] = {};
  uint64_t keepFrom = 0, keepTo = UINT64_MAX;
};

void WatchMacBinary(SinkContext* s, const LzhEntryInfo& e)
{
  if (e.osId == 'm' && e.level >= 1 && !e.isFolder && e.originalSize >= LZH_MACBINARY_HEADER) s->mac = &e;
}

// Writes the part of data (at offset `at` of the entry) that is kept.
bool PassOn(SinkContext* s, uint64_t at, const uint8_t* data, size_t size)
{
  uint64_t from = at > s->keepFrom ? at : s->keepFrom;
  uint64_t to = at + size < s->keepTo ? at + size : s->keepTo;
  return !s->out || from >= to || s->out->Write(data + (from - at), (size_t)(to - from));
}

bool WriteSink(void* c, const uint8_t* data, size_t size)
{
  SinkContext* s = (SinkContext*)c;
  if (s->limited && size > s->limit - s->written) {
    s->tooLong = true;
    return false;
  }
  uint64_t at = s->written;
  size_t held = 0;
  if (s->mac && at < LZH_MACBINARY_HEADER) {
    held = size < LZH_MACBINARY_HEADER - at ? size : (size_t)(LZH_MACBINARY_HEADER - at);
    memcpy(s->head + at, data, held);
    if (at + held == LZH_MACBINARY_HEADER) {
      uint64_t fork = 0;
      if (LzhMacBinaryDataFork(s->mac, s->head, &fork)) {
        s->keepFrom = LZH_MACBINARY_HEADER;
        s->keepTo = LZH_MACBINARY_HEADER + fork;
      } else if (!PassOn(s, 0, s->head, LZH_MACBINARY_HEADER)) {
        s->failed = true;
        return false;
      }
      s->mac = nullptr;
    }
  }
  if (!s->mac && !PassOn(s, at + held, data + held, size - held)) {
    s->failed = true;
    return false;
  }
  s->crc = LzhCrc16(s->crc, data, size);
  s->written += size;
  if (s->progress && !s->job->Advance(size)) return false;
  return true;
}

// The decoder's memory for a whole command (null when short of memory: each
// entry then gets its own).
struct FreeDecoderMemory {
  void operator()(LzhDecoderMemory* m) const { LzhFreeDecoderMemory(m); }
};
typedef std::unique_ptr<LzhDecoderMemory, FreeDecoderMemory> DecoderMemory;

// Decodes or copies the data of one entry into sink. Returns a result value;
// *why receives a short reason for a failure.
int ExpandEntry(arc::InStream& in, const StoredEntry& se, arc::Job& job, SinkContext* sink, std::string* why,
                LzhDecoderMemory* memory)
{
  const LzhEntryInfo& e = se.header;
  if (e.method == LZH_METHOD_LHD) return arc::kOk;  // a folder has no data
  if (!in.Seek(se.dataPos)) {
    *why = arc::Msg<arc::kMsgReasonCannotReadArchive>();
    return arc::kErrOpen;
  }
  SourceContext src{&in, &job, e.packedSize, 0, false, false};
  // An entry stops at its declared size, whatever its data would give.
  sink->limited = true;
  sink->limit = e.originalSize;
  if (e.method == LZH_METHOD_LH0 || e.method == LZH_METHOD_LZ4) {
    std::vector<uint8_t> buf(COPY_CHUNK);
    for (;;) {
      size_t got = ReadSource(&src, buf.data(), buf.size());
      if (got == 0) break;
      if (!WriteSink(sink, buf.data(), got)) break;
    }
    if (sink->written != e.originalSize && !sink->failed && !sink->tooLong && !job.cancelled) {
      *why = arc::Msg<arc::kMsgReasonDataEndsEarly>();
      return src.failed ? arc::kErrOpen : arc::kErrDamaged;
    }
  } else {
    int r = LzhDictionaryBits(e.method) != 0
                ? LzhDecodeIn(memory, e.method, e.packedSize, e.originalSize, ReadSource, &src, WriteSink, sink)
                : LzhDecodeOld(e.tag, e.packedSize, e.originalSize, ReadSource, &src, WriteSink, sink);
    if (r == LZH_CODEC_NO_MEMORY) {
      *why = arc::Msg<arc::kMsgOutOfMemory>();
      return arc::kErrMemory;
    }
    if (src.failed) {
      *why = arc::Msg<arc::kMsgReasonCannotReadArchive>();
      return arc::kErrOpen;
    }
    if (r == LZH_CODEC_BAD_DATA) {
      *why = arc::Msg<arc::kMsgReasonCompressedDamaged>();
      return arc::kErrDamaged;
    }
    if (r == LZH_CODEC_TRUNCATED) {
      *why = arc::Msg<arc::kMsgReasonCompressedEndsEarly>();
      return arc::kErrDamaged;
    }
  }
  if (job.cancelled) {
    *why = arc::Msg<arc::kMsgCancelled>();
    return arc::kErrCancelled;
  }
  if (sink->tooLong) {
    *why = arc::Msg<arc::kMsgReasonLongerThanDeclared>();
    return arc::kErrDamaged;
  }
  if (sink->failed) {
    *why = arc::Msg<arc::kMsgReasonCannotWriteFile>();
    return arc::kErrWrite;
  }
  if (sink->crc != e.crc) {
    *why = arc::Msg<arc::kMsgCrcError>();
    return arc::kErrDamaged;
  }
  return arc::kOk;
}

// Keeps the most serious result: damage and refusals outrank the rest.
void Note(int* result, int r)
{
  if (r == arc::kOk) return;
  if (*result == arc::kOk || r == arc::kErrCancelled) *result = r;
}

bool IsDecodable(const LzhEntryInfo& e)
{
  return e.method == LZH_METHOD_LH0 || e.method == LZH_METHOD_LZ4 || e.method == LZH_METHOD_LHD ||
         LzhDictionaryBits(e.method) != 0 || LzhOldMethodKnown(e.tag);
}

// The target of a link entry, as stored (UTF-8).
std::string LinkTarget(const LzhEntryInfo& e)
{
  return arc::AnsiToUtf8(e.linkTarget);
}

std::string TagText(const LzhEntryInfo& e) { return std::string((const char*)e.tag, 5); }

bool SelfExtractingRequested(arc::Job& job)
{
  for (const std::string& s : job.cmd.switches)
    if (s.size() >= 2 && (s[0] == 'g' || s[0] == 'G') && (s[1] == 'w' || s[1] == 'W')) return true;
  return false;
}

// ---- t: test every entry's data against its CRC.

int CmdTest(arc::Job& job)
{
  if (job.cmd.args.empty()) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgNoArchiveNamed>());
  const std::string& archive = job.cmd.args[0];
  std::unique_ptr<arc::InFile> file = arc::SfxOpenRead(archive, &job);
  if (!file && job.cancelled) return job.Fail(arc::kErrCancelled, arc::Msg<arc::kMsgCancelled>());
  if (!file) return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgCannotOpen>(archive));
  ArchiveIn in(*file);
  std::vector<StoredEntry> list;
  CutPoint cut;
  int r = ReadArchive(in, archive, &list, job.out, &cut);
  if (r != arc::kOk) return r;
  int result = arc::kOk;
  size_t failed = 0;
  DecoderMemory decoderMemory(LzhNewDecoderMemory());
  for (const StoredEntry& se : list) {
    job.total += se.header.originalSize;
    if (!se.header.isFolder) job.files++;
  }
  for (const StoredEntry& se : list) {
    const std::string shown = se.nameTooLong ? arc::Msg<arc::kMsgLongNameShown>() : se.name;
    if (!se.header.isFolder) job.Item(shown);
    if (se.header.isLink) {  // no data to test
      job.out.Line(arc::Msg<arc::kMsgLzhLinkListed>(shown, LinkTarget(se.header), TagText(se.header)));
      continue;
    }
    if (!IsDecodable(se.header)) {
      job.out.Line(arc::Msg<arc::kMsgMethodNotSupported>(shown, TagText(se.header)));
      Note(&result, arc::kErrUnsupported);
      failed++;
      continue;
    }
    SinkContext sink{nullptr, &job, 0, 0, false, true};
    std::string why;
    int er = ExpandEntry(in, se, job, &sink, &why, decoderMemory.get());
    if (er == arc::kErrCancelled) return job.Fail(er, arc::Msg<arc::kMsgCancelled>());
    if (er != arc::kOk) {
      job.out.Line(arc::Msg<arc::kMsgWhatWhy>(shown, why));
      Note(&result, er);
      failed++;
    } else {
      job.out.Line(arc::Msg<arc::kMsgLzhTested>(shown, arc::SizeText(se.header.originalSize), TagText(se.header)));
    }
  }
  if (cut.cut) {
    job.out.Line(CutLine(cut));
    Note(&result, arc::kErrDamaged);
    failed++;
  }
  job.out.Line(failed ? arc::Msg<arc::kMsgLzhTestErrors>(arc::SizeText(list.size()), arc::SizeText(failed))
               : result == arc::kOk ? arc::Msg<arc::kMsgLzhTestSummary>(arc::SizeText(list.size()))
                                    : arc::Msg<arc::kMsgErrorsFound>());
  return result;
}

// ---- x: extract with paths under the frame's safe-extraction rules.

int CmdExtract(arc::Job& job)
{
  if (job.cmd.args.size() < 2) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgLzhExtractUsage>());
  const std::string& archive = job.cmd.args[0];
  const std::string& folder = job.cmd.args[1];
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
    return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgNoDestFolderSlash>(folder));
  std::vector<std::string> wildcards(job.cmd.args.begin() + 2, job.cmd.args.end());
  bool restoreAttributes = arc::HasSwitch(job.cmd, "a1") || arc::HasSwitch(job.cmd, "a2");

  std::unique_ptr<arc::InFile> file = arc::SfxOpenRead(archive, &job);
  if (!file && job.cancelled) return job.Fail(arc::kErrCancelled, arc::Msg<arc::kMsgCancelled>());
  if (!file) return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgCannotOpen>(archive));
  ArchiveIn in(*file);
  std::vector<StoredEntry> list;
  CutPoint cut;
  int r = ReadArchive(in, archive, &list, job.out, &cut);
  if (r != arc::kOk) return r;
  // Which entries are written, which refused (only those the wildcards ask for).
  std::vector<arc::PlanEntry> entries(list.size());
  for (size_t i = 0; i < list.size(); i++) {
    const StoredEntry& se = list[i];
    entries[i].name = se.name;
    entries[i].nameKnown = !se.nameTooLong;
    entries[i].isDir = se.header.isFolder;
    entries[i].isLink = se.header.isLink;
    if (se.header.isLink) entries[i].linkTarget = LinkTarget(se.header);
    entries[i].size = se.header.originalSize;
  }
  const arc::ExtractPlan plan = arc::PlanExtraction(entries, wildcards, arc::HasSwitch(job.cmd, arc::kKeepMacSwitch));
  if (arc::MatchesNothing(plan, wildcards) && !cut.cut)
    return job.Fail(arc::kErrNoInput, arc::Msg<arc::kMsgNoEntryMatches>(archive));
  int result = plan.refused ? arc::kErrRefused : arc::kOk;
  size_t failed = 0;  // damaged, unsupported or not written (refusals have their own lines)
  if (plan.macLeftOut) job.out.Line(arc::Msg<arc::kMsgMacLeftOut>(arc::SizeText(plan.macLeftOut)));
  for (size_t i = 0; i < list.size(); i++) {
    const arc::PlannedEntry& p = plan.entries[i];
    if (p.step != arc::PlanStep::kRefuse) continue;
    job.out.Line(list[i].nameTooLong ? arc::Msg<arc::kMsgRefusedLongNameAt>(Offset(list[i].headerPos))
                                     : arc::Msg<arc::kMsgRefused>(list[i].name, p.reason));
  }
  job.total += plan.need;
  for (const arc::PlannedEntry& p : plan.entries) job.files += p.step == arc::PlanStep::kFile;
  // A downloaded archive's Mark of the Web goes onto every file (-nozone: not).
  arc::ExtractTarget target;
  arc::ZoneMarker zone;
  std::string error;
  if (!arc::BeginExtraction(archive, folder, !arc::HasSwitch(job.cmd, arc::kNoZoneSwitch), plan.need, &target, &zone,
                            &error))
    return job.Fail(arc::kErrWrite, error);

  // Small files are decoded into memory and written by the pool's threads
  // while the next ones decode; outcomes are printed in archive order.
  arc::WritePool pool(target, arc::FsWorkerThreads());
  DecoderMemory decoderMemory(LzhNewDecoderMemory());
  size_t extracted = 0;
  auto report = [&](bool wait) {
    std::unique_ptr<arc::PendingFile> f;
    while (pool.Next(&f, wait)) {
      const std::string& name = plan.entries[f->index].safeName;
      const LzhEntryInfo& e = list[f->index].header;
      if (f->result == arc::kErrCancelled) continue;
      if (f->isDir) {  // a folder entry: only a refusal is shown
        if (f->result != arc::kOk) {
          job.out.Line(arc::Msg<arc::kMsgRefused>(name, f->reason));
          Note(&result, f->result);
        }
        continue;
      }
      if (f->result == arc::kOk) {
        job.out.Line(arc::Msg<arc::kMsgLzhExtracted>(name, arc::SizeText(e.originalSize), TagText(e)));
        extracted++;
        continue;
      }
      if (f->result != arc::kErrRefused) failed++;
      if (!f->write) job.out.Line(f->reason);  // the whole line, made below
      else if (f->result == arc::kErrRefused) job.out.Line(arc::Msg<arc::kMsgRefused>(name, f->reason));
      else job.out.Line(arc::Msg<arc::kMsgWhatWhy>(name, f->reason));
      Note(&result, f->result);
    }
  };
  // An entry whose outcome is known here; line is what the output says of it.
  auto known = [&](size_t i, int r, const std::string& line) {
    std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
    f->index = i;
    f->result = r;
    f->reason = line;
    pool.Submit(std::move(f));
    report(false);
  };
  const uint32_t kept = restoreAttributes ? arc::kAttrReadOnly | arc::kAttrHidden | arc::kAttrSystem | arc::kAttrArchive : 0;
  for (size_t i = 0; i < list.size(); i++) {
    const arc::PlannedEntry& p = plan.entries[i];
    if (p.step != arc::PlanStep::kFile && p.step != arc::PlanStep::kFolder) continue;
    const StoredEntry& se = list[i];
    const LzhEntryInfo& e = se.header;
    const std::string& name = p.safeName;
    if (p.step == arc::PlanStep::kFile) job.Item(name);
    std::string disk, reason;
    if (!IsDecodable(e)) {
      known(i, arc::kErrUnsupported, arc::Msg<arc::kMsgMethodNotSupported>(name, TagText(e)));
      continue;
    }
    // A file still waiting for a writer at this name, or where a folder of
    // this entry goes, is written first: the outcome is that of writing in order.
    if (pool.Conflicts(target.DiskPath(name), e.isFolder)) pool.Flush();
    if (e.isFolder) {
      std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
      f->index = i;
      f->write = true;
      f->isDir = true;
      f->safeName = name;
      pool.Submit(std::move(f));
      report(false);
      continue;
    }
    std::string why;
    if (e.originalSize <= arc::WritePool::kMaxFileSize) {
      arc::MemOutStream memory(arc::WritePool::kMaxFileSize);
      memory.data.reserve(size_t(e.originalSize));
      SinkContext sink{&memory, &job, 0, 0, false, true};
      WatchMacBinary(&sink, e);
      int er = ExpandEntry(in, se, job, &sink, &why, decoderMemory.get());
      if (er == arc::kErrCancelled) {
        pool.Cancel();
        report(true);
        target.RemoveIfEmpty();
        return job.Fail(er, arc::Msg<arc::kMsgCancelled>());
      }
      if (er != arc::kOk) {
        known(i, er, arc::Msg<arc::kMsgWhatWhy>(name, why));
        continue;
      }
      std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
      f->index = i;
      f->write = true;
      f->safeName = name;  // its folders are checked or made by the writer
      f->data = std::move(memory.data);
      f->hasTime = true;
      f->mtime = EntryTime(e);
      f->attrib = e.attributes & kept;
      pool.Submit(std::move(f));
      report(false);
      continue;
    }
    // A large file is written as it is decoded: its folders first (no links
    // on the way), then the file itself, in place when its name is new, else
    // checked and replaced by way of a temporary file (ExtractTarget).
    if (!target.PrepareFile(name, &disk, &reason)) {
      known(i, arc::kErrRefused, arc::Msg<arc::kMsgRefused>(name, reason));
      continue;
    }
    std::string temp;
    std::unique_ptr<arc::OutFile> file;
    int cr = target.Create(disk, &file, &temp, &reason);
    if (cr != arc::kOk) {
      known(i, cr, cr == arc::kErrRefused ? arc::Msg<arc::kMsgRefused>(name, reason)
                                          : arc::WithFsReason(arc::Msg<arc::kMsgCannotCreate>(arc::ShownPath(disk))));
      continue;
    }
    SinkContext sink{file.get(), &job, 0, 0, false, true};
    WatchMacBinary(&sink, e);
    int er = ExpandEntry(in, se, job, &sink, &why, decoderMemory.get());
    // placed, marked and given its attributes when sound; a file that failed
    // its check is not left behind as if it were sound
    er = target.Finish(&file, temp, disk, er, true, EntryTime(e), e.attributes & kept, &why);
    if (er == arc::kErrCancelled) {
      pool.Cancel();
      report(true);
      target.RemoveIfEmpty();
      return job.Fail(er, arc::Msg<arc::kMsgCancelled>());
    }
    known(i, er, er == arc::kOk ? std::string() : arc::Msg<arc::kMsgWhatWhy>(name, why));
  }
  report(true);
  // The folder this command made stays only when something went into it.
  target.RemoveIfEmpty();
  if (cut.cut) {
    job.out.Line(CutLine(cut));
    Note(&result, arc::kErrDamaged);
    failed++;
  }
  zone.Report(job.out);
  job.out.Line(failed ? arc::Msg<arc::kMsgFilesExtractedErrors>(arc::SizeText(extracted), arc::SizeText(failed))
                      : arc::Msg<arc::kMsgFilesExtracted>(arc::SizeText(extracted)));
  return result;
}

// ---- u: create or update.

// A file to store, with its name in the archive in CP932 ('\' separators),
// and in UTF-16 when CP932 cannot hold it.
struct NewEntry {
  arc::SelectedFile file;
  std::string ansiName;
  std::string key;  // the real name with ASCII letters in lower case, for matching
  bool done;
  bool wide;                         // the name goes into the UTF-16 headers too
  std::u16string wideFolder, wideFile;  // its parts, '\' separators
};

// The key of a UTF-8 name for matching old entries: by the real name, since
// two names CP932 cannot hold may have the same CP932 form.
std::string NameKey(const std::string& utf8)
{
  std::string k = arc::LowerAscii(utf8);
  for (char& c : k)
    if (c == '/') c = '\\';
  return k;
}

// The CP932 form of a name that CP932 cannot hold whole: '_' for each
// character it lacks (one for a surrogate pair), never a look-alike.
std::string AnsiWithReplacements(const std::string& utf8)
{
  std::string out, a;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = (unsigned char)utf8[i];
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (arc::Utf8ToAnsi(utf8.substr(i, n), &a)) out += a;
    else out += '_';
    i += n;
  }
  return out;
}

// The UTF-16 parts of a name for the 0x44 and 0x45 headers: a folder's whole
// name is its folder part, as in the code-page form.
void SplitWideName(const std::string& utf8, bool isFolder, std::u16string* folder, std::u16string* file)
{
  std::u16string w = arc::Utf8ToUtf16(utf8);
  for (char16_t& c : w)
    if (c == u'/') c = u'\\';
  size_t cut = isFolder ? w.size() : w.find_last_of(u'\\');
  cut = cut == std::u16string::npos ? 0 : isFolder ? cut : cut + 1;
  folder->assign(w, 0, cut);
  file->assign(w, cut, std::u16string::npos);
}

// Compresses each loaded file on the thread that read it: made holds the
// packed data and madeMethod the method (LZH_METHOD_LH0 when compression does
// not shrink it: the data is stored as loaded), or -1 when the caller must do
// it itself (short of memory).
struct MemorySource {
  const uint8_t* data;
  size_t size, at;
};

size_t ReadMemory(void* c, uint8_t* buf, size_t size)
{
  MemorySource* m = (MemorySource*)c;
  size_t n = m->size - m->at < size ? m->size - m->at : size;
  memcpy(buf, m->data + m->at, n);
  m->at += n;
  return n;
}

bool WriteMemory(void* c, const uint8_t* data, size_t size)
{
  std::vector<uint8_t>* v = (std::vector<uint8_t>*)c;
  v->insert(v->end(), data, data + size);
  return true;
}

class LzhPackWork : public arc::LoadWork {
 public:
  explicit LzhPackWork(int method) : method_(method) {}
  void Work(arc::LoadedFile& f) override {
    f.madeMethod = -1;
    uint64_t original = 0, packed = 0;
    uint16_t crc = 0;
    int r = LZH_CODEC_TOO_LARGE;
    if (!f.data.empty()) {
      MemorySource src{f.data.data(), f.data.size(), 0};
      f.made.reserve(f.data.size() / 2);
      r = LzhEncode(method_, ReadMemory, &src, WriteMemory, &f.made, f.data.size(), &original, &packed, &crc);
    }
    if (r == LZH_CODEC_OK) {
      f.madeMethod = method_;
      f.madeCrc = crc;
    } else if (r == LZH_CODEC_TOO_LARGE) {
      f.made.clear();
      f.madeMethod = LZH_METHOD_LH0;
      f.madeCrc = LzhCrc16(0, f.data.data(), f.data.size());
    }
  }

 private:
  int method_;
};

std::unique_ptr<arc::LoadWork> MakeLzhPackWork(void* method)
{
  return std::unique_ptr<arc::LoadWork>(new LzhPackWork(*(int*)method));
}

struct Writer {
  arc::Job* job;
  arc::OutFile* out;
  int method;
  uint64_t totalOriginal, totalPacked;
  size_t files;
  // Kept from entry to entry: the header being written, and the entry itself
  // while it is made, for a file of up to kStagedFile bytes (under Wine each
  // seek and write of the archive is a server round trip, and each block of
  // 64 KB or more a fresh mapping).
  std::vector<uint8_t> header;  // LZH_MAX_HEADER bytes
  arc::MemOutStream stage;
};
const uint64_t kStagedFile = 1 << 20;

// Writes one file or folder as a new entry: the header, then the data,
// compressed or stored when compression does not shrink it; the header is
// rewritten with the sizes and the CRC at the end.
int WriteNewEntry(Writer& w, const NewEntry& ne, arc::LoadedFile& ahead)
{
  arc::Job& job = *w.job;
  const arc::FileInfo& info = ne.file.info;
  // A small file's entry is made in memory, header rewrite included, and then
  // goes out in one write.
  bool staged = !info.isDir && info.size <= kStagedFile;
  if (staged) {
    w.stage.Seek(0);
    w.stage.Truncate();
  }
  arc::OutStream& out = staged ? (arc::OutStream&)w.stage : (arc::OutStream&)*w.out;
  LzhEntry h;
  memset(&h, 0, sizeof h);
  memcpy(h.name, ne.ansiName.data(), ne.ansiName.size());
  h.nameSize = ne.ansiName.size();
  // (the parts' sizes were checked when the entry was made)
  if (ne.wide)
    LzhSetWideName(&h, (const uint16_t*)ne.wideFolder.data(), ne.wideFolder.size(), (const uint16_t*)ne.wideFile.data(),
                   ne.wideFile.size());
  h.isFolder = info.isDir;
  h.attributes = info.isDir ? arc::kAttrDirectory
                            : info.attrib & (arc::kAttrReadOnly | arc::kAttrHidden | arc::kAttrSystem | arc::kAttrArchive);
  h.hasWindowsTimes = true;
  h.writeTime = h.creationTime = h.accessTime = info.mtime;
  h.originalSize = info.isDir ? 0 : info.size;
  memcpy(h.tag, info.isDir ? "-lhd-" : LzhMethodTag(w.method), 5);
  std::vector<uint8_t>& header = w.header;
  size_t hs = LzhWriteHeader(&h, header.data());
  if (hs == 0) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgNameTooLong>(ne.file.name));
  uint64_t headerPos = out.Tell();
  if (!out.Write(header.data(), hs)) return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
  if (info.isDir) {
    job.out.Line(arc::Msg<arc::kMsgLzhAddedFolder>(ne.file.name));
    w.files++;
    return arc::kOk;
  }
  job.Item(ne.file.name);
  if (ahead.result != arc::kOk) return job.Fail(ahead.result, ahead.error);
  if (ahead.loaded && ahead.madeMethod >= 0) {
    // read and compressed by a worker: the data goes out after its header
    const std::vector<uint8_t>& data = ahead.madeMethod == LZH_METHOD_LH0 ? ahead.data : ahead.made;
    const char* tag = LzhMethodTag(ahead.madeMethod);
    uint64_t original = ahead.data.size(), packed = data.size();
    LzhPatchHeader(header.data(), hs, (const uint8_t*)tag, packed, original, (uint16_t)ahead.madeCrc);
    if (!out.Seek(headerPos) || !out.Write(header.data(), hs) || (packed && !out.Write(data.data(), packed)))
      return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
    if (staged && !w.out->Write(w.stage.data.data(), w.stage.data.size()))
      return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
    if (!job.Advance(original)) return job.Fail(arc::kErrCancelled, arc::Msg<arc::kMsgCancelled>());
    job.out.Line(arc::Msg<arc::kMsgLzhAdded>(ne.file.name, arc::SizeText(original), arc::SizeText(packed), tag));
    w.totalOriginal += original;
    w.totalPacked += packed;
    w.files++;
    return arc::kOk;
  }
  std::unique_ptr<arc::InFile> in = arc::FsOpenRead(ne.file.diskPath);
  if (!in) return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgCannotOpen>(arc::ShownPath(ne.file.diskPath)));
  SourceContext src{in.get(), &job, UINT64_MAX, 0, false, true};
  SinkContext sink{&out, &job, 0, 0, false, false};
  uint64_t original = 0, packed = 0;
  uint16_t crc = 0;
  int r = LZH_CODEC_TOO_LARGE;
  if (info.size > 0)
    r = LzhEncode(w.method, ReadSource, &src, WriteSink, &sink, info.size, &original, &packed, &crc);
  if (src.failed) return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgCannotRead>(arc::ShownPath(ne.file.diskPath)));
  if (job.cancelled) return job.Fail(arc::kErrCancelled, arc::Msg<arc::kMsgCancelled>());
  if (sink.failed) return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
  if (r == LZH_CODEC_NO_MEMORY) return job.Fail(arc::kErrMemory, arc::Msg<arc::kMsgOutOfMemory>());
  const char* tag = LzhMethodTag(w.method);
  if (r == LZH_CODEC_TOO_LARGE) {
    // Stored: start the data again from the beginning of the file.
    tag = "-lh0-";
    job.done -= src.counted;
    src = SourceContext{in.get(), &job, UINT64_MAX, 0, false, true};
    sink = SinkContext{&out, &job, 0, 0, false, false};
    if (!out.Seek(headerPos + hs) || !out.Truncate() || !in->Seek(0))
      return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
    std::vector<uint8_t> buf(COPY_CHUNK);
    for (;;) {
      size_t got = ReadSource(&src, buf.data(), buf.size());
      if (got == 0 || !WriteSink(&sink, buf.data(), got)) break;
    }
    if (src.failed) return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgCannotRead>(arc::ShownPath(ne.file.diskPath)));
    if (job.cancelled) return job.Fail(arc::kErrCancelled, arc::Msg<arc::kMsgCancelled>());
    if (sink.failed) return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
    original = packed = sink.written;
    crc = sink.crc;
  }
  if (original > 0xFFFFFFFFULL && info.size <= 0xFFFFFFFFULL)
    return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgGrewWhileRead>(arc::ShownPath(ne.file.diskPath)));
  LzhPatchHeader(header.data(), hs, (const uint8_t*)tag, packed, original, crc);
  uint64_t end = out.Tell();
  if (!out.Seek(headerPos) || !out.Write(header.data(), hs) || !out.Seek(end))
    return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
  if (staged && !w.out->Write(w.stage.data.data(), w.stage.data.size()))
    return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
  job.out.Line(arc::Msg<arc::kMsgLzhAdded>(ne.file.name, arc::SizeText(original), arc::SizeText(packed), tag));
  w.totalOriginal += original;
  w.totalPacked += packed;
  w.files++;
  return arc::kOk;
}

// Copies an entry of the old archive unchanged.
int CopyOldEntry(arc::Job& job, arc::InStream& in, const StoredEntry& se, arc::OutFile& out)
{
  uint64_t left = se.headerSize + se.header.packedSize;
  if (!in.Seek(se.headerPos)) return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgCannotReadOldArchive>());
  std::vector<uint8_t> buf(COPY_CHUNK);
  while (left > 0) {
    size_t n = left < buf.size() ? (size_t)left : buf.size();
    if (!arc::ReadFull(in, buf.data(), n)) return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgCannotReadOldArchive>());
    if (!out.Write(buf.data(), n)) return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
    left -= n;
  }
  return arc::kOk;
}

bool SameFile(const std::string& a, const std::string& b)
{
  std::string fa, fb;
  if (!arc::FsFullPath(a, &fa) || !arc::FsFullPath(b, &fb)) return false;
  return arc::LowerAscii(fa) == arc::LowerAscii(fb);
}

int CmdUpdate(arc::Job& job)
{
  // -gw2, or an existing self-extracting program: the update works on its archive part
  if (SelfExtractingRequested(job) || arc::SfxIsProgramArchive(job, arc::SfxKind::kLzh))
    return arc::SfxUpdate(job, CmdUpdate, arc::SfxKind::kLzh);
  if (job.cmd.args.empty()) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgNoArchiveNamed>());
  const std::string archive = job.cmd.args[0];
  if (arc::HasWildcard(archive)) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgArchiveNameWildcard>(archive));
  bool pairs = arc::HasSwitch(job.cmd, "d1");
  arc::Recurse mode = arc::HasSwitch(job.cmd, "r1") || arc::HasSwitch(job.cmd, "r2") ? arc::Recurse::kWildcards
                                                                                      : arc::Recurse::kNone;
  int method = arc::HasSwitch(job.cmd, "jm3") ? LZH_METHOD_LH6 : LZH_METHOD_LH5;

  // What to store.
  std::vector<arc::SelectedFile> selected;
  std::vector<arc::LeftOut> leftOut;
  std::string error;
  const std::vector<std::string>& a = job.cmd.args;
  // The window counts what the walk finds, and its cancel button ends it.
  const arc::SelectWatch watch = {[](void* j, uint64_t found) { return ((arc::Job*)j)->Found(found); }, &job};
  bool stopped = false;
  auto notSelected = [&]() {
    return stopped ? job.Fail(arc::kErrCancelled, arc::Msg<arc::kMsgCancelled>()) : job.Fail(arc::kErrNoInput, error);
  };
  if (pairs) {
    if ((a.size() - 1) % 2 != 0) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgPairsUsage>());
    for (size_t i = 1; i + 1 < a.size(); i += 2)
      if (!arc::SelectEntry(a[i], a[i + 1], mode, &selected, &leftOut, &error, &watch, &stopped))
        return notSelected();
  } else {
    for (size_t i = 1; i < a.size(); i++) {
      std::string base, rel;
      arc::SplitEntryPath(a[i], &base, &rel);
      if (!arc::SelectEntry(base, rel, mode, &selected, &leftOut, &error, &watch, &stopped))
        return notSelected();
    }
  }
  arc::RemoveDuplicateNames(&selected);

  int result = arc::kOk;
  for (const arc::LeftOut& l : leftOut) {  // file links, unreadable folders: named, never silent
    job.out.Line(arc::Msg<arc::kMsgSkipped>(l.path, l.reason));
    Note(&result, l.result);
  }
  std::vector<NewEntry> entries;
  for (const arc::SelectedFile& f : selected) {
    if (!f.info.isDir && SameFile(f.diskPath, archive)) continue;  // never the archive itself
    NewEntry ne{f, std::string(), std::string(), false, false, std::u16string(), std::u16string()};
    if (!arc::Utf8ToAnsi(f.name, &ne.ansiName)) {
      ne.ansiName = AnsiWithReplacements(f.name);
      ne.wide = true;
      SplitWideName(f.name, f.info.isDir, &ne.wideFolder, &ne.wideFile);
    }
    for (char& c : ne.ansiName)
      if (c == '/') c = '\\';
    if (ne.ansiName.size() > LZH_MAX_NAME || ne.wideFolder.size() > LZH_MAX_NAME || ne.wideFile.size() > LZH_MAX_NAME) {
      job.out.Line(arc::Msg<arc::kMsgSkippedLongName>(f.name));
      Note(&result, arc::kErrUnsupported);
      continue;
    }
    // Said for each such entry: tools that read only the CP932 form show '_'.
    if (ne.wide) job.out.Line(arc::Msg<arc::kMsgLzhNameInUnicode>(f.name, arc::AnsiToUtf8(ne.ansiName)));
    ne.key = NameKey(f.name);
    entries.push_back(ne);
  }
  if (entries.empty()) return job.Fail(arc::kErrNoInput, arc::Msg<arc::kMsgNothingToAdd>());

  // The old archive, when there is one.
  std::unique_ptr<arc::InFile> oldFile;
  std::unique_ptr<ArchiveIn> old;
  std::vector<StoredEntry> oldList;
  arc::FileInfo archiveInfo;
  if (arc::FsStat(archive, &archiveInfo)) {
    if (archiveInfo.isDir) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgArchiveIsFolder>(archive));
    oldFile = arc::FsOpenRead(archive);
    if (!oldFile) return job.Fail(arc::kErrOpen, arc::Msg<arc::kMsgCannotOpen>(archive));
    old.reset(new ArchiveIn(*oldFile));
    int r = ReadArchive(*old, archive, &oldList, job.out);
    if (r != arc::kOk) return r;
  }
  std::map<std::string, size_t> byKey;
  for (size_t i = 0; i < entries.size(); i++) byKey[entries[i].key] = i;

  // Which old entries a newer file replaces; the others stay as they are.
  std::vector<long> replacedBy(oldList.size(), -1);
  for (size_t i = 0; i < oldList.size(); i++) {
    if (oldList[i].nameTooLong) continue;
    auto it = byKey.find(NameKey(oldList[i].name));
    if (it == byKey.end() || entries[it->second].done) continue;
    NewEntry& ne = entries[it->second];
    ne.done = true;
    // DOS times have a resolution of two seconds.
    uint64_t oldTime = EntryTime(oldList[i].header);
    if (ne.file.info.isDir || ne.file.info.mtime <= oldTime + (oldList[i].header.level < 2 ? 20000000ULL : 0)) {
      if (!ne.file.info.isDir) job.out.Line(arc::Msg<arc::kMsgNotNewerKept>(ne.file.name));
      continue;
    }
    replacedBy[i] = (long)it->second;
  }
  // What the progress window counts: the files written, not those kept.
  auto counts = [&](const NewEntry& ne) {
    if (!ne.file.info.isDir) job.total += ne.file.info.size, job.files++;
  };
  for (size_t i = 0; i < oldList.size(); i++)
    if (replacedBy[i] >= 0) counts(entries[replacedBy[i]]);
  for (const NewEntry& ne : entries)
    if (!ne.done) counts(ne);

  arc::ArchiveTarget target;
  if (!target.Begin(archive, &error)) return job.Fail(arc::kErrWrite, error);
  Writer w{&job, &target.Stream(), method, 0, 0, 0, std::vector<uint8_t>(LZH_MAX_HEADER), arc::MemOutStream()};
  // The new files in the order they are stored, read and compressed ahead on
  // worker threads while the ones before are written.
  std::vector<arc::LoadedFile> loads;
  auto load = [&](const NewEntry& ne) {
    arc::LoadedFile f;
    if (!ne.file.info.isDir) f.path = ne.file.diskPath;
    f.size = ne.file.info.size;
    loads.push_back(std::move(f));
  };
  for (size_t i = 0; i < oldList.size(); i++)
    if (replacedBy[i] >= 0) load(entries[replacedBy[i]]);
  for (const NewEntry& ne : entries)
    if (!ne.done) load(ne);
  arc::ReadPool pool(std::move(loads), arc::FsWorkerThreads(), MakeLzhPackWork, &method);
  size_t taken = 0;
  for (size_t i = 0; i < oldList.size(); i++) {
    int r = replacedBy[i] >= 0 ? WriteNewEntry(w, entries[replacedBy[i]], *pool.Take(taken++))
                               : CopyOldEntry(job, *old, oldList[i], target.Stream());
    if (r != arc::kOk) return r;
  }
  for (const NewEntry& ne : entries) {
    if (ne.done) continue;
    int r = WriteNewEntry(w, ne, *pool.Take(taken++));
    if (r != arc::kOk) return r;
  }
  uint8_t endMark = 0;
  if (!target.Stream().Write(&endMark, 1)) return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgCannotWriteArchive>());
  old.reset();  // the old archive is replaced only after it is closed
  oldFile.reset();
  if (!target.Commit(&error)) return job.Fail(arc::kErrWrite, error);
  job.out.Line(arc::Msg<arc::kMsgLzhSummary>(arc::SizeText(w.files), arc::SizeText(w.totalOriginal),
                                             arc::SizeText(w.totalPacked)));
  return result;
}

const arc::CommandHandler kHandlers[] = {
    {'u', CmdUpdate, arc::kMsgProgressCompressing}, {'a', CmdUpdate, arc::kMsgProgressCompressing},
    {'x', CmdExtract, arc::kMsgProgressExtracting}, {'t', CmdTest, arc::kMsgProgressTesting},
    {'s', arc::SfxCmdMakeFromLzh, arc::kMsgProgressMakingSfx}, {'j', arc::SfxCmdTakeLzh, arc::kMsgProgressTakingLzh}};

}  // namespace

const arc::LibrarySpec arc::kLibrary = {"UNLHA32.DLL", kHandlers, 6, "n", nullptr};
