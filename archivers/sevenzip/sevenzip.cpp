// 7-zip32.dll: the command table and the commands u (create or update a ZIP or
// 7z archive), x (extract), t (test) on the archiver frame.
#include <algorithm>
#include <map>
#include <memory>

#include "common/entryname.h"
#include "common/extractplan.h"
#include "common/frame.h"
#include "common/fsys.h"
#include "common/lagprogress.h"
#include "common/multistream.h"
#include "common/readpool.h"
#include "common/select.h"
#include "common/text.h"
#include "common/writepool.h"
#include "common/zone.h"
#include "sevenzip/detect.h"
#include "sevenz/sevenzread.h"
#include "sevenzip/sevenzwrite.h"
#include "sevenzip/splitset.h"
#include "sevenzip/zipformat.h"
#include "sfx/sfxwrite.h"

namespace {

using arc::Job;

// 256 KiB, the most handed to the 7z writer in one call. Progress and cancelling are checked after
// each such piece.
const size_t kChunk = 1 << 18;

std::string LowerName(const std::string& s) { return arc::LowerAscii(s); }

// Lower-case extension without its dot. A dot counts only after the last slash: "x/A.TXT" gives
// "txt", while "a.b/readme" gives an empty string.
std::string Extension(const std::string& name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return arc::LowerAscii(name.substr(dot + 1));
}

// Order of files in a solid stream: by extension, then by path, so that
// files of one kind follow each other and the compressor finds their likeness.
std::string SolidKey(const std::string& name) { return Extension(name) + '\x01' + name; }

// The archive opened for reading, whichever of the two formats it is.
struct OpenArchive {
  // Must outlive all reading: the readers work on this stream without owning it. It is declared
  // before them, so on destruction it goes after them.
  std::unique_ptr<arc::InFile> file;
  sz::Format format = sz::Format::kNone;
  sz::ZipReader zip;
  sz::SevenZReader sevenZ;
  // Points at zip or sevenZ inside this same object, so an OpenArchive must not be copied or moved
  // once it is open. It stays null when no format was recognised.
  sz::Reader* reader = nullptr;
};

// With a password state, encrypted entries (and a 7z's encrypted header) ask
// for the password; without one they are refused. With split, the first part
// of a split set opens the whole set.
int OpenExisting(const std::string& path, OpenArchive* a, std::string* error, arc::PasswordState* password = nullptr,
                 bool split = false) {
  a->zip.password = a->sevenZ.password = password;
  // An entry without a name is called after the archive, without its extension.
  size_t slash = path.find_last_of("\\/:");
  a->zip.defaultName = path.substr(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = a->zip.defaultName.find_last_of('.');
  if (dot != std::string::npos && dot > 0) a->zip.defaultName.erase(dot);
  sz::SplitSet set;
  if (split) {
    int r = sz::FindSplitSet(path, &set, error);
    if (r != arc::kOk) return r;
  }
  if (set.kind != sz::SplitSet::kSingle) {
    std::unique_ptr<arc::MultiInStream> parts(new arc::MultiInStream);
    for (const std::string& name : set.parts) {
      if (!parts->Add(name)) {
        *error = arc::Msg<arc::kMsgCannotOpen>(name);
        return arc::kErrOpen;
      }
    }
    a->file = std::move(parts);
  } else {
    a->file = arc::FsOpenRead(path);
  }
  if (!a->file) {
    *error = arc::Msg<arc::kMsgCannotOpen>(path);
    return arc::kErrOpen;
  }
  uint64_t base = 0;
  a->format = sz::DetectFormat(*a->file, &base);
  int r;
  if (a->format == sz::Format::kSevenZ) {
    r = a->sevenZ.Open(*a->file, base, error);
    a->reader = &a->sevenZ;
  } else if (a->format == sz::Format::kZip) {
    r = a->zip.Open(*a->file, error);
    a->reader = &a->zip;
  } else if (set.kind == sz::SplitSet::kNumbered) {
    *error = arc::Msg<arc::kMsgPartMissingOrDamaged>(set.NextName());
    return arc::kErrNoInput;
  } else if (a->zip.Open(*a->file, error) == arc::kErrNoInput) {
    a->format = sz::Format::kZip;
    r = arc::kErrNoInput;
  } else {
    *error = arc::Msg<arc::kMsgNotZipOr7z>(path);
    return arc::kErrNotArchive;
  }
  // Parts numbered by bytes whose last is missing have no end record: the
  // part is what is missing, not the end of a download.
  if (r == arc::kOk && a->format == sz::Format::kZip && a->zip.Cut() && set.kind == sz::SplitSet::kNumbered) {
    *error = arc::Msg<arc::kMsgPartMissingOrDamaged>(set.NextName());
    return arc::kErrNoInput;
  }
  if (r == arc::kErrDamaged && set.kind == sz::SplitSet::kNumbered) {
    *error = arc::Msg<arc::kMsgPartMissingOrDamagedWhy>(set.NextName(), *error);
    return arc::kErrNoInput;
  }
  // A split ZIP whose end record counts more parts than were found.
  if (r == arc::kErrNoInput && a->format == sz::Format::kZip) {
    *error = arc::Msg<arc::kMsgZipPartMissing>(
        set.ZipPartName(unsigned(set.kind == sz::SplitSet::kZip ? set.parts.size() : 1)));
    return r;
  }
  if (r != arc::kOk) *error = arc::Msg<arc::kMsgWhatWhy>(*error, path);
  return r;
}

// Opens the archive a command names for reading; a failure is the command's
// failure, with its reason in the output.
int OpenNamedArchive(Job& job, const std::string& archive, OpenArchive* a) {
  // A folder with the archive's name counts as not found. This path turns on both the password
  // state and split sets; CmdUpdate calls OpenExisting directly and uses neither.
  arc::FileInfo fi;
  if (!arc::FsStat(archive, &fi) || fi.isDir) return job.Fail(arc::kErrNoInput, arc::Msg<arc::kMsgArchiveNotFound>(archive));
  std::string error;
  int r = OpenExisting(archive, a, &error, &job.password, true);
  // OpenExisting can come back cancelled, and then its error text is replaced by the plain
  // cancelled message.
  if (r != arc::kOk) return job.Fail(r, r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : error);
  return arc::kOk;
}

// ---- u: create or update ----

sz::NewItem ToNewItem(const arc::SelectedFile& f) {
  sz::NewItem n;
  n.name = f.name;
  n.isDir = f.info.isDir;
  n.size = f.info.size;
  n.mtime = f.info.mtime;
  // Only these five bits go into the archive. Other attributes Windows may report, such as
  // compressed or reparse point, are dropped.
  n.attrib = f.info.attrib & (arc::kAttrReadOnly | arc::kAttrHidden | arc::kAttrSystem | arc::kAttrArchive |
                              arc::kAttrDirectory);
  return n;
}

// Carries an old entry over into a new 7z. The stored attributes are taken whole, unlike in
// ToNewItem, so a rewrite does not strip bits that the entry already had.
sz::NewItem FromItem(const sz::Item& it) {
  sz::NewItem n;
  n.name = it.name;
  n.isDir = it.isDir;
  n.size = it.size;
  n.mtime = it.mtime;
  n.attrib = it.attrib;
  return n;
}

// True when the file on disk is newer than the stored entry, allowing for the
// 2-second steps of MS-DOS times.
bool IsNewer(const arc::FileInfo& disk, const sz::Item& stored, bool exactTimes) {
  // An entry without a stored time cannot be compared, so the file on disk replaces it.
  if (!stored.hasTime) return true;
  if (exactTimes) return disk.mtime > stored.mtime;
  // Both times are cut to whole seconds (the unit is 100 ns), and the disk file must be at least
  // two seconds ahead. With a stored time of 100 s, a file at 101.9 s gives 101 > 101 and is not
  // newer; one at 102 s gives 102 > 101 and is.
  return int64_t(disk.mtime / 10000000) > int64_t(stored.mtime / 10000000) + 1;
}

// Sends old 7z entries into the new archive's writer.
class CopySink : public sz::ItemSink, public arc::OutStream {
 public:
  CopySink(sz::SevenZWriter& w, const std::vector<sz::Item>& items) : w_(w), items_(items) {}
  // Returns the sink itself even if BeginFile failed. The failure is kept in result, and the next
  // Write then returns false, which is how the reader hears of it. Once result is set, no further
  // call reaches the writer.
  arc::OutStream* Begin(size_t i) override {
    if (result == arc::kOk) result = w_.BeginFile(FromItem(items_[i]));
    return this;
  }
  void End(size_t i, int r, const std::string& reason) override {
    // An old entry that does not decode stops the copying for good. CmdUpdate then gives up the
    // whole update, so no entry is lost silently.
    if (result == arc::kOk && r != arc::kOk) {
      result = r;
      error = arc::Msg<arc::kMsgWhatWhy>(items_[i].name, reason);
    }
    // Skipped after any failure, which leaves the writer in the middle of a file. That is
    // acceptable only because the caller then aborts the target.
    if (result == arc::kOk) result = w_.EndFile();
  }
  bool Write(const void* buf, size_t size) override {
    if (result == arc::kOk) result = w_.Write(buf, size);
    return result == arc::kOk;
  }
  // The data flows straight into one solid stream, so there is no going back: seeking and
  // truncating are refused.
  bool Seek(uint64_t) override { return false; }
  uint64_t Tell() override { return 0; }
  bool Truncate() override { return false; }
  int result = arc::kOk;
  std::string error;

 private:
  sz::SevenZWriter& w_;
  const std::vector<sz::Item>& items_;
};

// The files to read ahead, in the order they are stored; folders read nothing.
std::vector<arc::LoadedFile> LoadList(const std::vector<arc::SelectedFile>& files, const std::vector<size_t>& order) {
  // Entry k of the list belongs to order[k]. Callers rely on this when they call Take(k) and pair
  // the result with files[order[k]].
  std::vector<arc::LoadedFile> list(order.size());
  for (size_t k = 0; k < order.size(); k++) {
    const arc::SelectedFile& f = files[order[k]];
    // A folder keeps an empty path but still takes a slot, so the numbering stays in step with
    // order.
    if (!f.info.isDir) list[k].path = f.diskPath;
    list[k].size = f.info.size;
  }
  return list;
}

// Deflates each ZIP file on the thread that read it.
class ZipPackWork : public arc::LoadWork {
 public:
  explicit ZipPackWork(int level) : packer_(level) {}
  void Work(arc::LoadedFile& f) override {
    // The result travels with the loaded file. A negative madeMethod makes addOne open the file
    // again and let the writer read it.
    f.madeMethod = packer_.Pack(f.data.data(), f.data.size(), &f.made, &f.madeCrc);
  }

 private:
  sz::ZipPacker packer_;
};

// The pool passes its argument as a void pointer. It is the address of zipLevel in CmdUpdate,
// which must therefore live longer than the pool. Each work object has a packer of its own, so
// threads share no compression state.
std::unique_ptr<arc::LoadWork> MakeZipPackWork(void* level) {
  return std::unique_ptr<arc::LoadWork>(new ZipPackWork(*(int*)level));
}

// Stores one file or folder in the solid stream, either from the memory filled by the read pool or
// by reading the disk here. On failure the writer may be left inside a file, so the caller must
// not go on to Finish.
int AddFileTo7z(sz::SevenZWriter& w, const arc::SelectedFile& f, arc::LoadedFile& ahead, uint8_t* buf, Job& job,
                std::string* error) {
  sz::NewItem n = ToNewItem(f);
  if (n.isDir) {
    w.AddEmpty(n);
    return arc::kOk;
  }
  // A failed read ahead ends the update with that error; the file is not tried again.
  if (ahead.result != arc::kOk) {
    *error = ahead.error;
    return ahead.result;
  }
  if (ahead.loaded) {
    job.Item(f.name);
    int r = w.BeginFile(n);
    // Written in pieces so that a cancel is noticed inside a file. 600,000 bytes go as 262,144,
    // 262,144 and 75,712. An empty file skips the loop, and EndFile then stores it as an empty
    // file.
    for (size_t at = 0; r == arc::kOk && at < ahead.data.size(); at += kChunk) {
      size_t got = std::min(kChunk, ahead.data.size() - at);
      r = w.Write(ahead.data.data() + at, got);
      if (r == arc::kOk && !job.Advance(got)) r = arc::kErrCancelled;
    }
    if (r == arc::kOk) r = w.EndFile();
    if (r == arc::kErrCancelled) *error = arc::Msg<arc::kMsgCancelled>();
    else if (r != arc::kOk) *error = arc::Msg<arc::kMsgCannotWriteArchive>();
    return r;
  }
  // Read even when the size is 0: some files tell their size only by their content.
  std::unique_ptr<arc::InFile> in = arc::FsOpenRead(f.diskPath);
  if (!in) {
    *error = arc::Msg<arc::kMsgCannotOpen>(arc::ShownPath(f.diskPath));
    return arc::kErrOpen;
  }
  job.Item(f.name);
  int r = w.BeginFile(n);
  while (r == arc::kOk) {
    size_t got = 0;
    if (!in->Read(buf, kChunk, &got)) {
      *error = arc::Msg<arc::kMsgCannotRead>(arc::ShownPath(f.diskPath));
      return arc::kErrOpen;
    }
    // The end is found by a read that gives no bytes, not by the size recorded at selection, so a
    // file whose length has changed since then is still read to its real end.
    if (got == 0) break;
    r = w.Write(buf, got);
    // Advance returning false means the user cancelled. It is asked only after a good write, so a
    // write error is not hidden by a cancel.
    if (r == arc::kOk && !job.Advance(got)) r = arc::kErrCancelled;
  }
  if (r == arc::kOk) r = w.EndFile();
  if (r == arc::kErrCancelled) *error = arc::Msg<arc::kMsgCancelled>();
  else if (r != arc::kOk) *error = arc::Msg<arc::kMsgCannotWriteArchive>();
  return r;
}

// The encryption an update writes: from the switches, or the old archive's.
struct Encryption {
  bool on = false;
  sz::ZipWriter::Cipher cipher = sz::ZipWriter::kAes;
  int strength = 3;     // AES-256
  bool names = false;   // 7z: the header too
  bool methodGiven = false, namesGiven = false;
};

// -mem=ZipCrypto|AES128|AES192|AES256 and -mhe=on|off; false with the
// failure line written.
bool ParseEncryptionSwitches(Job& job, Encryption* e, int* result) {
  std::string v;
  if (arc::FindSwitchValue(job.cmd, "mem", &v)) {
    if (!v.empty() && v[0] == '=') v.erase(0, 1);
    std::string m = arc::LowerAscii(v);
    e->methodGiven = true;
    if (m == "zipcrypto") e->cipher = sz::ZipWriter::kZipCrypto;
    else if (m == "aes128") e->strength = 1;
    else if (m == "aes192") e->strength = 2;
    else if (m == "aes256" || m == "aes") e->strength = 3;
    else {
      *result = job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgBadEncryptionMethod>(v));
      return false;
    }
  }
  if (arc::FindSwitchValue(job.cmd, "mhe", &v)) {
    if (!v.empty() && v[0] == '=') v.erase(0, 1);
    std::string m = arc::LowerAscii(v);
    e->namesGiven = true;
    if (m == "on" || m.empty() || m == "+") e->names = true;
    else if (m == "off" || m == "-") e->names = false;
    else {
      *result = job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgBadHeaderEncryption>(v));
      return false;
    }
  }
  return true;
}

