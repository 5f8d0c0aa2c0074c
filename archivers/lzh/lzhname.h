// The name of an LZH entry as the libraries use it: UTF-8, from the UTF-16
// name headers where the archive has them (the frame's text helpers, so not
// in lzhinfo.h, which the format code shares with programs without them).
#pragma once
#include <string>

#include "common/text.h"
#include "lzhinfo.h"

// The entry's name in UTF-8 with '\' separators: each part (folder, file)
// from its UTF-16 header when there is one, else the code-page form through
// ansiToUtf8. A Unix link keeps its code-page name.
inline std::string LzhNameUtf8(const LzhEntryInfo& e, std::string (*ansiToUtf8)(const std::string&)) {
  if (e.isLink || (!e.hasWideFile && !e.hasWideFolder)) return ansiToUtf8(e.name);
  std::string folder = e.hasWideFolder ? arc::Utf16ToUtf8(e.wideFolder) : ansiToUtf8(e.name.substr(0, e.folderPartSize));
  std::string file = e.hasWideFile ? arc::Utf16ToUtf8(e.wideFile) : ansiToUtf8(e.name.substr(e.folderPartSize));
  std::string name = folder + file;
  if (e.isFolder)
    while (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}
