// Extraction of the archive part of a self-extracting program, for the stub:
// LZH through the codec of archivers/lzh, 7z through the reader of
// archivers/sevenz, both under the frame's safe-extraction rules.
#include "sfx/sfxextract.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "common/entryname.h"
#include "common/fsys.h"
#include "common/text.h"
#include "lzh.h"
#include "lzhinfo.h"
#include "lzhname.h"
#include "sevenz/sevenzread.h"

namespace arc {

namespace {

const uint32_t kKeptAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// Keeps the most serious result: a cancel outranks everything.
void Note(int* result, int r)
{
  // The first failure stays: a refused entry followed by a damaged one still ends as refused. Only
  // a cancel replaces an earlier failure, and success never clears one.
  if (r == kOk) return;
  if (*result == kOk || r == kErrCancelled) *result = r;
}

// Which files already on the disk are replaced: the question decides, except
// for a file that this extraction wrote itself (a name that came twice).
class ReplaceCheck {
 public:
  explicit ReplaceCheck(SfxReplaceQuestion* ask) : ask_(ask) {}
  // False when diskPath holds a file that is to be kept. A folder or a link of
  // that name is left to ExtractTarget::Create, which refuses it.
  bool MayWrite(const std::string& diskPath, uint64_t size, uint64_t mtime) {
    // Without a question object everything is replaced, no names are recorded and the kept count
    // stays 0.
    if (!ask_) return true;
    std::string key = diskPath;
    // Only the bytes A to Z change, so multi-byte UTF-8 sequences in the path stay intact.
    // Out\A.TXT and out\a.txt give the same key.
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');  // names differing in case are one file
    // The name is recorded before the disk is looked at. A second entry of the same name finds its
    // key here and goes ahead without a question, because the file on the disk is then this
    // extraction's own.
    if (!written_.insert(key).second) return true;
    FileInfo fi;
    if (!FsStat(diskPath, &fi) || fi.isDir || fi.isLink || ask_->Replace(diskPath, fi, size, mtime)) return true;
    // The user's file stays, so the name must not count as written. Otherwise a later entry of the
    // same name would overwrite it unasked.
    written_.erase(key);
    counts.kept++;
    return false;
  }
  SfxCounts counts;

