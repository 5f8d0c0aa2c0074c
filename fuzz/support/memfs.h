// The frame's file-system interface (common/fsys.h) kept in memory, for the
// native fuzz programs, with helpers to reset and inspect the tree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fsys.h"

namespace arc {

// Bytes all files together may hold; a write beyond fails like a full disk.
enum : unsigned long long { kMemFsLimit = 64ull << 20 };

void MemFsReset();
// What FsWorkerThreads reports (0 unless set): the decoders that use worker
// threads, as on a machine of several cores, for the programs that set it.
void MemFsSetWorkerThreads(int n);
size_t MemFsCount();
// Named streams: files on the volume drive ("N:") have them, as on NTFS, and
// with failWrites every write of one fails there; the other volumes have
// none, as under Wine, where "file:name" is a file of that very name.
// MemFsReset leaves no volume with streams.
void MemFsSetStreamVolume(const std::string& drive, bool failWrites);
// A stream of a file on that volume, set or read straight, for the tests.
bool MemFsPutStream(const std::string& path, const std::string& name, const std::string& data);
bool MemFsGetStream(const std::string& path, const std::string& name, std::string* data);
// Calls fn for every path in the tree (in order) until it returns false.
bool MemFsForEach(bool (*fn)(const std::string& path, bool isDir, void* data), void* data);
// Puts a file or (with kAttrDirectory) a folder with the given attributes and
// reparse tag, as another program could have made it (any name, also one that
// Win32 would trim): the seam for what Wine cannot make.
void MemFsPut(const std::string& path, const std::string& data, uint32_t attrib, uint32_t reparseTag = 0);

}  // namespace arc