int CmdUpdate(Job& job) {
  // -sfx, or an existing self-extracting 7z program: a 7z archive after the
  // program stub of archivers/sfx. The stub has no room for AES, so it gets
  // no password.
  bool sfx = arc::HasSwitch(job.cmd, "sfx") || arc::SfxIsProgramArchive(job, arc::SfxKind::kSevenZ);
  if (sfx && job.password.Given()) return job.Fail(arc::kErrUnsupported, arc::Msg<arc::kMsgSfxNoPassword>());
  if (sfx) return arc::SfxUpdate(job, CmdUpdate, arc::SfxKind::kSevenZ);
  if (job.cmd.args.empty()) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgNoArchiveNamed>());
  const std::string& archive = job.cmd.args[0];
  std::string type;
  bool zip;
  if (arc::FindSwitchValue(job.cmd, "t", &type)) {
    type = arc::LowerAscii(type);
    if (type != "zip" && type != "7z") return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgUnknownType>(type));
    zip = type == "zip";
  } else {
    zip = Extension(archive) == "zip";
  }
  if (job.cmd.args.size() < 2) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgNoFilesNamed>());
  arc::Recurse mode = arc::HasSwitch(job.cmd, "r")    ? arc::Recurse::kAll
                      : arc::HasSwitch(job.cmd, "r0") ? arc::Recurse::kWildcards
                                                      : arc::Recurse::kNone;
  std::string mx;
  int strength = -1;
  if (arc::FindSwitchValue(job.cmd, "mx", &mx)) {
    if (!mx.empty() && mx[0] == '=') mx.erase(0, 1);
    strength = mx.empty() ? 9 : (mx.size() == 1 && mx[0] >= '0' && mx[0] <= '9') ? mx[0] - '0' : -2;
    if (strength == -2) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgBadMx>(mx));
  }
  int zipLevel = strength < 0 ? 6 : strength >= 7 ? 9 : strength;
  int preset = strength < 0 ? 5 : strength == 0 ? 1 : strength;
  Encryption enc;
  int bad = arc::kOk;
  if (!ParseEncryptionSwitches(job, &enc, &bad)) return bad;

  // What to add.
  std::string archiveFull;
  if (!arc::FsFullPath(archive, &archiveFull)) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgBadArchiveName>(archive));
  std::vector<arc::SelectedFile> files;
  std::vector<arc::LeftOut> leftOut;  // file links are not followed: the selection names them
  // The window counts what the walk finds, and its cancel button ends it.
  const arc::SelectWatch watch = {[](void* j, uint64_t found) { return ((Job*)j)->Found(found); }, &job};
  for (size_t i = 1; i < job.cmd.args.size(); i++) {
    std::string base, rel, error;
    bool stopped = false;
    arc::SplitEntryPath(job.cmd.args[i], &base, &rel);
    if (arc::SelectEntry(base, rel, mode, &files, &leftOut, &error, &watch, &stopped)) continue;
    if (!stopped) return job.Fail(arc::kErrNoInput, error);
    arc::FileInfo existing;
    const std::string why = arc::Msg<arc::kMsgCancelled>();
    return job.Fail(arc::kErrCancelled, arc::FsStat(archive, &existing) ? arc::Msg<arc::kMsgLeftAsItWas>(why)
                                                                         : arc::Msg<arc::kMsgNoArchiveMade>(why));
  }
  int leftOutResult = arc::kOk;
  for (const arc::LeftOut& l : leftOut) {
    job.out.Line(arc::Msg<arc::kMsgSzSkipped>(l.path, l.reason));
    if (leftOutResult == arc::kOk) leftOutResult = l.result;
  }
  std::vector<arc::SelectedFile> kept;
  for (arc::SelectedFile& f : files) {
    std::string full;
    if (arc::FsFullPath(f.diskPath, &full) && LowerName(full) == LowerName(archiveFull)) continue;
    kept.push_back(f);
  }
  files.swap(kept);
  arc::RemoveDuplicateNames(&files);
  if (files.empty()) return job.Fail(arc::kErrNoInput, arc::Msg<arc::kMsgNoFilesToAdd>());

  // The existing archive, when there is one.
  OpenArchive old;
  arc::FileInfo fi;
  bool update = arc::FsStat(archive, &fi);
  if (update) {
    if (fi.isDir) return job.Fail(arc::kErrWrite, arc::Msg<arc::kMsgFolderHasArchiveName>(archive));
    // An encrypted header asks for the password here (キャンセル: 9, a wrong
    // -p: 13), before anything is written.
    std::string error;
    int r = OpenExisting(archive, &old, &error, &job.password);
    if (r == arc::kErrCancelled) return job.Fail(r, arc::Msg<arc::kMsgLeftAsItWas>(arc::Msg<arc::kMsgCancelled>()));
    if (r == arc::kErrPassword) return job.Fail(r, arc::Msg<arc::kMsgLeftAsItWas>(error));
    if (r != arc::kOk) return job.Fail(r, error);
    if ((old.format == sz::Format::kZip) != zip)
      return job.Fail(arc::kErrNotArchive, arc::Msg<arc::kMsgExistingNotType>(zip ? "ZIP" : "7z", archive));
    // A ZIP cut short is read for extraction only: an update would drop what
    // follows the cut without a word.
    if (old.format == sz::Format::kZip && old.zip.Cut())
      return job.Fail(arc::kErrDamaged, arc::Msg<arc::kMsgLeftAsItWas>(arc::Msg<arc::kMsgWhatWhy>(archive, old.zip.damage)));
  }
  // Encryption: -p, or an old archive that holds encrypted entries, whose
  // password is asked for and checked on one of them; the new entries are
  // encrypted as the old ones (method and key size; 7z: the names too when
  // they were).
  enc.on = job.password.Given();
  if (update) {
    bool oldEncrypted = false;
    if (zip) {
      for (size_t i = 0; i < old.zip.items.size() && !oldEncrypted; i++) {
        int oldStrength = 3;
        int c = old.zip.Cipher(i, &oldStrength);
        if (c == 0) continue;
        oldEncrypted = true;
        if (!enc.methodGiven) {
          enc.cipher = c == 1 ? sz::ZipWriter::kZipCrypto : sz::ZipWriter::kAes;
          enc.strength = oldStrength;
        }
      }
    } else {
      oldEncrypted = old.sevenZ.AnyEncrypted() || old.sevenZ.headerEncrypted;
      if (old.sevenZ.headerEncrypted && !enc.namesGiven) enc.names = true;
    }
    if (oldEncrypted) {
      enc.on = true;
      std::string error;
      int r = old.reader->Unlock(std::vector<bool>(old.reader->items.size(), true), &error);
      // (Entries that cannot be read, such as PKWARE's strong encryption,
      // check nothing: the password is still asked for.)
      if (r == arc::kOk) r = job.password.Get();
      if (r == arc::kErrPassword && error.empty()) error = arc::Msg<arc::kMsgPasswordNeeded>();
      if (r == arc::kErrCancelled) return job.Fail(r, arc::Msg<arc::kMsgLeftAsItWas>(arc::Msg<arc::kMsgCancelled>()));
      if (r != arc::kOk) return job.Fail(r, arc::Msg<arc::kMsgLeftAsItWas>(error));
    }
  }
  std::vector<sz::Item> noItems;
  const std::vector<sz::Item>& oldItems = update ? old.reader->items : noItems;
  // Which old entries stay, which new files replace them, which are added.
  std::map<std::string, size_t> oldByName;
  for (size_t i = 0; i < oldItems.size(); i++) oldByName[LowerName(oldItems[i].name)] = i;
  std::vector<int64_t> replacement(oldItems.size(), -1);
  std::vector<size_t> added;
  size_t unchanged = 0;
  for (size_t k = 0; k < files.size(); k++) {
    auto it = oldByName.find(LowerName(files[k].name));
    if (it == oldByName.end()) {
      added.push_back(k);
    } else if (!files[k].info.isDir && IsNewer(files[k].info, oldItems[it->second], !zip)) {
      replacement[it->second] = int64_t(k);
    } else {
      unchanged++;
    }
  }
  uint64_t selectedBytes = 0;
  for (const arc::SelectedFile& f : files) selectedBytes += f.info.size;
  // What the progress window counts: the files written, not those kept.
  auto counts = [&](size_t k) {
    if (!files[k].info.isDir) job.total += files[k].info.size, job.files++;
  };
  for (int64_t k : replacement)
    if (k >= 0) counts(size_t(k));
  for (size_t k : added) counts(k);

  arc::ArchiveTarget target;
  std::string error;
  if (!target.Begin(archive, &error)) return job.Fail(arc::kErrWrite, error);
  uint64_t stored = 0;
  int r = arc::kOk;
  auto report = [&](const arc::SelectedFile& f, bool replacing) {
    const std::string size = f.info.isDir ? "<DIR>" : arc::SizeText(f.info.size);
    const char* method = f.info.isDir ? "" : enc.on ? "  LZMA2 7zAES" : "  LZMA2";
    job.out.Line(replacing ? arc::Msg<arc::kMsgSzUpdating>(f.name, size, method)
                           : arc::Msg<arc::kMsgSzAdding>(f.name, size, method));
    if (!f.info.isDir) stored++;
  };
  if (zip) {
    sz::ZipWriter w(target.Stream());
    w.SetThreads(arc::FsWorkerThreads());
    if (enc.on)
      w.SetEncryption(enc.cipher, enc.strength,
                      enc.cipher == sz::ZipWriter::kAes ? job.password.Value().utf8 : job.password.Value().ansi);
    // The new files in the order they are stored, read and compressed ahead.
    std::vector<size_t> order;
    for (size_t i = 0; i < oldItems.size(); i++)
      if (replacement[i] >= 0) order.push_back(size_t(replacement[i]));
    order.insert(order.end(), added.begin(), added.end());
    arc::ReadPool pool(LoadList(files, order), arc::FsWorkerThreads(), MakeZipPackWork, &zipLevel);
    size_t taken = 0;
    auto addOne = [&](const arc::SelectedFile& f, bool replacing) -> int {
      std::unique_ptr<arc::LoadedFile> ahead = pool.Take(taken++);
      std::unique_ptr<arc::InFile> in;
      sz::ZipWriter::Packed packed{nullptr, 0, 0, 0, 0};
      bool isPacked = false;
      if (ahead->result != arc::kOk) {
        error = ahead->error;
        return ahead->result;
      }
      if (ahead->loaded && ahead->madeMethod >= 0) {
        job.Item(f.name);
        packed = {ahead->made.data(), ahead->made.size(), ahead->madeMethod, ahead->madeCrc, ahead->data.size()};
        isPacked = true;
      } else if (!f.info.isDir) {
        in = arc::FsOpenRead(f.diskPath);
        if (!in) {
          error = arc::Msg<arc::kMsgCannotOpen>(arc::ShownPath(f.diskPath));
          return arc::kErrOpen;
        }
        job.Item(f.name);
      }
      int ar = w.Add(ToNewItem(f), in.get(), zipLevel, job, &error, isPacked ? &packed : nullptr);
      if (ar == arc::kOk) {
        const sz::ZipReader::Entry& z = w.central.back();
        const std::string size = f.info.isDir ? "<DIR>" : arc::SizeText(z.uncomp);
        const std::string method = f.info.isDir ? std::string() : w.lastMethod;
        job.out.Line(replacing ? arc::Msg<arc::kMsgZipUpdating>(f.name, size, arc::SizeText(z.comp), method)
                               : arc::Msg<arc::kMsgZipAdding>(f.name, size, arc::SizeText(z.comp), method));
        if (!f.info.isDir) stored++;
      }
      return ar;
    };
    for (size_t i = 0; i < oldItems.size() && r == arc::kOk; i++) {
      if (replacement[i] >= 0) r = addOne(files[size_t(replacement[i])], true);
      else r = old.zip.CopyRaw(i, w, &error);
    }
    for (size_t k = 0; k < added.size() && r == arc::kOk; k++) r = addOne(files[added[k]], false);
    if (r == arc::kOk && !w.Finish()) r = arc::kErrWrite, error = arc::Msg<arc::kMsgCannotWriteArchive>();
  } else {
    sz::SevenZWriter w(target.Stream());
    if (enc.on) w.SetEncryption(job.password.Value().utf16, enc.names);
    w.SetPoll([](void* j) { return ((Job*)j)->Advance(0); }, &job);
    // In blocks on the workers the data are handed over ahead of their
    // compression: the window shows what the workers have done.
    arc::LagProgress lag(job, [](void* writer) { return ((sz::SevenZWriter*)writer)->Behind(); }, &w);
    uint64_t hint = selectedBytes;
    for (size_t i = 0; i < oldItems.size(); i++) hint += replacement[i] < 0 ? oldItems[i].size : 0;
    r = w.Begin(preset, hint, &error);
    if (r == arc::kOk && update) {
      std::vector<bool> keep(oldItems.size());
      for (size_t i = 0; i < oldItems.size(); i++) {
        keep[i] = replacement[i] < 0;
        if (keep[i] && oldItems[i].isDir) w.AddEmpty(FromItem(oldItems[i]));
        if (keep[i] && !oldItems[i].isDir) job.total += oldItems[i].size, job.files++;
      }
      CopySink sink(w, oldItems);
      int er = old.reader->Extract(keep, sink, job);
      r = er != arc::kOk ? er : sink.result;
      if (r != arc::kOk)
        error = er == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgCannotCopy>(sink.error);
    }
    // New files in one solid stream, grouped by extension for a better ratio.
    std::vector<size_t> order;
    for (size_t i = 0; i < oldItems.size(); i++)
      if (replacement[i] >= 0) order.push_back(size_t(replacement[i]));
    order.insert(order.end(), added.begin(), added.end());
    std::vector<std::string> keys(files.size());
    for (size_t k : order) keys[k] = SolidKey(files[k].name);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<bool> isReplacement(files.size(), false);
    for (int64_t k : replacement)
      if (k >= 0) isReplacement[size_t(k)] = true;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kChunk]);
    arc::ReadPool pool(LoadList(files, order), arc::FsWorkerThreads());
    for (size_t k = 0; k < order.size() && r == arc::kOk; k++) {
      std::unique_ptr<arc::LoadedFile> ahead = pool.Take(k);
      r = AddFileTo7z(w, files[order[k]], *ahead, buf.get(), job, &error);
      if (r == arc::kOk) report(files[order[k]], isReplacement[order[k]]);
    }
    if (r == arc::kOk) r = w.Finish(&error);
    if (r == arc::kOk) lag.CaughtUp();
  }
  old.file.reset();  // the old archive must be closed before it is replaced
  if (r != arc::kOk) {
    target.Abort();
    const std::string why = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::WithFsReasonFor(r, error);
    return job.Fail(r, update ? arc::Msg<arc::kMsgLeftAsItWas>(why) : arc::Msg<arc::kMsgNoArchiveMade>(why));
  }
  if (!target.Commit(&error)) return job.Fail(arc::kErrWrite, error);
  size_t replaced = size_t(std::count_if(replacement.begin(), replacement.end(), [](int64_t k) { return k >= 0; }));
  arc::FileInfo done;
  arc::FsStat(archive, &done);
  job.out.Line(arc::Msg<arc::kMsgSzUpdateSummary>(archive, arc::SizeText(stored),
                                                  arc::SizeText(oldItems.size() - replaced), arc::SizeText(unchanged),
                                                  arc::SizeText(done.size)));
  return leftOutResult;
}

