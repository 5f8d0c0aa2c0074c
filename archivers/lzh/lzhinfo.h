// An entry of an LZH archive without its name buffer, for the entry lists of
// whole archives: LzhEntry keeps room for the longest name (LZH_MAX_NAME + 1
// bytes, about 1 KB), which a list of a few hundred thousand entries of a
// small archive cannot afford. The name is kept as long as it is.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "lzh.h"

struct LzhEntryInfo {
  uint8_t tag[5];
  int method;
  int level;
  uint64_t packedSize;
  uint64_t originalSize;
  uint16_t crc;
  uint8_t osId;
  uint32_t attributes;
  bool isFolder;
  bool hasWindowsTimes;
  uint64_t creationTime, writeTime, accessTime;
  bool hasUnixTime;
  int64_t unixTime;
  uint32_t dosTime;
  std::string name;  // as stored (see LzhEntry::name)
  bool isLink;       // a Unix link (see LzhEntry::isLink), with its target as stored
  std::string linkTarget;
  size_t folderPartSize;  // see LzhEntry
  bool hasWideFile, hasWideFolder;
  std::u16string wideFile, wideFolder;  // the UTF-16 name parts (see LzhEntry)
};

// Everything of a parsed header that a list keeps.
inline void LzhTakeInfo(const LzhEntry& e, LzhEntryInfo* info) {
  memcpy(info->tag, e.tag, sizeof info->tag);
  info->method = e.method;
  info->level = e.level;
  info->packedSize = e.packedSize;
  info->originalSize = e.originalSize;
  info->crc = e.crc;
  info->osId = e.osId;
  info->attributes = e.attributes;
  info->isFolder = e.isFolder;
  info->hasWindowsTimes = e.hasWindowsTimes;
  info->creationTime = e.creationTime;
  info->writeTime = e.writeTime;
  info->accessTime = e.accessTime;
  info->hasUnixTime = e.hasUnixTime;
  info->unixTime = e.unixTime;
  info->dosTime = e.dosTime;
  info->name.assign(e.name, e.nameSize);
  info->isLink = e.isLink;
  if (e.isLink) info->linkTarget.assign(e.name + e.nameSize + 1, e.linkTargetSize);
  else info->linkTarget.clear();
  info->folderPartSize = e.folderPartSize;
  info->hasWideFile = e.hasWideFile;
  info->hasWideFolder = e.hasWideFolder;
  // made only when there is one: most entries have none
  if (e.hasWideFile) info->wideFile = std::u16string((const char16_t*)e.wideFile, e.wideFileSize);
  else info->wideFile.clear();
  if (e.hasWideFolder) info->wideFolder = std::u16string((const char16_t*)e.wideFolder, e.wideFolderSize);
  else info->wideFolder.clear();
}