 private:
  SfxReplaceQuestion* ask_;
  std::set<std::string> written_;
};

// ---- LZH

struct LzhItem {
  LzhEntryInfo h;  // without the name buffer of LzhEntry: the list stays small
  uint64_t dataPos;
  bool nameTooLong;
  std::string name;  // UTF-8
};

// Walks the headers from offset 0, jumping over each entry's packed data, and fills the list
// without decoding anything. The list ends at the end mark or where the input ends; an archive
// without an end mark is accepted. On failure the list may hold the entries read so far, so
// callers must go by the result.
int ReadLzhList(InStream& in, std::vector<LzhItem>* list, std::string* error)
{
  uint64_t size = in.Size(), pos = 0;
  std::vector<uint8_t> buf(LZH_MAX_HEADER);
  std::unique_ptr<LzhEntry> parsed(new LzhEntry);  // one header at a time
  while (pos < size) {
    LzhItem it;
    size_t hs = 0;
    int r = SfxReadLzhHeader(in, pos, buf, parsed.get(), &hs);
    if (r < 0) {
      *error = Msg<kMsgReasonCannotReadArchive>();
      return kErrOpen;
    }
    if (r == LZH_HEADER_END) break;
    if (r != LZH_HEADER_OK && r != LZH_HEADER_NAME_TOO_LONG) {
      *error = Msg<kMsgBadHeaderAt>(SizeText(pos));
      // A bad header at the very start means this is no LZH at all; after at least one good entry
      // it means a damaged archive.
      return list->empty() ? kErrNotArchive : kErrDamaged;
    }
    LzhTakeInfo(*parsed, &it.h);
    // Packed data must lie within the input. With size 1000, pos 100 and a header of 40 bytes, at
    // most 860 bytes may follow. Subtracting from size avoids the overflow that adding a huge
    // packedSize to pos could cause.
    if (it.h.packedSize > size - pos - hs) {
      *error = Msg<kMsgEntryPastEnd>(SizeText(pos));
      return kErrDamaged;
    }
    // Such an entry stays in the list with an empty name, so that the walk can go on past its data
    // and ExtractLzh can report it as refused.
    it.nameTooLong = r == LZH_HEADER_NAME_TOO_LONG;
    it.dataPos = pos + hs;
    if (!it.nameTooLong) it.name = LzhNameUtf8(it.h, AnsiToUtf8);
    pos = it.dataPos + it.h.packedSize;
    list->push_back(std::move(it));
  }
  if (list->empty()) {
    *error = Msg<kMsgNoLzhFound>();
    return kErrNotArchive;
  }
  return kOk;
}

struct LzhSource {
  InStream* in;
  Job* job;
  bool failed;
};

// Read callback for the decoder and the stored copy. It returns 0 for the end of input, a read
// error and a cancel alike; ExpandLzh tells them apart afterwards by the failed flag and the job.
size_t LzhRead(void* c, uint8_t* buf, size_t size)
{
  LzhSource* s = (LzhSource*)c;
  if (s->failed || s->job->cancelled) return 0;
  size_t got = 0;
  if (!s->in->Read(buf, size, &got)) {
    s->failed = true;
    return 0;
  }
  return got;
}

struct LzhSink {
  OutStream* out;
  Job* job;
  uint16_t crc;
  uint64_t written;
  bool failed;
  uint64_t limit;  // the declared size: an entry stops there
  bool tooLong;
};

bool LzhWrite(void* c, const uint8_t* data, size_t size)
{
  LzhSink* s = (LzhSink*)c;
  // The subtraction can't wrap, since written grows only by blocks that passed this test. With
  // limit 100 and written 90, a block of 20 exceeds the remaining 10 and is dropped whole, so the
  // output never outgrows the size that the free-space check counted.
  if (size > s->limit - s->written) {
    s->tooLong = true;
    return false;
  }
  if (!s->out->Write(data, size)) {
    s->failed = true;
    return false;
  }
  // The CRC covers the unpacked bytes, and only those that were written.
  s->crc = LzhCrc16(s->crc, data, size);
  s->written += size;
  return s->job->Advance(size);
}

// Decodes one entry into out; kOk or a failure with *why.
int ExpandLzh(InStream& in, const LzhItem& it, OutStream& out, Job& job, std::string* why, LzhDecoderMemory* memory)
{
  const LzhEntryInfo& e = it.h;
  if (!in.Seek(it.dataPos)) {
    *why = Msg<kMsgReasonCannotReadArchive>();
    return kErrOpen;
  }
  // Decoder, source and sink share no error channel but these flags, which are evaluated after the
  // decoding in a fixed order.
  LzhSink sink{&out, &job, 0, 0, false, e.originalSize, false};
  LzhSource src{&in, &job, false};
  if (e.method == LZH_METHOD_LH0 || e.method == LZH_METHOD_LZ4) {
    std::vector<uint8_t> buf(1 << 16);
    uint64_t left = e.packedSize;
    while (left > 0) {
      size_t n = left < buf.size() ? size_t(left) : buf.size();
      size_t got = LzhRead(&src, buf.data(), n);
      if (got == 0) break;
      left -= got;
      if (!LzhWrite(&sink, buf.data(), got)) break;
    }
    // Stored data that merely ran out gets its own message. The flags are tested first so that a
    // read error, a write error or a cancel, which also leave written short, are reported as what
    // they are.
    if (!src.failed && !sink.failed && !sink.tooLong && !job.cancelled && sink.written != e.originalSize) {
      *why = Msg<kMsgReasonDataEndsEarly>();
      return kErrDamaged;
    }
  } else if (LzhDictionaryBits(e.method) != 0) {
    // Caps the decoder's reads at this entry's packed size, so that reading ahead can't run into
    // the next header. With 10 bytes left, a request for 4096 becomes one for 10, and the next
    // returns 0.
    struct Limited {
      LzhSource* s;
      uint64_t left;
    } lim{&src, e.packedSize};
    auto readLimited = [](void* c, uint8_t* buf, size_t size) -> size_t {
      Limited* l = (Limited*)c;
      if (size > l->left) size = size_t(l->left);
      if (size == 0) return 0;
      size_t got = LzhRead(l->s, buf, size);
      l->left -= got;
      return got;
    };
    int r = LzhDecodeIn(memory, e.method, e.packedSize, e.originalSize, readLimited, &lim, LzhWrite, &sink);
    if (r == LZH_CODEC_NO_MEMORY) {
      *why = Msg<kMsgOutOfMemory>();
      return kErrMemory;
    }
    // A failed read looks like truncated data to the decoder, so with src.failed set the verdict
    // is left to the check below. A stop caused by the sink is likewise explained by its flags.
    if (!src.failed && (r == LZH_CODEC_BAD_DATA || r == LZH_CODEC_TRUNCATED)) {
      *why = Msg<kMsgReasonCompressedDamaged>();
      return kErrDamaged;
    }
  } else {
    *why = Msg<kMsgReasonMethod>(std::string((const char*)e.tag, 5));
    return kErrUnsupported;
  }
  if (job.cancelled) {
    *why = Msg<kMsgCancelled>();
    return kErrCancelled;
  }
  if (src.failed) {
    *why = Msg<kMsgReasonCannotReadArchive>();
    return kErrOpen;
  }
  if (sink.tooLong) {
    *why = Msg<kMsgReasonLongerThanDeclared>();
    return kErrDamaged;
  }
  if (sink.failed) {
    *why = Msg<kMsgReasonCannotWriteFile>();
    return kErrWrite;
  }
  // Compared last, because the CRC means something only once the whole entry has passed through
  // the sink.
  if (sink.crc != e.crc) {
    *why = Msg<kMsgCrcError>();
    return kErrDamaged;
  }
  return kOk;
}

// Takes the most precise time the header offers: Windows times, then Unix time, then the DOS time.
// A Windows write time of 0 counts as absent.
uint64_t LzhTime(const LzhEntryInfo& e)
{
  if (e.hasWindowsTimes && e.writeTime) return e.writeTime;
  // Windows counts 100 ns units from 1601, Unix seconds from 1970, and the constant is the
  // distance between the two. A Unix time of 1 becomes 116444736010000000.
  if (e.hasUnixTime) return uint64_t(e.unixTime * 10000000LL) + 116444736000000000ULL;
  return FsFromDosTime(e.dosTime);
}

// Works in two passes. The first judges every name and adds up the sizes before anything is
// written; the second creates folders and files. A refused or damaged entry is reported and the
// rest go on, while an unreadable list, too little space or a cancel ends the run.
int ExtractLzh(InStream& in, ExtractTarget& target, Job& job, ReplaceCheck& replace)
{
  std::vector<LzhItem> list;
  std::string error;
  int r = ReadLzhList(in, &list, &error);
  if (r != kOk) return job.Fail(r, error);
  // Both vectors run parallel to list; safe[i] is valid only where chosen[i] is true.
  std::vector<std::string> safe(list.size());
  std::vector<bool> chosen(list.size(), false);
  int result = kOk;
  for (size_t i = 0; i < list.size(); i++) {
    std::string reason;
    if (list[i].nameTooLong) {
      job.out.Line(Msg<kMsgRefusedLongEntry>());
      Note(&result, kErrRefused);
    } else if (LzhNamesDestination(list[i].h.isFolder, list[i].h.name.data(), list[i].h.name.size())) {
      // "." or a folder without a name: the destination itself
    } else if (list[i].h.isLink) {
      job.out.Line(Msg<kMsgRefused>(list[i].name, Msg<kMsgReasonLinksNotCreated>()));
      Note(&result, kErrRefused);
    } else if (!MakeSafeEntryName(list[i].name, &safe[i], &reason)) {
      job.out.Line(Msg<kMsgRefused>(list[i].name, reason));
      Note(&result, kErrRefused);
    } else {
      chosen[i] = true;
      if (!list[i].h.isFolder) job.total = SumSizes(job.total, list[i].h.originalSize);
    }
  }
  // The declared sizes must fit on the disk: a bomb stops here, not when the disk is full.
  if (!target.CheckFreeSpace(job.total, &error)) return job.Fail(kErrWrite, error);
  size_t extracted = 0;
  // The decoder's memory for all entries (null when short of memory: each entry then gets its own).
  std::unique_ptr<LzhDecoderMemory, void (*)(LzhDecoderMemory*)> memory(LzhNewDecoderMemory(), LzhFreeDecoderMemory);
  for (size_t i = 0; i < list.size(); i++) {
    if (!chosen[i]) continue;
    const LzhEntryInfo& e = list[i].h;
    std::string disk, reason, temp, why;
    job.Item(safe[i]);
    if (e.isFolder) {
      if (!target.PrepareDir(safe[i], &disk, &reason)) {
        job.out.Line(Msg<kMsgRefused>(safe[i], reason));
        Note(&result, kErrRefused);
      }
      continue;
    }
    if (!target.PrepareFile(safe[i], &disk, &reason)) {
      job.out.Line(Msg<kMsgRefused>(safe[i], reason));
      Note(&result, kErrRefused);
      continue;
    }
    // Asked before Create, so that a file the user keeps is not touched.
    if (!replace.MayWrite(disk, e.originalSize, LzhTime(e))) {
      job.out.Line(Msg<kMsgSfxKept>(safe[i]));
      continue;
    }
    std::unique_ptr<OutFile> file;
    int cr = target.Create(disk, &file, &temp, &reason);
    if (cr != kOk) {
      job.out.Line(cr == kErrRefused ? Msg<kMsgRefused>(safe[i], reason)
                                     : WithFsReasonFor(cr, Msg<kMsgCannotCreate>(ShownPath(disk))));
      Note(&result, cr);
      continue;
    }
    int er = ExpandLzh(in, list[i], *file, job, &why, memory.get());
    // The time is set while the file is still open, after the last write, since later writes would
    // change it again.
    file->SetTime(LzhTime(e));
    // A failing Close counts as a write error, but doesn't hide an earlier and more telling
    // reason.
    if (!file->Close() && er == kOk) er = kErrWrite, why = Msg<kMsgReasonCannotWriteFile>();
    file.reset();
    // Runs only after the CRC has matched and the file is closed, so unverified data is never put
    // in place under the final name.
    if (er == kOk && !target.Place(temp, disk)) er = kErrWrite, why = Msg<kMsgReasonCannotWriteFile>();
    if (er != kOk) {
      target.Discard(temp, disk);  // a file that failed its check is not left behind
      if (er == kErrCancelled) return job.Fail(er, Msg<kMsgCancelled>());
      job.out.Line(Msg<kMsgWhatWhy>(safe[i], WithFsReasonFor(er, why)));
      Note(&result, er);
      continue;
    }
    target.MarkFile(disk);
    // Attributes come last, because Windows refuses to open a read-only file for writing. An
    // archive bit alone doesn't cause a call, and bits outside the kept set are masked off.
    if (e.attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)) FsSetAttributes(disk, e.attributes & kKeptAttributes);
    job.out.Line(Msg<kMsgSfxExtracted>(safe[i], SizeText(e.originalSize)));
    extracted++;
  }
  job.out.Line(Msg<kMsgFilesExtracted>(SizeText(extracted)));
  replace.counts.extracted = extracted;
  return result;
}

// ---- 7z

class SevenZSink : public sz::ItemSink {
 public:
  SevenZSink(Job& job, ExtractTarget& target, const std::vector<sz::Item>& items, const std::vector<std::string>& safe,
             ReplaceCheck& replace)
      : job_(job), target_(target), items_(items), safe_(safe), replace_(replace) {}
  // Called for an item before its data, with End as its counterpart. A null return means there is
  // nowhere to write, and problemResult_ or kept_ then tells End why. One sink serves all items,
  // so the state of the previous one is cleared first.
  OutStream* Begin(size_t i) override {
    file_.reset();
    path_.clear();
    problem_.clear();
    job_.Item(safe_[i]);
    std::string reason;
    problemResult_ = kOk;
    kept_ = false;
    if (!target_.PrepareFile(safe_[i], &path_, &reason)) {
      problem_ = reason;
      problemResult_ = kErrRefused;
      return nullptr;
    }
    if (!replace_.MayWrite(path_, items_[i].size, items_[i].hasTime ? items_[i].mtime : 0)) {
      kept_ = true;
      return nullptr;  // the data is only checked
    }
    problemResult_ = target_.Create(path_, &file_, &temp_, &problem_);
    return file_.get();
  }
  void End(size_t i, int r, const std::string& reason) override {
    std::string why = reason;
    // Only intact data ends here. If the check of a kept file's data failed, the item falls
    // through and is reported as an error.
    if (kept_ && r == kOk) {
      job_.out.Line(Msg<kMsgSfxKept>(safe_[i]));
      return;
    }
    // A failure from the reader takes precedence; the trouble noted in Begin counts only when the
    // data itself was good.
    if (r == kOk && problemResult_ != kOk) {
      r = problemResult_;
      why = problem_;
    }
    if (file_) {
      // Finish gets the result so far and returns the final one, so a failure while finishing also
      // turns the item into an error.
      r = target_.Finish(&file_, temp_, path_, r, items_[i].hasTime, items_[i].mtime, items_[i].attrib & kKeptAttributes,
                         &why);
    }
    if (r == kOk) {
      job_.out.Line(Msg<kMsgSfxExtracted>(safe_[i], SizeText(items_[i].size)));
      extracted++;
    } else {
      job_.out.Line(Msg<kMsgWhatWhy>(safe_[i], why));
      Note(&result, r);
    }
  }
  int result = kOk;
  size_t extracted = 0;