// ---- x and t: extract and test ----

// Small files are decoded into memory and written by the pool's threads while
// the next ones decode; large ones are written as they are decoded.
class ExtractSink : public sz::ItemSink {
 public:
  ExtractSink(Job& job, arc::ExtractTarget& target, arc::WritePool& pool, const std::vector<sz::Item>& items,
              const std::vector<std::string>& safe)
      : job_(job), target_(target), pool_(pool), items_(items), safe_(safe) {}
  arc::OutStream* Begin(size_t i) override {
    Reset();
    if (pool_.Conflicts(target_.DiskPath(safe_[i]))) pool_.Flush();
    if (items_[i].size <= arc::WritePool::kMaxFileSize) {  // the writer prepares its folders
      memory_.reset(new arc::MemOutStream(arc::WritePool::kMaxFileSize));
      memory_->data.reserve(size_t(items_[i].size));
      return memory_.get();
    }
    if (!target_.PrepareFile(safe_[i], &path_, &prepareError_)) {
      prepareResult_ = arc::kErrRefused;
      return nullptr;
    }
    prepareResult_ = target_.Create(path_, &file_, &temp_, &prepareError_);
    return file_.get();
  }
  void End(size_t i, int r, const std::string& reason) override {
    std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
    f->index = i;
    f->reason = reason;
    if (r == arc::kOk && prepareResult_ != arc::kOk) {
      r = prepareResult_;
      f->reason = prepareError_;
    }
    // New files carry the archive bit already; the others are set when present.
    uint32_t attrib = items_[i].attrib & (arc::kAttrReadOnly | arc::kAttrHidden | arc::kAttrSystem | arc::kAttrArchive);
    if (memory_ && r == arc::kOk) {
      f->write = true;
      f->safeName = safe_[i];
      f->data = std::move(memory_->data);
      f->hasTime = items_[i].hasTime;
      f->mtime = items_[i].mtime;
      f->attrib = attrib;
    } else if (file_) {
      r = target_.Finish(&file_, temp_, path_, r, items_[i].hasTime, items_[i].mtime, attrib, &f->reason);
    }
    f->result = r;
    Reset();
    pool_.Submit(std::move(f));
    Report(false);
  }
  void Drop(size_t) override {
    std::string ignored;
    if (file_) target_.Finish(&file_, temp_, path_, arc::kErrDamaged, false, 0, 0, &ignored);
    Reset();
  }
  // Prints the outcomes that are known, in archive order; with wait, all.
  void Report(bool wait) {
    std::unique_ptr<arc::PendingFile> f;
    while (pool_.Next(&f, wait)) {
      const sz::Item& it = items_[f->index];
      // The name shown is the one written: "C:/x.dll" went to x.dll in the folder.
      const std::string& name = safe_[f->index];
      if (f->isDir) {  // a folder entry: only a refusal is shown
        if (f->result != arc::kOk) {
          job_.out.Line(arc::Msg<arc::kMsgSzRefused>(name, f->reason));
          refusedFolders++;
          if (result == arc::kOk) result = arc::kErrRefused;
        }
        continue;
      }
      if (f->result == arc::kOk) {
        job_.out.Line(arc::Msg<arc::kMsgSzExtracting>(name, arc::SizeText(it.size), it.method));
        extracted++;
      } else if (f->result != arc::kErrCancelled) {
        job_.out.Line(f->result == arc::kErrRefused ? arc::Msg<arc::kMsgSzRefused>(name, f->reason)
                                                    : arc::Msg<arc::kMsgSzError>(name, f->reason));
        if (f->result != arc::kErrRefused) failed++;
        if (result == arc::kOk || result == arc::kErrRefused) result = f->result;
      }
    }
  }
  int result = arc::kOk;
  size_t extracted = 0;
  size_t refusedFolders = 0;
  size_t failed = 0;  // damaged, or not written (refusals aside)

