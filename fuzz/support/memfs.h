// The frame's file-system interface (common/fsys.h) kept in memory, for the
// native fuzz programs, with helpers to reset and inspect the tree.
#pragma once
#include <cstddef>
#include <string>

#include "common/fsys.h"

namespace arc {

// Bytes all files together may hold; a write beyond fails like a full disk.
enum : unsigned long long { kMemFsLimit = 64ull << 20 };

void MemFsReset();
size_t MemFsCount();
// Calls fn for every path in the tree (in order) until it returns false.
bool MemFsForEach(bool (*fn)(const std::string& path, bool isDir, void* data), void* data);

}  // namespace arc
