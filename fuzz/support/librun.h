// Runs a library's own command handlers on an archive held in the in-memory
// file system, as a caller's command text would: the archive is put at
// C:\in\, the extraction goes to C:\out\, and afterwards nothing may exist
// outside those two folders and no name inside may hold a part that leaves
// the folder.
#pragma once
#include <cstdlib>
#include <string>

#include "common/frame.h"
#include "support/fuzzsupport.h"
#include "support/memfs.h"

namespace fuzz {

inline void PutFile(const std::string& path, const uint8_t* data, size_t size) {
  std::unique_ptr<arc::OutFile> f = arc::FsCreate(path, false);
  if (!f || !f->Write(data, size) || !f->Close()) abort();
}

inline bool InsideTheFolders(const std::string& path, bool, void*) {
  static const std::string in = "C:\\in", out = "C:\\out";
  if (path == in || path == out || path == in + "\\archive") return true;
  if (path.compare(0, out.size() + 1, out + "\\") != 0) abort();
  std::string rest = path.substr(out.size() + 1);
  RequireSafeParts(rest);
  return true;
}

// Runs one command text through the handler of its letter.
inline int RunHandler(const char* text) {
  QuietJob q;
  std::string error;
  if (!arc::ParseCommandText(text, &q.job.cmd, &error)) abort();
  for (int i = 0; i < arc::kLibrary.handlerCount; i++)
    if (arc::kLibrary.handlers[i].letter == q.job.cmd.letter) {
      int r = arc::kLibrary.handlers[i].run(q.job);
      CheckResult(r);
      return r;
    }
  abort();
}

// The archive bytes, tested and then extracted by the library's commands.
inline void TestAndExtract(const uint8_t* data, size_t size, const char* test, const char* extract) {
  arc::MemFsReset();
  arc::FsMakeDir("C:\\in");
  PutFile("C:\\in\\archive", data, size);
  RunHandler(test);
  RunHandler(extract);
  arc::MemFsForEach(InsideTheFolders, nullptr);
}

}  // namespace fuzz
