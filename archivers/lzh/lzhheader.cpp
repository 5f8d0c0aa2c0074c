// LZH headers: CRC-16, method tags, reading levels 0 to 3, writing level 2.
#include "lzh.h"

#include <cstddef>
#include <cstring>

// Four tables: crcTable[0] is the usual one; crcTable[k][b] is the CRC of
// byte b followed by k zero bytes, so that four bytes are folded in at once.
static uint16_t crcTable[4][256];
static bool crcTableReady;

static void MakeCrcTable(void)
{
  for (unsigned i = 0; i < 256; i++) {
    unsigned c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    crcTable[0][i] = (uint16_t)c;
  }
  for (unsigned i = 0; i < 256; i++)
    for (int k = 1; k < 4; k++)
      crcTable[k][i] = (uint16_t)((crcTable[k - 1][i] >> 8) ^ crcTable[0][crcTable[k - 1][i] & 0xFF]);
  crcTableReady = true;
}

uint16_t LzhCrc16(uint16_t crc, const uint8_t* data, size_t size)
{
  if (!crcTableReady) MakeCrcTable();
  unsigned c = crc;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    unsigned x = c ^ (data[i] | (unsigned)data[i + 1] << 8);
    c = crcTable[3][x & 0xFF] ^ crcTable[2][x >> 8] ^ crcTable[1][data[i + 2]] ^ crcTable[0][data[i + 3]];
  }
  for (; i < size; i++) c = crcTable[0][(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return (uint16_t)c;
}

// ---- Method tags.
static const struct { const char* tag; int method; } methodTags[] = {
  {"-lh0-", LZH_METHOD_LH0}, {"-lhd-", LZH_METHOD_LHD}, {"-lh4-", LZH_METHOD_LH4},
  {"-lh5-", LZH_METHOD_LH5}, {"-lh6-", LZH_METHOD_LH6}, {"-lh7-", LZH_METHOD_LH7},
  {"-lz4-", LZH_METHOD_LZ4}, {"-lh1-", LZH_METHOD_OTHER}, {"-lh2-", LZH_METHOD_OTHER},
  {"-lh3-", LZH_METHOD_OTHER}, {"-lhx-", LZH_METHOD_OTHER}, {"-lzs-", LZH_METHOD_OTHER},
  {"-lz5-", LZH_METHOD_OTHER}, {"-pm0-", LZH_METHOD_OTHER}, {"-pm1-", LZH_METHOD_OTHER},
  {"-pm2-", LZH_METHOD_OTHER},
};

int LzhMethodFromTag(const uint8_t tag[5])
{
  for (const auto& m : methodTags)
    if (memcmp(m.tag, tag, 5) == 0) return m.method;
  return LZH_METHOD_UNKNOWN;
}

const char* LzhMethodTag(int method)
{
  for (const auto& m : methodTags)
    if (m.method == method && method != LZH_METHOD_OTHER) return m.tag;
  return "";
}

int LzhDictionaryBits(int method)
{
  switch (method) {
  case LZH_METHOD_LH4: return 12;
  case LZH_METHOD_LH5: return 13;
  case LZH_METHOD_LH6: return 15;
  case LZH_METHOD_LH7: return 16;
  }
  return 0;
}

// ---- Little-endian fields.
static unsigned Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
static uint32_t Get32(const uint8_t* p)
{
  return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}
static uint64_t Get64(const uint8_t* p) { return Get32(p) | ((uint64_t)Get32(p + 4) << 32); }
static void Put16(uint8_t* p, unsigned v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
static void Put32(uint8_t* p, uint32_t v)
{
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
static void Put64(uint8_t* p, uint64_t v)
{
  Put32(p, (uint32_t)v);
  Put32(p + 4, (uint32_t)(v >> 32));
}

static bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
static bool IsTrailByte(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Appends a stored name part to the entry's name: 0xFF, '/' and '\' become '\'
// (a trail byte 0x5C stays in its character), a lead byte without a valid trail
// byte becomes '_', control bytes become '_'. Returns false when the name grows
// past LZH_MAX_NAME.
static bool AppendNamePart(LzhEntry* e, const uint8_t* p, size_t n)
{
  for (size_t i = 0; i < n; i++) {
    uint8_t c = p[i];
    uint8_t out[2];
    size_t k = 1;
    if (IsLeadByte(c) && i + 1 < n && IsTrailByte(p[i + 1])) {
      out[0] = c;
      out[1] = p[++i];
      k = 2;
    } else if (c == 0xFF || c == '/' || c == '\\') {
      out[0] = '\\';
    } else if (c < 0x20 || IsLeadByte(c) || c == 0x7F) {
      out[0] = '_';
    } else {
      out[0] = c;
    }
    if (e->nameSize + k > LZH_MAX_NAME) return false;
    memcpy(e->name + e->nameSize, out, k);
    e->nameSize += k;
  }
  e->name[e->nameSize] = 0;
  return true;
}

// Ends a folder part with one '\' when it has any text and lacks it.
static bool EndFolderPart(LzhEntry* e)
{
  if (e->nameSize == 0 || e->name[e->nameSize - 1] == '\\') {
    // a trailing '\' could be a trail byte: check from the start
    size_t i = 0;
    bool lastIsSeparator = false;
    while (i < e->nameSize) {
      if (IsLeadByte((uint8_t)e->name[i]) && i + 1 < e->nameSize) { i += 2; lastIsSeparator = false; }
      else { lastIsSeparator = e->name[i] == '\\'; i++; }
    }
    if (e->nameSize == 0 || lastIsSeparator) return true;
  }
  if (e->nameSize + 1 > LZH_MAX_NAME) return false;
  e->name[e->nameSize++] = '\\';
  e->name[e->nameSize] = 0;
  return true;
}

// Cuts trailing separators (not trail bytes) off the name, for folder entries.
static void TrimTrailingSeparators(LzhEntry* e)
{
  for (;;) {
    size_t i = 0, last = (size_t)-1;
    while (i < e->nameSize) {
      if (IsLeadByte((uint8_t)e->name[i]) && i + 1 < e->nameSize) i += 2;
      else { if (e->name[i] == '\\') last = i; i++; }
    }
    if (e->nameSize == 0 || last != e->nameSize - 1) return;
    e->name[--e->nameSize] = 0;
  }
}

bool LzhLooksLikeHeader(const uint8_t* data, size_t size)
{
  if (size < 22) return false;
  const uint8_t* t = data + 2;
  return t[0] == '-' && t[4] == '-' && LzhMethodFromTag(t) != LZH_METHOD_UNKNOWN;
}

// Unix seconds to FILETIME and back.
static const uint64_t unixEpochAsFileTime = 116444736000000000ULL;

// Walks the extended headers at data[pos..end) whose first size is firstSize.
// Levels 1 to 3 share their layout: type, data, size of the next one; the
// size fields are fieldSize bytes (2, or 4 at level 3) and count the whole
// header. Fills name parts and attributes into e; *total receives the bytes
// walked.
struct ExtNames {
  const uint8_t* file; size_t fileSize; bool hasFile;
  const uint8_t* folder; size_t folderSize; bool hasFolder;
  const uint8_t* wideFile; size_t wideFileSize; bool hasWideFile;
  const uint8_t* wideFolder; size_t wideFolderSize; bool hasWideFolder;
  size_t crcOffset; bool hasCrc;
};

static int WalkExtendedHeaders(const uint8_t* data, size_t pos, size_t end, uint32_t firstSize,
                               size_t fieldSize, LzhEntry* e, ExtNames* names, size_t* total)
{
  size_t start = pos;
  uint32_t size = firstSize;
  while (size != 0) {
    if (size < fieldSize + 1) return LZH_HEADER_BAD;
    if (size > end - pos) return end < LZH_MAX_HEADER ? LZH_HEADER_TRUNCATED : LZH_HEADER_BAD;
    const uint8_t* h = data + pos;
    const uint8_t* body = h + 1;
    size_t n = size - fieldSize - 1;
    switch (h[0]) {
    case 0x00:  // common header: header CRC (LHa for OS-9/68K adds two bytes after it)
      if (n >= 2) { names->crcOffset = pos + 1; names->hasCrc = true; }
      break;
    case 0x01: names->file = body; names->fileSize = n; names->hasFile = true; break;
    case 0x02: names->folder = body; names->folderSize = n; names->hasFolder = true; break;
    case LZH_EXT_WIDE_FILE: names->wideFile = body; names->wideFileSize = n; names->hasWideFile = true; break;
    case LZH_EXT_WIDE_FOLDER: names->wideFolder = body; names->wideFolderSize = n; names->hasWideFolder = true; break;
    case 0x40: if (n >= 2) e->attributes = Get16(body); break;
    case 0x41:
      if (n >= 24) {
        e->creationTime = Get64(body);
        e->writeTime = Get64(body + 8);
        e->accessTime = Get64(body + 16);
        e->hasWindowsTimes = true;
      }
      break;
    case 0x42:
      if (n >= 16) { e->packedSize = Get64(body); e->originalSize = Get64(body + 8); }
      break;
    case 0x54:
      if (n >= 4) { e->unixTime = (int32_t)Get32(body); e->hasUnixTime = true; }
      break;
    default: break;
    }
    pos += size;
    size = fieldSize == 4 ? Get32(data + pos - 4) : Get16(data + pos - 2);
  }
  *total = pos - start;
  return LZH_HEADER_OK;
}

// A UTF-16LE name part of an extended header into out: separators (0xFFFF,
// '/', '\') become '\', control characters '_'; a folder part ends with one
// '\'. An odd last byte is left out. False when it is longer than
// LZH_MAX_NAME code units.
static bool TakeWidePart(const uint8_t* p, size_t n, bool folder, uint16_t* out, size_t* outSize)
{
  size_t k = 0;
  for (size_t i = 0; i + 1 < n; i += 2) {
    unsigned c = p[i] | (p[i + 1] << 8);
    if (c == 0xFFFF || c == '/' || c == '\\') c = '\\';
    else if (c < 0x20 || c == 0x7F) c = '_';
    if (k >= LZH_MAX_NAME) return false;
    out[k++] = (uint16_t)c;
  }
  if (folder && k > 0 && out[k - 1] != '\\') {
    if (k >= LZH_MAX_NAME) return false;
    out[k++] = '\\';
  }
  *outSize = k;
  return true;
}

static int BuildName(LzhEntry* e, const ExtNames* names, const uint8_t* baseName, size_t baseSize)
{
  e->nameSize = 0;
  e->name[0] = 0;
  if (names->hasWideFile) {
    if (!TakeWidePart(names->wideFile, names->wideFileSize, false, e->wideFile, &e->wideFileSize))
      return LZH_HEADER_NAME_TOO_LONG;
    e->hasWideFile = true;
  }
  if (names->hasWideFolder) {
    if (!TakeWidePart(names->wideFolder, names->wideFolderSize, true, e->wideFolder, &e->wideFolderSize))
      return LZH_HEADER_NAME_TOO_LONG;
    e->hasWideFolder = true;
  }
  if (names->hasFolder) {
    if (!AppendNamePart(e, names->folder, names->folderSize)) return LZH_HEADER_NAME_TOO_LONG;
    if (!EndFolderPart(e)) return LZH_HEADER_NAME_TOO_LONG;
  }
  e->folderPartSize = e->nameSize;
  const uint8_t* f = names->hasFile ? names->file : baseName;
  size_t fn = names->hasFile ? names->fileSize : baseSize;
  if (!AppendNamePart(e, f, fn)) return LZH_HEADER_NAME_TOO_LONG;
  if (e->isFolder) TrimTrailingSeparators(e);
  if (e->folderPartSize > e->nameSize) e->folderPartSize = e->nameSize;
  return LZH_HEADER_OK;
}

// Unix LHa stores a symbolic link as a -lhd- entry named "name|target": the
// name keeps the part before the first '|' (no trail byte), the target follows
// after a terminator.
static void SplitLink(LzhEntry* e)
{
  for (size_t i = 0; i < e->nameSize; i++) {
    if (IsLeadByte((uint8_t)e->name[i]) && i + 1 < e->nameSize) { i++; continue; }
    if (e->name[i] != '|') continue;
    e->isLink = true;
    e->isFolder = false;
    e->linkTargetSize = e->nameSize - i - 1;
    e->name[i] = 0;
    e->nameSize = i;
    return;
  }
}

bool LzhNamesDestination(bool isFolder, const char* name, size_t nameSize)
{
  if (!isFolder) return false;
  for (size_t i = 0; i < nameSize; i++)
    if (name[i] != '.' && name[i] != '\\') return false;
  // ".." would be the folder above: not the destination
  for (size_t i = 0; i + 1 < nameSize; i++)
    if (name[i] == '.' && name[i + 1] == '.') return false;
  return true;
}

int LzhReadHeader(const uint8_t* data, size_t size, LzhEntry* e, size_t* headerSize)
{
  memset(e, 0, offsetof(LzhEntry, wideFile));
  *headerSize = 0;
  if (size == 0 || data[0] == 0) {
    // A level-2 header whose size has a low byte of 0 also starts with 0.
    if (!(size >= 22 && data[20] == 2 && LzhLooksLikeHeader(data, size))) return LZH_HEADER_END;
  }
  if (size < 22) return LZH_HEADER_TRUNCATED;
  memcpy(e->tag, data + 2, 5);
  e->method = LzhMethodFromTag(e->tag);
  if (e->method == LZH_METHOD_UNKNOWN) return LZH_HEADER_BAD;
  e->packedSize = Get32(data + 7);
  e->originalSize = Get32(data + 11);
  e->level = data[20];
  ExtNames names;
  memset(&names, 0, sizeof names);
  int r;
  if (e->level == 0 || e->level == 1) {
    size_t total = (size_t)data[0] + 2;
    size_t nameLen = data[21];
    if (total > size) return LZH_HEADER_TRUNCATED;
    size_t need = 22 + nameLen + 2 + (e->level == 1 ? 3 : 0);
    if (total < need) return LZH_HEADER_BAD;
    unsigned sum = 0;
    for (size_t i = 2; i < total; i++) sum += data[i];
    if ((sum & 0xFF) != data[1]) return LZH_HEADER_BAD_CRC;
    e->dosTime = Get32(data + 15);
    e->attributes = e->level == 0 ? data[19] : 0;
    e->crc = (uint16_t)Get16(data + 22 + nameLen);
    if (total > 24 + nameLen) e->osId = data[24 + nameLen];
    size_t headerEnd = total;
    if (e->level == 1) {
      size_t walked = 0;
      size_t end = size < (size_t)LZH_MAX_HEADER ? size : (size_t)LZH_MAX_HEADER;
      r = WalkExtendedHeaders(data, total, end, Get16(data + total - 2), 2, e, &names, &walked);
      if (r != LZH_HEADER_OK) return r;
      // The stored size of a level-1 entry counts its extended headers.
      if (e->packedSize < walked) return LZH_HEADER_BAD;
      e->packedSize -= walked;
      headerEnd += walked;
    }
    e->isFolder = e->method == LZH_METHOD_LHD || (e->attributes & 0x10) != 0;
    *headerSize = headerEnd;
    r = BuildName(e, &names, data + 22, nameLen);
    if (r != LZH_HEADER_OK) return r;
  } else if (e->level == 2 || e->level == 3) {
    // Level 2: a 16-bit header size at offset 0, the extended headers from 24.
    // Level 3: the word size 4 at offset 0, a 32-bit header size at 24, the
    // extended headers (with 32-bit size fields) from 28.
    size_t fieldSize = e->level == 3 ? 4 : 2;
    size_t base = e->level == 3 ? 32 : 26;
    if (e->level == 3 && Get16(data) != 4) return LZH_HEADER_BAD;
    if (size < base) return LZH_HEADER_TRUNCATED;
    uint64_t stated = e->level == 3 ? Get32(data + 24) : Get16(data);
    // LHa for OS-9/68K stores the size of the level-2 header without its
    // first two bytes.
    if (e->level == 2 && data[23] == 'K') stated += 2;
    if (stated < base) return LZH_HEADER_BAD;
    if (stated > LZH_MAX_HEADER) return LZH_HEADER_BAD;
    size_t total = (size_t)stated;
    if (total > size) return LZH_HEADER_TRUNCATED;
    e->unixTime = (int32_t)Get32(data + 15);
    e->hasUnixTime = true;
    e->crc = (uint16_t)Get16(data + 21);
    e->osId = data[23];
    size_t walked = 0;
    uint32_t first = fieldSize == 4 ? Get32(data + 28) : Get16(data + 24);
    r = WalkExtendedHeaders(data, base, total, first, fieldSize, e, &names, &walked);
    if (r == LZH_HEADER_TRUNCATED) r = LZH_HEADER_BAD;  // past its own stated size
    if (r != LZH_HEADER_OK) return r;
    // One padding byte may follow the last extended header.
    if (base + walked + 1 < total) return LZH_HEADER_BAD;
    if (names.hasCrc) {
      uint16_t stored = (uint16_t)Get16(data + names.crcOffset);
      uint8_t zero[2] = {0, 0};
      uint16_t c = LzhCrc16(0, data, names.crcOffset);
      c = LzhCrc16(c, zero, 2);
      c = LzhCrc16(c, data + names.crcOffset + 2, total - names.crcOffset - 2);
      if (c != stored) return LZH_HEADER_BAD_CRC;
    }
    e->isFolder = e->method == LZH_METHOD_LHD || (e->attributes & 0x10) != 0;
    *headerSize = total;
    r = BuildName(e, &names, nullptr, 0);
    if (r != LZH_HEADER_OK) return r;
  } else {
    return LZH_HEADER_BAD;
  }
  // A folder may have no name of its own (it is then the folder the archive
  // was made in); a file must have one.
  if (e->nameSize == 0 && !e->isFolder) return LZH_HEADER_BAD;
  if (e->method == LZH_METHOD_LHD) SplitLink(e);
  if (e->method == LZH_METHOD_LHD && (e->packedSize != 0 || e->originalSize != 0)) return LZH_HEADER_BAD;
  if ((e->method == LZH_METHOD_LH0 || e->method == LZH_METHOD_LZ4) && e->packedSize != e->originalSize)
    return LZH_HEADER_BAD;
  return LZH_HEADER_OK;
}

// ---- Writing level 2.
bool LzhSetWideName(LzhEntry* e, const uint16_t* folder, size_t folderSize, const uint16_t* file, size_t fileSize)
{
  if (folderSize > LZH_MAX_NAME || fileSize > LZH_MAX_NAME) return false;
  e->hasWideFolder = folderSize != 0;
  e->wideFolderSize = folderSize;
  if (folderSize) memcpy(e->wideFolder, folder, folderSize * 2);
  e->hasWideFile = fileSize != 0;
  e->wideFileSize = fileSize;
  if (fileSize) memcpy(e->wideFile, file, fileSize * 2);
  return true;
}

static size_t PutExt(uint8_t* out, size_t pos, uint8_t type, const uint8_t* body, size_t n)
{
  // the size of this header goes into the "next size" field before it
  Put16(out + pos - 2, (unsigned)(n + 3));
  out[pos] = type;
  if (n) memcpy(out + pos + 1, body, n);
  Put16(out + pos + 1 + n, 0);
  return pos + n + 3;
}

size_t LzhWriteHeader(const LzhEntry* e, uint8_t* out)
{
  // Split the name at its last separator that is no trail byte.
  size_t n = e->nameSize;
  while (n > 0) {  // a folder entry may end with separators
    size_t i = 0, last = (size_t)-1;
    while (i < n) {
      if (IsLeadByte((uint8_t)e->name[i]) && i + 1 < n) i += 2;
      else { if (e->name[i] == '\\') last = i; i++; }
    }
    if (last != n - 1) break;
    n--;
  }
  if (n == 0 || n > LZH_MAX_NAME) return 0;
  size_t split = 0;  // bytes of the folder part, separator included
  for (size_t i = 0; i < n;) {
    if (IsLeadByte((uint8_t)e->name[i]) && i + 1 < n) i += 2;
    else { if (e->name[i] == '\\') split = i + 1; i++; }
  }
  // The folder part (all of a folder entry's name) goes into the folder header
  // with 0xFF for each separator that is no trail byte, ending with 0xFF.
  size_t folderEnd = e->isFolder ? n : split;
  uint8_t folder[LZH_MAX_NAME + 2];
  size_t folderSize = 0;
  for (size_t i = 0; i < folderEnd;) {
    if (IsLeadByte((uint8_t)e->name[i]) && i + 1 < folderEnd) {
      folder[folderSize++] = (uint8_t)e->name[i];
      folder[folderSize++] = (uint8_t)e->name[i + 1];
      i += 2;
    } else {
      folder[folderSize++] = e->name[i] == '\\' ? 0xFF : (uint8_t)e->name[i];
      i++;
    }
  }
  if (e->isFolder) folder[folderSize++] = 0xFF;
  const uint8_t* file = (const uint8_t*)e->name + split;
  size_t fileSize = e->isFolder ? 0 : n - split;

  memset(out, 0, 26);
  memcpy(out + 2, e->tag, 5);
  Put32(out + 7, (uint32_t)e->packedSize);
  Put32(out + 11, (uint32_t)e->originalSize);
  int64_t unixTime = e->hasWindowsTimes && e->writeTime >= unixEpochAsFileTime
                         ? (int64_t)((e->writeTime - unixEpochAsFileTime) / 10000000ULL)
                         : e->unixTime;
  Put32(out + 15, (uint32_t)unixTime);
  out[19] = 0x20;
  out[20] = 2;
  Put16(out + 21, e->crc);
  out[23] = 'w';
  size_t pos = 26;
  uint8_t zero[2] = {0, 0};
  pos = PutExt(out, pos, 0x00, zero, 2);
  pos = PutExt(out, pos, 0x01, file, fileSize);
  if (e->hasWideFile && e->wideFileSize) {
    if (e->wideFileSize > LZH_MAX_NAME) return 0;
    uint8_t w[2 * LZH_MAX_NAME];
    for (size_t i = 0; i < e->wideFileSize; i++) Put16(w + 2 * i, e->wideFile[i]);
    pos = PutExt(out, pos, LZH_EXT_WIDE_FILE, w, 2 * e->wideFileSize);
  }
  if (folderSize) pos = PutExt(out, pos, 0x02, folder, folderSize);
  if (e->hasWideFolder && e->wideFolderSize) {
    // 0xFFFF for each separator, and one at the end, as the folder header has 0xFF
    if (e->wideFolderSize > LZH_MAX_NAME) return 0;
    uint8_t w[2 * (LZH_MAX_NAME + 1)];
    size_t k = 0;
    for (size_t i = 0; i < e->wideFolderSize; i++, k++)
      Put16(w + 2 * k, e->wideFolder[i] == '\\' || e->wideFolder[i] == '/' ? 0xFFFF : e->wideFolder[i]);
    if (e->wideFolder[e->wideFolderSize - 1] != '\\') Put16(w + 2 * k++, 0xFFFF);
    pos = PutExt(out, pos, LZH_EXT_WIDE_FOLDER, w, 2 * k);
  }
  uint8_t attr[2];
  Put16(attr, e->attributes & 0xFFFF);
  pos = PutExt(out, pos, 0x40, attr, 2);
  if (e->hasWindowsTimes) {
    uint8_t t[24];
    Put64(t, e->creationTime);
    Put64(t + 8, e->writeTime);
    Put64(t + 16, e->accessTime);
    pos = PutExt(out, pos, 0x41, t, 24);
  }
  if (e->originalSize > 0xFFFFFFFFULL || e->packedSize > 0xFFFFFFFFULL) {
    uint8_t s[16];
    Put64(s, e->packedSize);
    Put64(s + 8, e->originalSize);
    pos = PutExt(out, pos, 0x42, s, 16);
  }
  // A header size with a low byte of 0 would read as the end of the archive.
  if ((pos & 0xFF) == 0) out[pos++] = 0;
  Put16(out, (unsigned)pos);
  Put16(out + 27, LzhCrc16(0, out, pos));
  return pos;
}

void LzhPatchHeader(uint8_t* out, size_t total, const uint8_t tag[5], uint64_t packedSize,
                    uint64_t originalSize, uint16_t crc)
{
  memcpy(out + 2, tag, 5);
  Put32(out + 7, (uint32_t)packedSize);
  Put32(out + 11, (uint32_t)originalSize);
  Put16(out + 21, crc);
  size_t pos = 26;
  unsigned size = Get16(out + 24);
  while (size >= 3 && pos + size <= total) {
    if (out[pos] == 0x42 && size >= 19) {
      Put64(out + pos + 1, packedSize);
      Put64(out + pos + 9, originalSize);
    }
    pos += size;
    size = Get16(out + pos - 2);
  }
  Put16(out + 27, 0);
  Put16(out + 27, LzhCrc16(0, out, total));
}
