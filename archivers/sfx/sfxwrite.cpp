// Writing self-extracting programs and taking their archives back out, for
// UNLHA32.DLL and 7-zip32.dll. Works through the frame's file layer only.
#include "sfx/sfxwrite.h"

#include <vector>

#include "common/entryname.h"
#include "common/fsys.h"
#include "common/text.h"
#include "common/zone.h"

namespace arc {

namespace {

const size_t kCopyChunk = 1 << 16;

// Copies size bytes from in at pos to out: kOk, kErrWrite, or kErrCancelled
// when progress (the job's, or null) was cancelled.
int CopyRange(InStream& in, uint64_t pos, uint64_t size, OutStream& out, Job* progress)
{
  std::vector<uint8_t> buf(kCopyChunk);
  if (!in.Seek(pos)) return kErrWrite;
  while (size > 0) {
    size_t n = size < buf.size() ? size_t(size) : buf.size();
    if (!ReadFull(in, buf.data(), n) || !out.Write(buf.data(), n)) return kErrWrite;
    size -= n;
    if (progress && !progress->Advance(n)) return kErrCancelled;
  }
  return kOk;
}

// Writes program = stub + size bytes of in from pos (+ the LZH end byte when
// addEnd), through a temporary file that replaces program only when complete;
// the program gets the Mark of the Web of markFrom when one is named. With
// progress, the copy is the command's one file for the progress window.
int WriteProgram(Job& job, const std::string& program, InStream& in, uint64_t pos, uint64_t size, bool addEnd,
                 const std::string& markFrom = std::string(), bool progress = false)
{
  ArchiveTarget target;
  std::string error;
  if (!target.Begin(program, &error)) return job.Fail(kErrWrite, error);
  OutFile& out = target.Stream();
  if (!out.Write(SfxStubData(), SfxStubSize())) return job.Fail(kErrWrite, Msg<kMsgCannotWrite>(program));
  if (progress) {
    job.total = size;
    job.files = 1;
    job.Item(program);
  }
  int copied = CopyRange(in, pos, size, out, progress ? &job : nullptr);
  if (copied == kErrCancelled) return job.Fail(kErrCancelled, Msg<kMsgCancelled>());
  if (copied != kOk) return job.Fail(kErrWrite, Msg<kMsgCannotWrite>(program));
  uint8_t endMark = 0;
  if (addEnd && !out.Write(&endMark, 1)) return job.Fail(kErrWrite, Msg<kMsgCannotWrite>(program));
  if (!target.Commit(&error)) return job.Fail(kErrWrite, error);
  if (!markFrom.empty()) PassZoneMark(markFrom, program, job.out);
  job.out.Line(Msg<kMsgSfxWritten>(program, SizeText(SfxStubSize() + size + (addEnd ? 1 : 0)),
                                   SizeText(SfxStubSize()), SizeText(size + (addEnd ? 1 : 0))));
  return kOk;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// A free name beside path for the archive part while it is updated.
std::string PartName(const std::string& path)
{
  uint64_t seed = FsNow();
  for (int i = 0; i < 100; i++) {
    char tail[40];
    snprintf(tail, sizeof tail, ".~sfx%08x.tmp", unsigned((seed >> 4) + i * 7919u));
    FileInfo fi;
    if (!FsStat(path + tail, &fi)) return path + tail;
  }
  return std::string();
}

const char* KindName(SfxKind kind) { return kind == SfxKind::kLzh ? "LZH" : "7z"; }

}  // namespace

bool SfxIsProgramArchive(const Job& job, SfxKind kind)
{
  if (job.cmd.args.empty()) return false;
  std::unique_ptr<InFile> f = FsOpenRead(job.cmd.args[0]);
  uint64_t offset = 0;
  SfxKind found;
  return f && SfxFindPart(*f, &offset, &found) && found == kind;
}

int SfxUpdate(Job& job, CommandFn update, SfxKind kind)
{
  if (job.cmd.args.empty()) return job.Fail(kErrCommand, Msg<kMsgNoArchiveNamed>());
  const std::string program = job.cmd.args[0];
  if (HasWildcard(program)) return job.Fail(kErrCommand, Msg<kMsgProgramNameWildcard>(program));
  std::vector<std::string> switches;
  for (const std::string& s : job.cmd.switches) {
    std::string l = LowerAscii(s);
    if (l == "sfx" || l.compare(0, 2, "gw") == 0) continue;
    if (kind == SfxKind::kSevenZ && l[0] == 't') continue;
    switches.push_back(s);
  }
  if (kind == SfxKind::kSevenZ) switches.push_back("t7z");

  std::string part = PartName(program);
  if (part.empty()) return job.Fail(kErrWrite, Msg<kMsgNoTempBeside>(program));
  // An existing program: its archive part is what gets updated.
  FileInfo fi;
  bool hadPart = false;
  if (FsStat(program, &fi)) {
    if (fi.isDir) return job.Fail(kErrCommand, Msg<kMsgProgramIsFolder>(program));
    std::unique_ptr<InFile> in = FsOpenRead(program);
    if (!in) return job.Fail(kErrOpen, Msg<kMsgCannotOpen>(program));
    uint64_t offset = 0;
    SfxKind found;
    if (!SfxFindPart(*in, &offset, &found) || found != kind)
      return job.Fail(kErrNotArchive, Msg<kMsgNotSfxOfKind>(program, KindName(kind)));
    std::unique_ptr<OutFile> out = FsCreate(part, true);
    if (!out) return job.Fail(kErrWrite, Msg<kMsgCannotCreate>(part));
    bool ok = CopyRange(*in, offset, in->Size() - offset, *out, nullptr) == kOk;
    out->SetTime(fi.mtime);
    ok = out->Close() && ok;
    if (!ok) {
      FsDelete(part);
      return job.Fail(kErrWrite, Msg<kMsgCannotWrite>(part));
    }
    hadPart = true;
  }
  FileInfo before;
  if (hadPart) FsStat(part, &before);

  ParsedCommand saved = job.cmd;
  Output outer = job.out;
  job.out = Output();
  job.cmd.switches = switches;
  job.cmd.args[0] = part;
  int r = update(job);
  job.cmd = saved;
  // the lines of the update name the program, not the temporary part
  for (const std::string& line : job.out.Lines()) {
    std::string l = line;
    for (size_t at = l.find(part); at != std::string::npos; at = l.find(part, at + program.size()))
      l.replace(at, part.size(), program);
    outer.Line(l);
  }
  job.out = outer;

  // Wrap what the update made, even when it reports a problem with some
  // file, as long as it wrote a new archive.
  FileInfo after;
  bool made = FsStat(part, &after) && (!hadPart || after.mtime != before.mtime || after.size != before.size);
  if (made && r != kErrCancelled && !job.cancelled) {
    std::unique_ptr<InFile> in = FsOpenRead(part);
    if (!in) {
      FsDelete(part);
      return job.Fail(kErrOpen, Msg<kMsgCannotOpen>(part));
    }
    int w = WriteProgram(job, program, *in, 0, in->Size(), false);
    in.reset();
    if (w != kOk) r = w;
  }
  FsDelete(part);
  return r;
}

int SfxCmdMakeFromLzh(Job& job)
{
  if (job.cmd.args.size() < 2) return job.Fail(kErrCommand, Msg<kMsgSfxMakeUsage>());
  const std::string& archive = job.cmd.args[0];
  std::string folder = job.cmd.args[1];
  if (folder.empty()) return job.Fail(kErrCommand, Msg<kMsgNoDestFolder>());
  if (!IsSep(folder.back())) folder += kPathSep;
  std::string name;
  if (!FindSwitchValue(job.cmd, "gr", &name) || name.empty()) {
    // archive's own name with .exe, in the destination folder
    size_t cut = archive.find_last_of("\\/");
    name = cut == std::string::npos ? archive : archive.substr(cut + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    name += ".exe";
  }
  // The name is one file name in the folder, never a path of its own.
  if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..")
    return job.Fail(kErrCommand, Msg<kMsgPlainProgramName>(name));

  std::unique_ptr<InFile> in = FsOpenRead(archive);
  if (!in) return job.Fail(kErrOpen, Msg<kMsgCannotOpen>(archive));
  uint64_t length = 0;
  bool hasEnd = false;
  std::string error;
  if (!SfxLzhLength(*in, 0, &length, &hasEnd, &error)) return job.Fail(kErrNotArchive, Msg<kMsgWhatWhy>(archive, error));
  if (!MakeDirs(folder)) return job.Fail(kErrWrite, Msg<kMsgCannotCreateFolder>(folder));
  // A downloaded archive's Mark of the Web goes onto the program (-nozone: not).
  return WriteProgram(job, folder + name, *in, 0, length, true, HasSwitch(job.cmd, kNoZoneSwitch) ? "" : archive, true);
}

int SfxCmdTakeLzh(Job& job)
{
  if (job.cmd.args.size() < 2) return job.Fail(kErrCommand, Msg<kMsgSfxTakeUsage>());
  const std::string& dest = job.cmd.args[0];
  const std::string& program = job.cmd.args[1];
  if (HasWildcard(dest)) return job.Fail(kErrCommand, Msg<kMsgArchiveNameWildcard>(dest));
  std::unique_ptr<InFile> in = FsOpenRead(program);
  if (!in) return job.Fail(kErrOpen, Msg<kMsgCannotOpen>(program));
  uint64_t offset = 0;
  if (!SfxFindLzhPart(*in, &offset, &job)) {
    if (job.cancelled) return job.Fail(kErrCancelled, Msg<kMsgCancelled>());
    return job.Fail(kErrNotArchive, Msg<kMsgNotSfxLzh>(program));
  }
  uint64_t length = 0;
  bool hasEnd = false;
  std::string error;
  if (!SfxLzhLength(*in, offset, &length, &hasEnd, &error)) return job.Fail(kErrDamaged, Msg<kMsgWhatWhy>(program, error));
  ArchiveTarget target;
  if (!target.Begin(dest, &error)) return job.Fail(kErrWrite, error);
  uint8_t endMark = 0;
  job.total = length;
  job.files = 1;
  job.Item(dest);
  int copied = CopyRange(*in, offset, length, target.Stream(), &job);
  if (copied == kErrCancelled) return job.Fail(kErrCancelled, Msg<kMsgCancelled>());
  if (copied != kOk || !target.Stream().Write(&endMark, 1)) return job.Fail(kErrWrite, Msg<kMsgCannotWrite>(dest));
  if (!target.Commit(&error)) return job.Fail(kErrWrite, error);
  // A downloaded program's Mark of the Web goes onto the archive (-nozone: not).
  if (!HasSwitch(job.cmd, kNoZoneSwitch)) PassZoneMark(program, dest, job.out);
  job.out.Line(Msg<kMsgSfxTaken>(dest, program, SizeText(length + 1)));
  return kOk;
}

}  // namespace arc