 private:
  Job& job_;
  ExtractTarget& target_;
  const std::vector<sz::Item>& items_;
  const std::vector<std::string>& safe_;
  ReplaceCheck& replace_;
  std::unique_ptr<OutFile> file_;
  std::string path_, temp_, problem_;
  int problemResult_ = kOk;
  bool kept_ = false;
};

// Judges all items first, creating the folders on the way, then lets the reader unpack the wanted
// files in one run through SevenZSink.
int ExtractSevenZ(InStream& in, ExtractTarget& target, Job& job, ReplaceCheck& replace)
{
  sz::SevenZReader reader;
  std::string error;
  int r = reader.Open(in, 0, &error);
  if (r != kOk) return job.Fail(r, error);
  const std::vector<sz::Item>& items = reader.items;
  std::vector<std::string> safe(items.size());
  std::vector<bool> wanted(items.size(), false);
  int result = kOk;
  for (size_t i = 0; i < items.size(); i++) {
    const sz::Item& it = items[i];
    std::string reason, disk;
    if (!MakeSafeEntryName(it.name, &safe[i], &reason)) {
      job.out.Line(Msg<kMsgRefused>(it.name, reason));
      Note(&result, kErrRefused);
    } else if (it.isLink) {
      job.out.Line(Msg<kMsgRefused>(it.name, Msg<kMsgReasonLinksNotCreated>()));
      Note(&result, kErrRefused);
    } else if (it.isDir) {
      if (!target.PrepareDir(safe[i], &disk, &reason)) {
        job.out.Line(Msg<kMsgRefused>(safe[i], reason));
        Note(&result, kErrRefused);
      }
    } else {
      wanted[i] = true;
      job.total = SumSizes(job.total, it.size);
    }
  }
  if (!target.CheckFreeSpace(job.total, &error)) return job.Fail(kErrWrite, error);
  SevenZSink sink(job, target, items, safe, replace);
  r = reader.Extract(wanted, sink, job);
  // Tested on the job as well, so that a cancel ends the run whatever result the reader gave.
  if (r == kErrCancelled || job.cancelled) return job.Fail(kErrCancelled, Msg<kMsgCancelled>());
  // With Note keeping the first failure, a refusal from the loop above wins over the reader's
  // result, and that over the sink's.
  Note(&result, r);
  Note(&result, sink.result);
  job.out.Line(Msg<kMsgFilesExtracted>(SizeText(sink.extracted)));
  replace.counts.extracted = sink.extracted;
  return result;
}

}  // namespace