 private:
  // Runs before and after each entry, so nothing from one entry, above all an old prepareResult_,
  // can leak into the next.
  void Reset() {
    memory_.reset();
    file_.reset();
    path_.clear();
    temp_.clear();
    prepareError_.clear();
    prepareResult_ = arc::kOk;
  }
  Job& job_;
  arc::ExtractTarget& target_;
  arc::WritePool& pool_;
  const std::vector<sz::Item>& items_;
  const std::vector<std::string>& safe_;
  std::unique_ptr<arc::MemOutStream> memory_;
  std::unique_ptr<arc::OutFile> file_;
  std::string path_, temp_, prepareError_;
  int prepareResult_ = arc::kOk;
};

int CmdExtract(Job& job) {
  if (job.cmd.args.empty()) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgNoArchiveNamed>());
  const std::string& archive = job.cmd.args[0];
  std::vector<std::string> wildcards(job.cmd.args.begin() + 1, job.cmd.args.end());
  std::string folder;
  if (!arc::FindSwitchValue(job.cmd, "o", &folder) || folder.empty()) folder = ".";
  OpenArchive a;
  int r = OpenNamedArchive(job, archive, &a);
  if (r != arc::kOk) return r;
  const std::vector<sz::Item>& items = a.reader->items;

  // Which entries are written, which refused (only those the wildcards ask for).
  std::vector<arc::PlanEntry> entries(items.size());
  for (size_t i = 0; i < items.size(); i++) {
    entries[i].name = items[i].name;
    entries[i].isDir = items[i].isDir;
    entries[i].isLink = items[i].isLink;
    entries[i].size = items[i].size;
  }
  const arc::ExtractPlan plan = arc::PlanExtraction(entries, wildcards, arc::HasSwitch(job.cmd, arc::kKeepMacSwitch));
  if (arc::MatchesNothing(plan, wildcards)) return job.Fail(arc::kErrNoInput, arc::Msg<arc::kMsgNoEntryMatches>(archive));
  if (!a.reader->warning.empty()) job.out.Line(a.reader->warning);
  std::vector<std::string> safe(items.size());
  std::vector<bool> wanted(items.size(), false);
  std::vector<size_t> folders;  // folder entries, made by the writers first
  for (size_t i = 0; i < items.size(); i++) {
    const arc::PlannedEntry& p = plan.entries[i];
    safe[i] = p.safeName;
    if (p.step == arc::PlanStep::kRefuse)
      job.out.Line(arc::Msg<arc::kMsgSzRefused>(p.safeName.empty() ? items[i].name : p.safeName, p.reason));
    else if (p.step == arc::PlanStep::kFolder)
      folders.push_back(i);
    else if (p.step == arc::PlanStep::kFile)
      wanted[i] = true;
  }
  int refused = int(plan.refused);
  if (plan.macLeftOut) job.out.Line(arc::Msg<arc::kMsgMacLeftOut>(arc::SizeText(plan.macLeftOut)));
  job.total += plan.need;
  for (bool w : wanted) job.files += w;
  // The password is asked for and checked before the folder is made.
  std::string error;
  r = a.reader->Unlock(wanted, &error);
  if (r != arc::kOk)
    return job.Fail(r, r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>()
                                               : arc::Msg<arc::kMsgNothingExtracted>(error, archive));
  // A downloaded archive's Mark of the Web goes onto every file (-nozone: not).
  arc::ExtractTarget target;
  arc::ZoneMarker zone;
  if (!arc::BeginExtraction(archive, folder, !arc::HasSwitch(job.cmd, arc::kNoZoneSwitch), plan.need, &target, &zone,
                            &error))
    return job.Fail(arc::kErrWrite, error);
  std::string full;
  arc::FsFullPath(folder, &full);
  arc::WritePool pool(target, arc::FsWorkerThreads());
  ExtractSink sink(job, target, pool, items, safe);
  for (size_t i : folders) {
    std::unique_ptr<arc::PendingFile> f(new arc::PendingFile);
    f->index = i;
    f->write = true;
    f->isDir = true;
    f->safeName = safe[i];
    pool.Submit(std::move(f));
  }
  r = a.reader->Extract(wanted, sink, job);
  if (r == arc::kErrCancelled || r == arc::kErrPassword) pool.Cancel();
  sink.Report(true);
  pool.Flush();
  // The folder this command made stays only when something went into it.
  target.RemoveIfEmpty();
  if (r == arc::kErrCancelled) return job.Fail(r, arc::Msg<arc::kMsgCancelled>());
  if (r == arc::kErrPassword) return job.Fail(r, arc::Msg<arc::kMsgPasswordStopped>(archive));
  refused += int(sink.refusedFolders);
  r = sink.result != arc::kOk ? sink.result : refused ? arc::kErrRefused : arc::kOk;
  if (!a.reader->damage.empty()) {
    job.out.Line(arc::Msg<arc::kMsgSzDamaged>(archive, a.reader->damage));
    if (r == arc::kOk || r == arc::kErrRefused) r = arc::kErrDamaged;
  }
  zone.Report(job.out);
  // Refusals have their own lines; the count is of the entries that failed.
  if (sink.failed)
    job.out.Line(
        arc::Msg<arc::kMsgSzExtractedToErrors>(arc::SizeText(sink.extracted), full, arc::SizeText(sink.failed)));
  else if (refused)
    job.out.Line(arc::Msg<arc::kMsgSzExtractedToRefused>(arc::SizeText(sink.extracted), full));
  else
    job.out.Line(arc::Msg<arc::kMsgSzExtractedTo>(arc::SizeText(sink.extracted), full));
  return r;
}

