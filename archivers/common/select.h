// File selection for compression: turns the path entries of a command into
// the files and folders to store, each with its name inside the archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/fsys.h"

namespace arc {

enum class Recurse {
  kNone,       // a wildcard matches only the files directly in its folder
  kWildcards,  // a wildcard entry takes the whole tree below its folder (-r0)
  kAll,        // every entry recurses (-r)
};

struct SelectedFile {
  std::string diskPath;  // full path on disk
  std::string name;      // name in the archive, '/' separators
  FileInfo info;
};

// A file or folder that a selection leaves out, for the output: file links
// (a planted link would pull another file into the archive), folders that
// cannot be read, trees deeper than kMaxWalkDepth.
struct LeftOut {
  std::string path;
  std::string reason;
  int result;  // kErrRefused for a link, kErrOpen, kErrMemory for depth
};
enum : int { kMaxWalkDepth = 1024 };  // the message kMsgReasonTooDeep names it

// Splits a path entry at its last separator: base keeps the separator.
void SplitEntryPath(const std::string& path, std::string* base, std::string* rel);

// Told of the walk as it goes, before the command starts on its first file:
// found(context, count) after each file or folder looked at, with the number
// selected so far (all of *list); false stops the walk (the user cancelled).
struct SelectWatch {
  bool (*found)(void* context, uint64_t count);
  void* context;
};

// Adds what one entry names, with archive names relative to base:
//  - rel names a file: that file;
//  - rel names a folder: the folder and its whole tree;
//  - rel ends in a wildcard (dir/*.txt): the matching files of that folder,
//    with kWildcards or kAll the matching files and folders of its whole tree.
// Hidden and system files are included, and files with a reparse point that
// is no link (OneDrive placeholders, deduplicated files): they read as any
// other. Folder links are stored as folders and not entered; file links are
// left out. What is left out goes to *leftOut. Returns false with *error when
// the entry names nothing that exists, and with *stopped set when watch
// stopped the walk.
bool SelectEntry(const std::string& base, const std::string& rel, Recurse mode,
                 std::vector<SelectedFile>* list, std::vector<LeftOut>* leftOut, std::string* error,
                 const SelectWatch* watch = nullptr, bool* stopped = nullptr);

// Keeps the last of several selections with the same archive name (ASCII
// case ignored), in the order of their first appearance.
void RemoveDuplicateNames(std::vector<SelectedFile>* list);

}  // namespace arc
