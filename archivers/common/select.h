// File selection for compression: turns the path entries of a command into
// the files and folders to store, each with its name inside the archive.
#pragma once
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

// Splits a path entry at its last separator: base keeps the separator.
void SplitEntryPath(const std::string& path, std::string* base, std::string* rel);

// Adds what one entry names, with archive names relative to base:
//  - rel names a file: that file;
//  - rel names a folder: the folder and its whole tree;
//  - rel ends in a wildcard (dir/*.txt): the matching files of that folder,
//    with kWildcards or kAll the matching files and folders of its whole tree.
// Hidden and system files are included; folder links are not entered.
// Returns false with *error when the entry names nothing that exists.
bool SelectEntry(const std::string& base, const std::string& rel, Recurse mode,
                 std::vector<SelectedFile>* list, std::string* error);

// Keeps the last of several selections with the same archive name (ASCII
// case ignored), in the order of their first appearance.
void RemoveDuplicateNames(std::vector<SelectedFile>* list);

}  // namespace arc
