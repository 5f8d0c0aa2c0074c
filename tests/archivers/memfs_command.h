// What the tests of the libraries' commands over the memory file system
// (fuzz/support/memfs) share: failures counted by row, one command run
// through the library's own table, and files put on the tree.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/frame.h"
#include "support/fuzzsupport.h"
#include "support/memfs.h"

namespace memfstest {

inline int& Failures() {
  static int failures = 0;
  return failures;
}

inline void Expect(bool ok, const std::string& row, const std::string& what) {
  if (ok) return;
  Failures()++;
  printf("FAIL %s: %s\n", row.c_str(), what.c_str());
}

// One command's result and output lines.
struct Ran {
  int result = -1;
  std::vector<std::string> lines;
  size_t Count(const std::string& part) const {
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  // The first line that holds part, or -1.
  int Find(const std::string& part) const {
    for (size_t i = 0; i < lines.size(); i++)
      if (lines[i].find(part) != std::string::npos) return int(i);
    return -1;
  }
  std::string Text() const {
    std::string t;
    for (const std::string& l : lines) t += "\n    " + l;
    return t;
  }
};

// Runs a command text through the library's handler for its letter (with
// progress: that progress window in place of a quiet one; with password: as
// the -p switch gives it, ASCII only).
inline Ran Run(const std::string& text, arc::Progress* progress = nullptr, const char* password = nullptr) {
  fuzz::QuietJob q;
  if (progress) q.job.progress = progress;
  if (password) {
    std::u16string wide(password, password + strlen(password));
    q.job.password.Give(password, strlen(password), wide.data(), wide.size());
  }
  Ran ran;
  std::string error;
  if (!arc::ParseCommandText(text.c_str(), &q.job.cmd, &error)) abort();
  for (int i = 0; i < arc::kLibrary.handlerCount; i++)
    if (arc::kLibrary.handlers[i].letter == q.job.cmd.letter) ran.result = arc::kLibrary.handlers[i].run(q.job);
  ran.lines = q.job.out.Lines();
  return ran;
}

inline void Put(const std::string& path, const std::string& data) {
  std::unique_ptr<arc::OutFile> f = arc::FsCreate(path, false);
  if (!f || !f->Write(data.data(), data.size()) || !f->Close()) abort();
}

}  // namespace memfstest