// Counts files and their declared sizes from the headers alone, without decoding. Names are not
// judged here, so entries that extraction will refuse for their name are included. Both figures
// are 0 on failure.
int SfxSurvey(InStream& in, SfxKind kind, uint64_t* files, uint64_t* bytes, std::string* error)
{
  *files = *bytes = 0;
  if (kind == SfxKind::kLzh) {
    std::vector<LzhItem> list;
    int r = ReadLzhList(in, &list, error);
    if (r != kOk) return r;
    for (const LzhItem& it : list)
      if (!it.h.isFolder && !it.h.isLink) ++*files, *bytes += it.h.originalSize;
    return kOk;
  }
  if (kind == SfxKind::kSevenZ) {
    sz::SevenZReader reader;
    int r = reader.Open(in, 0, error);
    if (r != kOk) return r;
    for (const sz::Item& it : reader.items)
      if (!it.isDir) ++*files, *bytes += it.size;
    return kOk;
  }
  *error = Msg<kMsgNoArchiveFound>();
  return kErrNotArchive;
}

// Sets up what both formats share, the target folder, the optional zone marking and the replace
// check, then runs the extractor for the kind. The pointers unmarked, ask and counts may be null.
int SfxExtract(InStream& in, SfxKind kind, const std::string& folder, Job& job, const std::string& markFrom,
               bool* unmarked, SfxReplaceQuestion* ask, SfxCounts* counts)
{
  ExtractTarget target;
  std::string error;
  if (!target.Begin(folder, &error)) return job.Fail(kErrWrite, error);
  ZoneMarker zone;
  // Marking is optional: with no markFrom, or if the marker can't begin, extraction goes on
  // without it.
  if (!markFrom.empty() && zone.Begin(markFrom, folder)) target.SetZoneMarker(&zone);
  ReplaceCheck replace(ask);
  int r = kind == SfxKind::kLzh      ? ExtractLzh(in, target, job, replace)
          : kind == SfxKind::kSevenZ ? ExtractSevenZ(in, target, job, replace)
                                     : job.Fail(kErrNotArchive, Msg<kMsgNoArchiveFound>());
  if (unmarked) *unmarked = zone.Failed();
  if (counts) *counts = replace.counts;
  return r;
}

}  // namespace arc