class TestSink : public sz::ItemSink {
 public:
  explicit TestSink(Job& job, const std::vector<sz::Item>& items) : job_(job), items_(items) {}
  arc::OutStream* Begin(size_t) override { return nullptr; }
  void End(size_t i, int r, const std::string& reason) override {
    if (r == arc::kOk) {
      tested++;
      job_.out.Line(arc::Msg<arc::kMsgSzTesting>(items_[i].name, arc::SizeText(items_[i].size), items_[i].method));
    } else {
      job_.out.Line(arc::Msg<arc::kMsgSzError>(items_[i].name, reason));
      failed++;
      if (result == arc::kOk) result = r;
    }
  }
  int result = arc::kOk;
  size_t tested = 0, failed = 0;

 private:
  Job& job_;
  const std::vector<sz::Item>& items_;
};

int CmdTest(Job& job) {
  if (job.cmd.args.empty()) return job.Fail(arc::kErrCommand, arc::Msg<arc::kMsgNoArchiveNamed>());
  const std::string& archive = job.cmd.args[0];
  OpenArchive a;
  int r = OpenNamedArchive(job, archive, &a);
  if (r != arc::kOk) return r;
  const std::vector<sz::Item>& items = a.reader->items;
  std::vector<bool> wanted(items.size(), true);
  for (const sz::Item& it : items) job.total += it.size, job.files += !it.isDir;
  TestSink sink(job, items);
  std::string error;
  r = a.reader->Unlock(wanted, &error);
  if (r != arc::kOk)
    return job.Fail(r, r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>()
                                               : arc::Msg<arc::kMsgNotTested>(error, archive));
  if (!a.reader->warning.empty()) job.out.Line(a.reader->warning);
  r = a.reader->Extract(wanted, sink, job);
  if (r == arc::kErrCancelled) return job.Fail(r, arc::Msg<arc::kMsgCancelled>());
  if (r == arc::kErrPassword) return job.Fail(r, arc::Msg<arc::kMsgPasswordNotTested>(archive));
  if (!a.reader->damage.empty()) {
    job.out.Line(arc::Msg<arc::kMsgSzDamaged>(archive, a.reader->damage));
    if (sink.result == arc::kOk) sink.result = arc::kErrDamaged;
  }
  if (sink.failed)
    return job.Fail(sink.result, arc::Msg<arc::kMsgSzTestedErrors>(archive, arc::SizeText(sink.tested),
                                                                     arc::SizeText(sink.failed)));
  if (sink.result != arc::kOk) return job.Fail(sink.result, arc::Msg<arc::kMsgErrorsFoundIn>(archive));
  job.out.Line(arc::Msg<arc::kMsgSzTested>(archive, arc::SizeText(sink.tested)));
  return arc::kOk;
}

// u and a run the same function, so a also leaves stored entries alone when the file on disk is
// not newer.
const arc::CommandHandler kHandlers[] = {
    {'u', CmdUpdate, arc::kMsgProgressCompressing}, {'a', CmdUpdate, arc::kMsgProgressCompressing},
    {'x', CmdExtract, arc::kMsgProgressExtracting}, {'t', CmdTest, arc::kMsgProgressTesting}};

}  // namespace

// The number of commands is computed from the table, so a new handler needs only its own line
// above.
const arc::LibrarySpec arc::kLibrary = {"7-zip32.dll", kHandlers, int(sizeof kHandlers / sizeof kHandlers[0]), "hide",
                                           "p"};
