// ZIP reader and writer (APPNOTE 6.3): local headers, central directory, Zip64
// end records and extra fields, the extended timestamp (0x5455) and the
// Info-ZIP Unicode Path field (0x7075).
#include "sevenzip/zipformat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/fsys.h"
#include "common/multistream.h"
#include "common/text.h"
#include "sevenzip/zipcrypt.h"
#include "sevenzip/zipmethods.h"

namespace sz {

using arc::Get16;
using arc::Get32;
using arc::Get64;
using arc::Put16;
using arc::Put32;
using arc::Put64;

// Get32 reads little-endian, so a signature such as 0x04034b50 stands in the file as the bytes 50
// 4B 03 04, "PK" followed by 3 and 4.
static const uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
static const uint32_t kEnd64Sig = 0x06064b50, kLocator64Sig = 0x07064b50, kDescriptorSig = 0x08074b50;
// In a 32-bit field this value is itself the mark for "look in the Zip64 field". A size or offset
// of exactly 0xFFFFFFFF therefore needs Zip64 too, which is why the writer compares with >= and
// the reader with ==.
static const uint64_t kMax32 = 0xFFFFFFFFu;
static const size_t kChunk = 1 << 18;
// The central directory is read whole; beyond this it is refused.
static const uint64_t kMaxCentral = 256u << 20;

// Continues a running CRC: pass 0 for the first block and the previous result for the next ones.
// zlib's length argument is a uInt, so a larger block goes through in steps of 1 GB; a size cast
// in one go would lose its high bits on 64-bit builds. Size 0 gives crc back unchanged.
uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  const Bytef* p = (const Bytef*)data;
  while (size > 0) {
    uInt n = size > 0x40000000 ? 0x40000000 : uInt(size);
    crc = uint32_t(crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

// Steps through an extra block one field at a time. The caller sets *at to 0 and passes it back
// untouched; each success moves it past the field returned. The data pointer points into p, so it
// lives only as long as the block. False means the end, or a field whose stated size runs past the
// block; the outputs are then left as they were.
bool NextExtraField(const uint8_t* p, size_t n, size_t* at, uint16_t* id, const uint8_t** data, size_t* size) {
  size_t i = *at;
  // Zero bytes where a field should start are padding (no field has the id
  // 0), left by tools that align the data: they are stepped over.
  if (i + 2 <= n && Get16(p + i) == 0)
    while (i < n && p[i] == 0) i++;
  // A field is a 2-byte id, a 2-byte size and the data. Both tests are needed before anything is
  // handed out: the first covers the 4 header bytes, the second the data. With n = 10 and i = 0, a
  // size of 6 just fits and 7 ends the walk.
  if (i + 4 > n) return false;
  size_t fsz = Get16(p + i + 2);
  if (i + 4 + fsz > n) return false;
  *id = uint16_t(Get16(p + i));
  *data = p + i + 4;
  *size = fsz;
  *at = i + 4 + fsz;
  return true;
}

// Finds extra field id in an extra block; gives its data and size.
static bool FindExtra(const uint8_t* p, size_t n, uint16_t id, const uint8_t** data, size_t* size) {
  // The first field with the id wins. When none matches, data and size may still hold the last
  // field walked over, so callers must use them only after true.
  size_t at = 0;
  uint16_t fid;
  while (NextExtraField(p, n, &at, &fid, data, size))
    if (fid == id) return true;
  return false;
}

// The extra block without field id.
static std::vector<uint8_t> WithoutExtra(const uint8_t* p, size_t n, uint16_t id) {
  std::vector<uint8_t> out;
  size_t at = 0;
  uint16_t fid;
  const uint8_t* f;
  size_t fn;
  // The data pointer stands 4 bytes after the field's start, so f - 4 takes the id and size along
  // and the field is copied whole. Padding and a cut-off tail are not copied, since NextExtraField
  // does not return them.
  while (NextExtraField(p, n, &at, &fid, &f, &fn))
    if (fid != id) out.insert(out.end(), f - 4, f + fn);
  return out;
}

// Where an end record says the central directory is, after the Zip64 end
// record when a locator points to one, and the parts of a split archive.
struct ZipDirectory {
  // The offset is the directory's place as the archive records it, with its part's start added;
  // shift is what must be added on top to reach the real place in the stream. Entry offsets need
  // the same shift.
  uint64_t count = 0, size = 0, offset = 0, end = 0, shift = 0;
  std::vector<uint64_t> diskStart;
};

// Checks one candidate end record: e points to its 22 fixed bytes and endPos is its position in
// the stream. The values come from the end record first and are replaced by those of the Zip64
// record if a locator stands right before it. On failure d may be half filled, so Open gives each
// candidate a fresh one.
static int LocateDirectory(arc::InStream& in, uint64_t endPos, const uint8_t* e, ZipDirectory* d,
                           std::string* error) {
  d->count = Get16(e + 10);
  d->size = Get32(e + 12);
  uint64_t cdOffset = Get32(e + 16);
  d->end = endPos;  // where the central directory should end
  // A split ZIP (its parts read as one stream): offsets count from the start
  // of the part that the disk numbers name.
  uint32_t lastDisk = Get16(e + 4), cdDisk = Get16(e + 6);
  d->diskStart.assign(1, 0);
  // When the input is one stream made of several parts, the start of each part is needed to turn
  // an offset within a part into one within the stream. For another kind of stream the list stays
  // a single 0.
  if (arc::MultiInStream* parts = dynamic_cast<arc::MultiInStream*>(&in)) d->diskStart = parts->Starts();
  uint8_t loc[20];
  if (endPos >= 20 && arc::ReadAt(in, endPos - 20, loc, 20) && Get32(loc) == kLocator64Sig) {
    uint64_t pos64 = Get64(loc + 8);
    uint32_t locDisk = Get32(loc + 4);
    if (locDisk > 0 && locDisk < d->diskStart.size()) pos64 += d->diskStart[locDisk];
    uint8_t e64[56];
    // The record must end at or before the locator, which itself takes the 20 bytes in front of
    // the end record. Without the signature test a wrong offset would have unrelated bytes taken
    // for sizes.
    bool found = pos64 + 56 <= endPos - 20 && arc::ReadAt(in, pos64, e64, 56) && Get32(e64) == kEnd64Sig;
    // After a program part the locator's offset is short by the part's
    // size: the record is then the one right before the locator.
    if (!found && endPos >= 20 + 56) {
      pos64 = endPos - 20 - 56;
      // The fallback only fits a record of the minimal 56 bytes, so its size field must say 44: 56
      // less the 4-byte signature and the 8-byte size field itself. Finish writes exactly that
      // form.
      found = arc::ReadAt(in, pos64, e64, 56) && Get32(e64) == kEnd64Sig && Get64(e64 + 4) == 44;
    }
    // A locator without its record is damage. The 32-bit values of the end record may be mere
    // 0xFFFFFFFF marks in such an archive, so they are not used instead.
    if (!found) {
      *error = arc::Msg<arc::kMsgDamagedZipZip64End>();
      return arc::kErrDamaged;
    }
    d->count = Get64(e64 + 32);
    d->size = Get64(e64 + 40);
    cdOffset = Get64(e64 + 48);
    d->end = pos64;
    lastDisk = Get32(e64 + 16);
    cdDisk = Get32(e64 + 20);
  }
  if (lastDisk == 0) {
    // Offsets in such an archive count from the start of the whole, not of a piece. The starts
    // taken from the stream must go, or they would be added to offsets that are already complete.
    d->diskStart.assign(1, 0);  // one archive, perhaps cut into pieces by bytes (NAME.zip.001, ...)
  } else if (d->diskStart.size() != uint64_t(lastDisk) + 1) {
    *error = arc::Msg<arc::kMsgSplitZipParts>((unsigned long long)lastDisk + 1,
                                              (unsigned long long)d->diskStart.size());
    return arc::kErrNoInput;
  }
  // This must come before the list is indexed below. For an archive in one part the list has one
  // element, so any directory disk other than 0 is refused here.
  if (cdDisk >= d->diskStart.size()) {
    *error = arc::Msg<arc::kMsgDamagedZipDisk>();
    return arc::kErrDamaged;
  }
  cdOffset += d->diskStart[cdDisk];
  // The first test keeps d->end - d->size from wrapping below zero when the shift is computed; the
  // second bounds the buffer that Open allocates for the directory.
  if (d->size > d->end || d->size > kMaxCentral) {
    *error = arc::Msg<arc::kMsgDamagedZipCentralSize>();
    return arc::kErrDamaged;
  }
  // Data in front of the archive (a program stub) shifts every offset.
  d->shift = 0;
  // The directory should end exactly where the end record (or the Zip64 one) begins. With a
  // recorded offset of 700, a size of 100 and an end at 1000, the directory really starts at 900,
  // so the shift is 200. A sum greater than the end means bytes are missing, which no shift can
  // mend.
  if (cdOffset + d->size != d->end) {
    if (cdOffset + d->size > d->end) {
      *error = arc::Msg<arc::kMsgDamagedZipTruncated>();
      return arc::kErrDamaged;
    }
    d->shift = d->end - d->size - cdOffset;
  }
  d->offset = cdOffset;
  // The directory checks out when it starts with an entry (or is empty).
  uint8_t sig[4];
  if (d->size > 0 && (!arc::ReadAt(in, cdOffset + d->shift, sig, 4) || Get32(sig) != kCentralSig)) {
    *error = arc::Msg<arc::kMsgDamagedZipCentral>();
    return arc::kErrDamaged;
  }
  return arc::kOk;
}

// Fills items and z_ side by side: index i names the same entry in both, and the other methods
// rely on it. The stream is kept by pointer and must outlive the reader's use. A damaged directory
// still gives kOk with the entries read so far and a text in damage; a single bad entry carries
// its own problem.
int ZipReader::Open(arc::InStream& in, std::string* error) {
  in_ = &in;
  uint64_t size = in.Size();
  if (size < 22) {
    *error = arc::Msg<arc::kMsgNotZip>();
    return arc::kErrNotArchive;
  }
  // 65557 is the 22 fixed bytes of the end record plus the longest comment a 16-bit length can
  // give, 65535. The record cannot start earlier unless other data follow the archive.
  size_t tail = size_t(std::min<uint64_t>(size, 65557));
  std::vector<uint8_t> buf(tail);
  if (!arc::ReadAt(in, size - tail, buf.data(), tail)) {
    *error = arc::Msg<arc::kMsgReasonCannotReadArchive>();
    return arc::kErrOpen;
  }
  // The last end record whose directory checks out: a comment may itself
  // hold the bytes of an end record.
  ZipDirectory dir;
  int result = arc::kErrNotArchive;
  *error = arc::Msg<arc::kMsgNotZipNoEnd>();
  // The search runs backwards from the last place where 22 bytes fit. The index is signed so that
  // the loop can end below 0; tail is at least 22 here, so it starts at 0 or more.
  for (int64_t i = int64_t(tail) - 22; i >= 0; i--) {
    // The comment may end before the end of the file, so bytes after the archive are tolerated; a
    // comment that would run past the end rules the candidate out.
    if (Get32(&buf[size_t(i)]) != kEndSig || size_t(i) + 22 + Get16(&buf[size_t(i) + 20]) > tail) continue;
    ZipDirectory d;
    std::string why;
    int r = LocateDirectory(in, size - tail + uint64_t(i), &buf[size_t(i)], &d, &why);
    if (r == arc::kOk) {
      dir = d;
      result = arc::kOk;
      break;
    }
    // The search runs backwards, so the first failure met belongs to the record nearest the end.
    // LocateDirectory does not return kErrNotArchive, so once a failure is kept this test is false
    // for earlier candidates.
    if (result == arc::kErrNotArchive) {  // the last one's failure is the one told
      result = r;
      *error = why;
    }
  }
  if (result != arc::kOk) return result;
  error->clear();
  uint64_t count = dir.count, cdSize = dir.size, cdOffset = dir.offset, shift = dir.shift;
  const std::vector<uint64_t>& diskStart = dir.diskStart;
  std::vector<uint8_t> cd(static_cast<size_t>(cdSize));
  if (!arc::ReadAt(in, cdOffset + shift, cd.data(), cd.size())) {
    *error = arc::Msg<arc::kMsgCannotReadCentral>();
    return arc::kErrDamaged;
  }
  // The directory is walked by its size; a count that disagrees is damage,
  // and so is a directory that ends in something else than entries.
  size_t p = 0;
  while (p < cd.size()) {
    // The 46 fixed bytes must be there before any field is read. Whatever stops the walk, the
    // entries already collected stay usable.
    if (p + 46 > cd.size() || Get32(&cd[p]) != kCentralSig) {
      damage = arc::Msg<arc::kMsgCentralNotEntries>((unsigned long long)(cd.size() - p));
      break;
    }
    const uint8_t* c = &cd[p];
    Entry z;
    z.madeBy = uint16_t(Get16(c + 4));
    z.needed = uint16_t(Get16(c + 6));
    z.flags = uint16_t(Get16(c + 8));
    z.method = uint16_t(Get16(c + 10));
    // The date is the high half and the time the low half, the packed form that FsFromDosTime
    // takes and that Add writes back as one 32-bit value.
    z.dosTime = (Get16(c + 14) << 16) | Get16(c + 12);
    z.crc = Get32(c + 16);
    z.comp = Get32(c + 20);
    z.uncomp = Get32(c + 24);
    size_t nameLen = Get16(c + 28), extraLen = Get16(c + 30), commentLen = Get16(c + 32);
    z.intAttr = uint16_t(Get16(c + 36));
    z.extAttr = Get32(c + 38);
    z.offset = Get32(c + 42);
    // The three lengths come from the archive, so they are checked together before the name and
    // extra bytes are touched. Each is at most 65535, so the sum cannot overflow.
    if (p + 46 + nameLen + extraLen + commentLen > cd.size()) {
      damage = arc::Msg<arc::kMsgCentralCutShort>();
      break;
    }
    z.rawName.assign((const char*)c + 46, nameLen);
    const uint8_t* extra = c + 46 + nameLen;
    const uint8_t* f;
    size_t fn;
    uint32_t disk = Get16(c + 34);
    // The Zip64 field holds only the values whose fixed field is saturated, packed in this order,
    // so q moves on only for those present. If just the offset is 0xFFFFFFFF, its 8 bytes stand
    // first, at q = 0; reading at a fixed place would take the wrong value.
    if (FindExtra(extra, extraLen, 0x0001, &f, &fn)) {
      size_t q = 0;
      if (z.uncomp == kMax32 && q + 8 <= fn) z.uncomp = Get64(f + q), q += 8;
      if (z.comp == kMax32 && q + 8 <= fn) z.comp = Get64(f + q), q += 8;
      if (z.offset == kMax32 && q + 8 <= fn) z.offset = Get64(f + q), q += 8;
      if (disk == 0xFFFF && q + 4 <= fn) disk = Get32(f + q);
    }
    bool badDisk = disk >= diskStart.size();
    // From here on z.offset is a position in the whole stream, part start and shift included, and
    // the other methods use it as it is. A bad disk number is only noted, since the index would be
    // out of range; the entry gets its problem below.
    if (diskStart.size() > 1 && !badDisk) z.offset += diskStart[disk];
    z.offset += shift;
    // The Zip64 field is dropped because its values are now in z, and Finish makes a new one where
    // needed. Kept here, it would be written twice or with an old offset. The AES field stays, and
    // UnlockEntry reads it from here.
    z.extra = WithoutExtra(extra, extraLen, 0x0001);

    Item it;
    // The name is chosen from the surest source to the least sure: the UTF-8 flag, the Unicode
    // Path field, plain ASCII, unmarked UTF-8 from Unix hosts, then the ANSI code page. The
    // Unicode Path field counts only if its CRC matches the raw name, since a tool that renames an
    // entry without knowing the field leaves an old name in it.
    if (z.flags & 0x800) {
      it.name = z.rawName;
      if (!arc::IsValidUtf8(it.name)) it.name = arc::Utf16ToUtf8(arc::Utf8ToUtf16(it.name));
    } else if (FindExtra(extra, extraLen, 0x7075, &f, &fn) && fn >= 5 && f[0] == 1 &&
               Get32(f + 1) == Crc32(0, z.rawName.data(), z.rawName.size()) &&
               arc::IsValidUtf8(std::string((const char*)f + 5, fn - 5))) {
      it.name.assign((const char*)f + 5, fn - 5);
    } else if (arc::IsAscii(z.rawName)) {
      it.name = z.rawName;
    } else if (((z.madeBy >> 8) == 3 || (z.madeBy >> 8) == 19) && arc::IsValidUtf8(z.rawName)) {
      // Unix zip tools store the bytes of a UTF-8 locale without marking them.
      it.name = z.rawName;
    } else {
      it.name = arc::AnsiToUtf8(z.rawName);
    }
    int host = z.madeBy >> 8;
    // Must be done before the trailing separators are cut off below, because for some entries they
    // are the only sign of a directory.
    it.isDir = !it.name.empty() && (it.name.back() == '/' || it.name.back() == '\\');
    if (host == 0 || host == 10 || host == 11 || host == 14) {
      it.attrib = z.extAttr & 0xFFFF;
      if (it.attrib & arc::kAttrDirectory) it.isDir = true;
      if (it.attrib & arc::kAttrReparse) it.isLink = true;
    } else if (host == 3) {
      // Unix hosts keep the file mode in the high 16 bits; the mask 0170000 selects the file type.
      // Mode 0100444, a regular file without the owner's write bit 0200, gives neither link nor
      // directory but the read-only attribute.
      uint32_t mode = z.extAttr >> 16;
      if ((mode & 0170000) == 0120000) it.isLink = true;
      if ((mode & 0170000) == 0040000) it.isDir = true;
      it.attrib = (z.extAttr & 0x3F) | ((mode & 0200) ? 0u : uint32_t(arc::kAttrReadOnly));
    } else {
      it.attrib = z.extAttr & 0x3F;
    }
    // A link is told by isLink alone; the reparse bit must not reach whoever applies attrib to a
    // file. The directory bit, in contrast, is made to agree with isDir, however that was found.
    it.attrib &= ~uint32_t(arc::kAttrReparse);
    if (it.isDir) it.attrib |= arc::kAttrDirectory;
    while (!it.name.empty() && (it.name.back() == '/' || it.name.back() == '\\')) it.name.pop_back();
    it.size = z.uncomp;
    it.packSize = z.comp;
    it.hasCrc = !it.isDir;
    it.crc = z.crc;
    it.hasTime = true;
    it.mtime = arc::FsFromDosTime(z.dosTime);
    // This time overrides the DOS one, which has no time zone and steps of two seconds. Bit 0 of
    // the flags says that a modification time is present, and the signed 32-bit value allows dates
    // before 1970.
    if (FindExtra(extra, extraLen, 0x5455, &f, &fn) && fn >= 5 && (f[0] & 1))
      it.mtime = UnixToFileTime(int32_t(Get32(f + 1)));
    // Encrypted data: the traditional encryption, or WinZip AES with the
    // data's own method in its extra field.
    uint16_t method = z.method;
    ZipAesInfo aes;
    // For AES entries the recorded method is 99 and the real one is in the extra field. The item
    // shows both: strength 3 gives 64 + 64 * 3 = 256, so "AES-256" before the method's name.
    bool aesOk = (z.flags & 1) && z.method == 99 && ParseZipAesExtra(extra, extraLen, &aes);
    if (aesOk) method = aes.method;
    const char* m = ZipMethodName(method);
    it.method = m ? m : "method " + std::to_string(method);
    if (z.flags & 1) it.method = (aesOk ? "AES-" + std::to_string(64 + 64 * aes.strength) : "ZipCrypto") + " " + it.method;
    // The first case that fits gives the problem, so the order matters: a bad AES field leaves
    // method at 99 and has to be told as such before the test for unsupported methods. Entries
    // with a problem stay in the list, and Extract reports them without reading.
    if ((z.flags & 1) && (z.flags & 0x40)) {
      it.problem = arc::kErrUnsupported;
      it.problemText = arc::Msg<arc::kMsgUnsupportedMethod>("PKWARE strong encryption");
    } else if ((z.flags & 1) && z.method == 99 && !aesOk) {
      it.problem = arc::kErrDamaged;
      it.problemText = arc::Msg<arc::kMsgBadAesExtra>();
    } else if (!ZipMethodDecoded(method)) {
      it.problem = arc::kErrUnsupported;
      it.problemText = arc::Msg<arc::kMsgUnsupportedMethod>(it.method);
    } else if (badDisk && !it.isDir) {
      it.problem = arc::kErrDamaged;
      it.problemText = arc::Msg<arc::kMsgNoSuchPart>();
    } else if (z.offset + 30 + z.comp > cdOffset + shift && !it.isDir) {
      it.problem = arc::kErrDamaged;
      it.problemText = arc::Msg<arc::kMsgDataBeyondArchive>();
    }
    items.push_back(it);
    z_.push_back(z);
    p += 46 + nameLen + extraLen + commentLen;
  }
  // The count is compared only if the walk itself went well; otherwise it would replace the more
  // exact text.
  if (damage.empty() && z_.size() != count)
    damage = arc::Msg<arc::kMsgCountDisagrees>((unsigned long long)count, (unsigned long long)z_.size());
  // Entries whose data overlap (the trick of some zip bombs) are refused.
  std::vector<size_t> order(z_.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  // In order of offset an overlap shows between neighbours. An entry takes at least 30 header
  // bytes plus its packed data, so one at 0 with 100 packed bytes reaches 130 and a next one at
  // 120 is refused. Two records naming the same local header overlap as well. The later one gets
  // the problem, unless it already has one.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return z_[a].offset < z_[b].offset; });
  for (size_t k = 1; k < order.size(); k++) {
    const Entry& prev = z_[order[k - 1]];
    if (prev.offset + 30 + prev.comp > z_[order[k]].offset && !items[order[k]].problem) {
      items[order[k]].problem = arc::kErrDamaged;
      items[order[k]].problemText = arc::Msg<arc::kMsgDataOverlaps>();
    }
  }
  return arc::kOk;
}

// Finds where the entry's data begin. The name and extra lengths must come from the local header,
// since its extra block is often of another length than the central one. The Zip64 flag tells
// CopyRaw how wide the sizes in a data descriptor are. False also when the packed data would run
// past the stream.
bool ZipReader::DataStart(size_t i, uint64_t* pos, uint32_t* localExtraZip64) {
  uint8_t h[30];
  if (!arc::ReadAt(*in_, z_[i].offset, h, 30) || Get32(h) != kLocalSig) return false;
  size_t n = Get16(h + 26), m = Get16(h + 28);
  *pos = z_[i].offset + 30 + n + m;
  *localExtraZip64 = 0;
  if (m) {
    std::vector<uint8_t> extra(m);
    if (!arc::ReadAt(*in_, z_[i].offset + 30 + n, extra.data(), m)) return false;
    const uint8_t* f;
    size_t fn;
    if (FindExtra(extra.data(), m, 0x0001, &f, &fn)) *localExtraZip64 = 1;
  }
  return *pos + z_[i].comp <= in_->Size();
}

// Compares the local header with the central record, so that an entry whose two descriptions
// differ is not extracted. Both names are compared as raw bytes, before any decoding, and the
// method as recorded, which is 99 on both sides for AES.
bool ZipReader::LocalAgrees(size_t i, std::string* reason) {
  const Entry& z = z_[i];
  uint8_t h[30];
  if (!arc::ReadAt(*in_, z.offset, h, 30) || Get32(h) != kLocalSig) {
    *reason = arc::Msg<arc::kMsgDamagedLocalHeader>();
    return false;
  }
  size_t n = Get16(h + 26), m = Get16(h + 28);
  std::vector<uint8_t> rest(n + m);
  if (!arc::ReadAt(*in_, z.offset + 30, rest.data(), rest.size())) {
    *reason = arc::Msg<arc::kMsgDamagedLocalHeader>();
    return false;
  }
  std::string what;
  if (Get16(h + 8) != z.method) {
    what = arc::Msg<arc::kMsgFieldMethod>();
  } else if (n != z.rawName.size() || (n && memcmp(rest.data(), z.rawName.data(), n) != 0)) {
    what = arc::Msg<arc::kMsgFieldName>();
  } else if (!(Get16(h + 6) & 8)) {
    // Without a data descriptor the local header holds the CRC and the sizes
    // (in its Zip64 field when they are 0xFFFFFFFF).
    uint64_t comp = Get32(h + 18), uncomp = Get32(h + 22);
    const uint8_t* f;
    size_t fn;
    if (m && FindExtra(rest.data() + n, m, 0x0001, &f, &fn)) {
      // The uncompressed size comes first in the Zip64 field although the compressed one comes
      // first in the fixed header, so the order of these two lines must stay.
      size_t q = 0;
      if (uncomp == kMax32 && q + 8 <= fn) uncomp = Get64(f + q), q += 8;
      if (comp == kMax32 && q + 8 <= fn) comp = Get64(f + q);
    }
    if (Get32(h + 14) != z.crc) what = arc::Msg<arc::kMsgFieldCrc>();
    else if (comp != z.comp || uncomp != z.uncomp) what = arc::Msg<arc::kMsgFieldSizes>();
  }
  if (what.empty()) return true;
  *reason = arc::Msg<arc::kMsgLocalDiffers>(what);
  return false;
}

namespace {

// The decryption stage in front of an encrypted entry's decoder.
class ZipDecryptSource : public Source {
 public:
  // Takes over the source but only borrows the decryption state, which must outlive it and must
  // already stand at the first data byte, as UnlockEntry leaves it.
  ZipDecryptSource(SourcePtr in, ZipDecryption* crypt) : in_(std::move(in)), crypt_(crypt) {}
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    // Both decryptions depend on the bytes that went before, so the data must pass through here
    // once, in order, and just the *got bytes received may be decoded.
    if (!in_->Read(buf, size, got, error)) return false;
    if (crypt_->aes) crypt_->winzip.Decode(buf, *got);
    else crypt_->traditional.Decode(buf, *got);
    return true;
  }
  // Reads what the decoder left (WinZip AES's code covers all the data).
  bool Drain(std::string* error) {
    uint8_t b[4096];
    // Any value but 0 starts the loop; it ends when a read gives no more bytes. The decoded bytes
    // are thrown away, as only their effect on the authentication code matters.
    size_t got = 1;
    while (got) {
      if (!Read(b, sizeof b, &got, error)) return false;
    }
    return true;
  }

 private:
  SourcePtr in_;
  ZipDecryption* crypt_;
};

}  // namespace

// Decodes one entry and checks size, CRC and authentication code on the way. A null out decodes
// and checks without writing. The crypt is null for plain data, else the state that UnlockEntry
// prepared for this same entry; it is used up here. Output is written before the final checks, so
// a failure can come after data have been handed out.
int ZipReader::ReadEntry(size_t i, arc::OutStream* out, arc::Job& job, std::string* reason, ZipDecryption* crypt) {
  const Entry& z = z_[i];
  uint64_t pos;
  uint32_t z64;
  if (!DataStart(i, &pos, &z64)) {
    *reason = arc::Msg<arc::kMsgDamagedLocalHeader>();
    return arc::kErrDamaged;
  }
  // Encrypted: the decryption is the first stage, over the data between the
  // encryption header and (WinZip AES) the authentication code.
  uint64_t dataPos = pos, dataSize = z.comp;
  uint16_t method = z.method;
  if (crypt) {
    dataPos += crypt->headerSize;
    // Cannot wrap below zero: UnlockEntry has refused entries whose packed size is less than
    // header and trailer together.
    dataSize -= crypt->headerSize + crypt->trailerSize;
    if (crypt->aes) method = crypt->info.method;
  }
  SourcePtr packed(new RangeSource(*in_, dataPos, dataSize));
  ZipDecryptSource* decrypt = nullptr;
  // The move empties packed before reset stores the new stage, so the inner source is not deleted.
  // The plain pointer is kept for Drain; the object itself goes to the decoder, so dec must stay
  // alive until the code is checked.
  if (crypt) packed.reset(decrypt = new ZipDecryptSource(std::move(packed), crypt));
  SourcePtr dec;
  // The encryption bit is cleared because the decoder gets data already decrypted; the other flag
  // bits are passed on.
  int result = NewZipDecoder(method, uint16_t(z.flags & ~1u), std::move(packed), z.uncomp, &inBuf_, &dec, reason);
  if (result != arc::kOk) return result;
  outBuf_.resize(kChunk);
  uint8_t* outBuf = outBuf_.data();
  uint64_t produced = 0;
  uint32_t crc = 0;
  // Until the decoder ends: data past the recorded size are damage too.
  for (;;) {
    size_t got = 0;
    if (!dec->Read(outBuf, kChunk, &got, reason)) return arc::kErrDamaged;
    if (got == 0) break;
    // Tested before writing, so no more than the recorded size reaches the output, however far the
    // packed data would expand.
    if (produced + got > z.uncomp) {
      *reason = arc::Msg<arc::kMsgMoreThanRecorded>();
      return arc::kErrDamaged;
    }
    crc = Crc32(crc, outBuf, got);
    if (out && !out->Write(outBuf, got)) {
      *reason = arc::Msg<arc::kMsgReasonCannotWrite>();
      return arc::kErrWrite;
    }
    produced += got;
    if (!job.Advance(got)) {
      *reason = arc::Msg<arc::kMsgCancelled>();
      return arc::kErrCancelled;
    }
  }
  // With the traditional encryption one wrong password in 256 passes the one-byte check on
  // average, so a failure here may still be the password's fault, and the message says so.
  if (produced != z.uncomp) {
    *reason = crypt ? arc::Msg<arc::kMsgShorterOrPassword>() : arc::Msg<arc::kMsgShorterThanRecorded>();
    return arc::kErrDamaged;
  }
  if (crypt && crypt->aes) {
    uint8_t code[ZipAes::kCodeSize];
    // A decoder may stop before the last packed byte, but the code covers the whole of the
    // encrypted data. The rest has to be drained first, or a good entry would fail the comparison.
    // The stored code follows the data directly.
    if (!decrypt->Drain(reason) || !arc::ReadAt(*in_, dataPos + dataSize, code, sizeof code)) {
      *reason = arc::Msg<arc::kMsgTruncatedData>();
      return arc::kErrDamaged;
    }
    if (!crypt->winzip.CheckCode(code)) {
      *reason = arc::Msg<arc::kMsgAuthCodeMismatch>();
      return arc::kErrDamaged;
    }
  }
  // AE-2 leaves the CRC out: the authentication code stands for it.
  if (crc != z.crc && !(crypt && crypt->aes && crypt->info.version == 2)) {
    *reason = crypt ? arc::Msg<arc::kMsgCrcOrPassword>() : arc::Msg<arc::kMsgCrcError>();
    return arc::kErrDamaged;
  }
  return arc::kOk;
}

// Goes through the wanted files in the order of their data, so that the stream is read mostly
// forwards. Directories are left out. A failed entry is told to the sink and the next one follows,
// so kOk does not mean that each entry was good; only cancelling or a password failure ends the
// run.
int ZipReader::Extract(const std::vector<bool>& wanted, ItemSink& sink, arc::Job& job) {
  std::vector<size_t> order;
  for (size_t i = 0; i < items.size(); i++)
    if (wanted[i] && !items[i].isDir) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return z_[a].offset < z_[b].offset; });
  for (size_t i : order) {
    // These early failures call End without a Begin before it, so a sink must accept that.
    if (items[i].problem) {
      sink.End(i, items[i].problem, items[i].problemText);
      continue;
    }
    std::string reason;
    if (!LocalAgrees(i, &reason)) {
      sink.End(i, arc::kErrDamaged, reason);
      continue;
    }
    std::unique_ptr<ZipDecryption> crypt;
    if (z_[i].flags & 1) {
      crypt.reset(new ZipDecryption);
      int r = UnlockEntry(i, crypt.get(), &reason);
      if (r != arc::kOk) {
        sink.End(i, r, reason);
        // A missing or refused password would fail for the following encrypted entries as well, so
        // the run stops. Damage concerns just this entry.
        if (r == arc::kErrCancelled || r == arc::kErrPassword) return r;
        continue;
      }
    }
    job.Item(items[i].name);
    arc::OutStream* out = sink.Begin(i);
    int r = ReadEntry(i, out, job, &reason, crypt.get());
    sink.End(i, r, reason);
    if (r == arc::kErrCancelled || job.cancelled) return arc::kErrCancelled;
  }
  return arc::kOk;
}

// Settles the password before extraction starts, by trying it on the encrypted entry that lies
// first among the wanted ones. Other failures, such as a damaged header, give kOk here, because
// Extract meets them again and reports them for their entry.
int ZipReader::Unlock(const std::vector<bool>& wanted, std::string* reason) {
  size_t first = SIZE_MAX;
  for (size_t i = 0; i < items.size(); i++)
    if (wanted[i] && !items[i].isDir && (z_[i].flags & 1) && !items[i].problem &&
        (first == SIZE_MAX || z_[i].offset < z_[first].offset))
      first = i;
  if (first == SIZE_MAX) return arc::kOk;
  ZipDecryption probe;
  int r = UnlockEntry(first, &probe, reason);
  return r == arc::kErrCancelled || r == arc::kErrPassword ? r : arc::kOk;
}

// Reads the encryption header, asks for passwords until one passes the check, and leaves crypt
// standing at the first data byte for ReadEntry. Callers must have skipped entries with a problem:
// Open has checked the AES field there, so its result is not tested again here.
int ZipReader::UnlockEntry(size_t i, ZipDecryption* crypt, std::string* reason) {
  const Entry& z = z_[i];
  uint64_t pos;
  uint32_t z64;
  uint8_t local[30];
  if (!DataStart(i, &pos, &z64) || !arc::ReadAt(*in_, z.offset, local, sizeof local)) {
    *reason = arc::Msg<arc::kMsgDamagedLocalHeader>();
    return arc::kErrDamaged;
  }
  crypt->aes = z.method == 99;
  if (crypt->aes) {
    ParseZipAesExtra(z.extra.data(), z.extra.size(), &crypt->info);
    crypt->headerSize = ZipAes::SaltSize(crypt->info.strength) + ZipAes::kVerifierSize;
    crypt->trailerSize = ZipAes::kCodeSize;
  } else {
    crypt->headerSize = ZipCrypto::kHeaderSize;
    crypt->trailerSize = 0;
  }
  // Room for the largest header: strength 3 has a salt of 4 + 4 * 3 = 16 bytes, and the verifier
  // takes 2. The traditional header needs 12.
  uint8_t header[16 + ZipAes::kVerifierSize];
  // Also protects ReadEntry's subtraction. For AES-256 at least 18 + 10 = 28 packed bytes are
  // needed, even for an empty file.
  if (z.comp < crypt->headerSize + crypt->trailerSize || !arc::ReadAt(*in_, pos, header, size_t(crypt->headerSize))) {
    *reason = arc::Msg<arc::kMsgEncryptionHeaderShort>();
    return arc::kErrDamaged;
  }
  // The traditional header's last byte: the CRC's high byte, or the high
  // byte of the local header's time when the CRC comes after the data.
  uint8_t check = (z.flags & 8) ? local[11] : uint8_t(z.crc >> 24);
  arc::PasswordState* pw = password;
  for (;;) {
    // Without a password state the result is the same as when no password is given.
    int r = pw ? pw->Get() : arc::kErrPassword;
    if (r != arc::kOk) {
      *reason = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgPasswordNeeded>();
      return r;
    }
    const std::string& key = pw->Value().ansi;
    bool ok;
    if (crypt->aes) {
      // The verifier stands right after the salt, at the last 2 bytes of the header: for strength
      // 3 at header + 16.
      ok = crypt->winzip.Init(key, crypt->info.strength, header, header + crypt->headerSize - ZipAes::kVerifierSize);
    } else {
      // Init must run for each try, as the failed one has stirred the keys. After a good
      // CheckHeader the keys have taken in the 12 header bytes, which is the state that decoding
      // the data has to start from.
      crypt->traditional.Init(key);
      ok = crypt->traditional.CheckHeader(header, check);
    }
    if (ok) return arc::kOk;
    // Wrong decides whether to go on: kOk leads back to Get for another password, and anything
    // else ends the loop.
    r = pw->Wrong();
    if (r != arc::kOk) {
      *reason = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgWrongPassword>();
      return r;
    }
  }
}

// ---- writer ----

// The name bytes and flags for an entry name: ASCII as it is; other names in
// CP932 with a Unicode Path field, or in UTF-8 (bit 11) when CP932 lacks a character.
static void EncodeName(const std::string& utf8, std::string* raw, uint16_t* flags, std::vector<uint8_t>* extra) {
  std::string ansi;
  if (arc::IsAscii(utf8)) {
    *raw = utf8;
  } else if (arc::Utf8ToAnsi(utf8, &ansi)) {
    *raw = ansi;
    Put16(*extra, 0x7075);
    // The data are a version byte, the CRC of the raw name and the UTF-8 name. Two kanji take 4
    // bytes in CP932 and 6 in UTF-8, so the size is 5 + 6 = 11. Open accepts the field only if the
    // CRC matches the raw bytes, so it must be taken over ansi, not utf8.
    Put16(*extra, uint32_t(5 + utf8.size()));
    extra->push_back(1);
    Put32(*extra, Crc32(0, ansi.data(), ansi.size()));
    extra->insert(extra->end(), utf8.begin(), utf8.end());
  } else {
    *raw = utf8;
    *flags |= 0x800;
  }
}

static void PutTimestamp(std::vector<uint8_t>& extra, uint64_t mtime) {
  int64_t t = FileTimeToUnix(mtime);
  // The field holds a signed 32-bit count of seconds. A time outside 1970 to 2038 gets no field,
  // and the DOS time of the entry remains as the only one.
  if (t < 0 || t > 0x7FFFFFFF) return;
  Put16(extra, 0x5455);
  Put16(extra, 5);
  // Flag bit 0: only the modification time follows, hence the size of 1 + 4 = 5.
  extra.push_back(1);
  Put32(extra, uint32_t(t));
}

ZipPacker::ZipPacker(int level) : level_(level) {}

ZipPacker::~ZipPacker() {
  if (deflater_) {
    deflateEnd((z_stream*)deflater_);
    delete (z_stream*)deflater_;
  }
}

// Compresses a whole file in memory and returns the ZIP method of the result: 8 for Deflate, 0 for
// Stored, -1 if zlib could not be set up. The size must fit zlib's uInt counters. The compressor
// is kept between calls, so one object must not be used by two threads at once.
int ZipPacker::Pack(const uint8_t* data, size_t size, std::vector<uint8_t>* made, uint32_t* crc) {
  *crc = Crc32(0, data, size);
  if (!deflater_) {
    z_stream* d = new z_stream;
    memset(d, 0, sizeof *d);
    // Negative window bits give raw Deflate data without zlib's header and checksum, which is what
    // ZIP entries hold.
    if (deflateInit2(d, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      delete d;
      made->clear();
      return -1;
    }
    deflater_ = d;
  } else {
    deflateReset((z_stream*)deflater_);
  }
  z_stream& zs = *(z_stream*)deflater_;
  // Deflate output is used only when it is smaller than the file: a buffer
  // of the file's size is enough, and running out of it means Stored.
  made->resize(size);
  zs.next_in = const_cast<uint8_t*>(data);
  zs.avail_in = uInt(size);
  zs.next_out = made->data();
  zs.avail_out = uInt(size);
  int z = deflate(&zs, Z_FINISH);
  // Reaching Z_STREAM_END means that all the output fitted. An empty file has no room for even the
  // 2 bytes of an empty Deflate stream and so becomes Stored with no data.
  if (z == Z_STREAM_END && zs.total_out < size) {
    made->resize(zs.total_out);
    return 8;
  }
  made->assign(data, data + size);
  return 0;
}

ZipWriter::~ZipWriter() {
  if (deflater_) {
    deflateEnd((z_stream*)deflater_);
    delete (z_stream*)deflater_;
  }
}

// Appends one entry at the writer's current position: a local header with blanks, the data, then
// the header's true values written over the blanks. The data come ready made in packed, else from
// src, which must be seekable; a directory has neither. The entry joins central only on success,
// so after a failure the output may hold bytes that no directory record names.
int ZipWriter::Add(const NewItem& item, arc::InStream* src, int level, arc::Job& job, std::string* error,
                   const Packed* packed) {
  ZipReader::Entry z;
  std::vector<uint8_t> extra;
  EncodeName(item.isDir ? item.name + "/" : item.name, &z.rawName, &z.flags, &extra);
  if (z.rawName.size() > 0xFFFF) {
    *error = arc::Msg<arc::kMsgNameTooLongShort>(item.name);
    return arc::kErrCommand;
  }
  PutTimestamp(extra, item.mtime);
  // The high byte is 0, so Open takes the low bits of extAttr as file attributes when it reads the
  // entry back.
  z.madeBy = 63;  // MS-DOS attributes, APPNOTE 6.3
  z.dosTime = arc::FsToDosTime(item.mtime);
  z.extAttr = item.attrib & 0x3F;
  z.offset = out_.Tell();
  // Decided from the size known beforehand, because the header needs its 20 bytes of Zip64 room
  // before the data are written and cannot grow later.
  bool zip64 = !item.isDir && item.size >= kMax32;
  z.needed = zip64 ? 45 : item.isDir ? 10 : 20;
  z.method = item.isDir ? 0 : 8;
  if (!item.isDir && level >= 9) z.flags |= 2;  // Deflate option bits: maximum compression
  z.extra = extra;

  std::vector<uint8_t> h;
  Put32(h, kLocalSig);
  Put16(h, z.needed);
  Put16(h, z.flags);
  Put16(h, z.method);
  Put32(h, z.dosTime);
  Put32(h, 0);  // CRC and sizes are filled in after the data
  Put32(h, zip64 ? uint32_t(kMax32) : 0);
  Put32(h, zip64 ? uint32_t(kMax32) : 0);
  Put16(h, uint32_t(z.rawName.size()));
  Put16(h, uint32_t(extra.size() + (zip64 ? 20 : 0)));
  h.insert(h.end(), z.rawName.begin(), z.rawName.end());
  // Remembers where the Zip64 field starts within the header, so that its values can be filled in
  // at z64At + 4, past the id and the size. z.extra leaves this field out, since Finish makes the
  // central one itself.
  size_t z64At = h.size();
  if (zip64) {
    Put16(h, 1);
    Put16(h, 16);
    Put64(h, 0);
    Put64(h, 0);
  }
  h.insert(h.end(), extra.begin(), extra.end());
  if (!out_.Write(h.data(), h.size())) {
    *error = arc::Msg<arc::kMsgCannotWriteArchive>();
    return arc::kErrWrite;
  }
  uint64_t dataStart = out_.Tell();
  if (packed) {
    if (packed->size && !out_.Write(packed->data, packed->size)) {
      *error = arc::Msg<arc::kMsgCannotWriteArchive>();
      return arc::kErrWrite;
    }
    z.crc = packed->crc;
    z.uncomp = packed->original;
    z.comp = packed->size;
    if (packed->method == 0) {
      z.method = 0;
      // Bits 1 and 2 are options of Deflate and mean nothing for stored data.
      z.flags &= ~6;
    }
    if (!job.Advance(packed->original)) {
      *error = arc::Msg<arc::kMsgCancelled>();
      return arc::kErrCancelled;
    }
  } else if (src) {
    inBuf_.resize(kChunk);
    outBuf_.resize(kChunk);
    uint8_t* inBuf = inBuf_.data();
    uint8_t* outBuf = outBuf_.data();
    // The compressor is reused from file to file to save its setup, but its level is fixed at
    // deflateInit2, so another level needs a new one. The pointer is cleared at once so that a
    // failing init does not leave the destructor a freed stream.
    if (deflater_ && deflaterLevel_ != level) {
      deflateEnd((z_stream*)deflater_);
      delete (z_stream*)deflater_;
      deflater_ = nullptr;
    }
    if (!deflater_) {
      z_stream* d = new z_stream;
      memset(d, 0, sizeof *d);
      if (deflateInit2(d, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete d;
        *error = arc::Msg<arc::kMsgOutOfMemory>();
        return arc::kErrMemory;
      }
      deflater_ = d;
      deflaterLevel_ = level;
    } else {
      deflateReset((z_stream*)deflater_);
    }
    z_stream& zs = *(z_stream*)deflater_;
    uint64_t total = 0;
    uint32_t crc = 0;
    int result = arc::kOk;
    for (;;) {
      size_t got = 0;
      if (!src->Read(inBuf, kChunk, &got)) {
        *error = arc::Msg<arc::kMsgCannotRead>(item.name);
        result = arc::kErrOpen;
        break;
      }
      crc = Crc32(crc, inBuf, got);
      total += got;
      zs.next_in = inBuf;
      zs.avail_in = uInt(got);
      // An empty read marks the end of the file and makes zlib flush what it still holds.
      int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
      do {
        zs.next_out = outBuf;
        zs.avail_out = uInt(kChunk);
        // Only Z_STREAM_ERROR is a failure. If the output filled the buffer exactly, the next call
        // may have nothing to do and returns Z_BUF_ERROR, which is harmless here. A buffer not
        // filled shows that zlib has taken the whole input, which ends the inner loop.
        if (deflate(&zs, flush) == Z_STREAM_ERROR) {
          result = arc::kErrMemory;
          *error = arc::Msg<arc::kMsgCompressorFailure>();
          break;
        }
        size_t have = kChunk - zs.avail_out;
        if (have && !out_.Write(outBuf, have)) {
          result = arc::kErrWrite;
          *error = arc::Msg<arc::kMsgCannotWriteArchive>();
          break;
        }
      } while (zs.avail_out == 0);
      if (result != arc::kOk || got == 0) break;
      if (!job.Advance(got)) {
        result = arc::kErrCancelled;
        *error = arc::Msg<arc::kMsgCancelled>();
        break;
      }
    }
    if (result != arc::kOk) return result;
    // The file became larger than its listed size while it was read, and the header has no Zip64
    // room for the true sizes.
    if (total >= kMax32 && !zip64) {
      *error = arc::Msg<arc::kMsgFileGrew>(item.name);
      return arc::kErrOpen;
    }
    z.crc = crc;
    z.uncomp = total;
    z.comp = out_.Tell() - dataStart;
    // Equal size counts as no gain too. An empty file always comes here, as its Deflate stream
    // takes 2 bytes against a total of 0.
    if (z.comp >= total) {
      // Deflate did not shrink it: store it instead.
      z.method = 0;
      z.flags &= ~6;
      if (!out_.Seek(dataStart) || !src->Seek(0)) {
        *error = arc::Msg<arc::kMsgCannotStore>(item.name);
        return arc::kErrWrite;
      }
      uint64_t copied = 0;
      uint32_t crc2 = 0;
      while (copied < total) {
        size_t got = 0;
        size_t want = size_t(std::min<uint64_t>(total - copied, kChunk));
        if (!src->Read(inBuf, want, &got) || got == 0) break;
        crc2 = Crc32(crc2, inBuf, got);
        if (!out_.Write(inBuf, got)) {
          *error = arc::Msg<arc::kMsgCannotWriteArchive>();
          return arc::kErrWrite;
        }
        copied += got;
      }
      // The header gets the CRC of the first pass, so the second pass must have read the same
      // bytes; a file changed in between would give an entry that fails its check.
      if (copied != total || crc2 != crc) {
        *error = arc::Msg<arc::kMsgFileChanged>(item.name);
        return arc::kErrOpen;
      }
      // The Deflate data were at least as long as the stored copy written over them, so their tail
      // is cut off here.
      if (!out_.Truncate()) {
        *error = arc::Msg<arc::kMsgCannotWriteArchive>();
        return arc::kErrWrite;
      }
      z.comp = total;
    }
  }
  if (packed || src) {
    // Fill in the local header.
    uint64_t end = out_.Tell();
    std::vector<uint8_t> fix;
    Put16(fix, z.flags);
    Put16(fix, z.method);
    Put32(fix, z.dosTime);
    Put32(fix, z.crc);
    Put32(fix, zip64 ? uint32_t(kMax32) : uint32_t(z.comp));
    Put32(fix, zip64 ? uint32_t(kMax32) : uint32_t(z.uncomp));
    // Offset 6 skips the signature and the needed version. The 20 bytes of fix cover flags,
    // method, time, CRC and both sizes, up to the name length at 26, and must keep the header's
    // field order.
    bool ok = out_.Seek(z.offset + 6) && out_.Write(fix.data(), fix.size());
    if (ok && zip64) {
      std::vector<uint8_t> f64;
      // Uncompressed before compressed, the reverse of the fixed fields above.
      Put64(f64, z.uncomp);
      Put64(f64, z.comp);
      ok = out_.Seek(z.offset + z64At + 4) && out_.Write(f64.data(), f64.size());
    }
    // Goes back behind the data, or the next entry would be written over this one.
    if (!ok || !out_.Seek(end)) {
      *error = arc::Msg<arc::kMsgCannotWriteArchive>();
      return arc::kErrWrite;
    }
    if (z.method == 0 && !zip64) z.needed = 10;
  }
  central.push_back(z);
  return arc::kOk;
}

// Copies an entry to the writer as it stands, with local header, packed data and descriptor, so
// nothing is decompressed and an encrypted entry needs no password. Only the offset in its
// directory record changes.
int ZipReader::CopyRaw(size_t i, ZipWriter& writer, std::string* error) {
  const Entry& z = z_[i];
  uint64_t pos;
  uint32_t z64;
  if (!DataStart(i, &pos, &z64)) {
    *error = arc::Msg<arc::kMsgDamagedEntry>(items[i].name);
    return arc::kErrDamaged;
  }
  uint64_t len = pos - z.offset + z.comp;
  if (z.flags & 8) {
    // A data descriptor follows: with or without its signature, 32- or 64-bit sizes.
    uint8_t d[4];
    // A descriptor holds the CRC and two sizes: 4 + 4 + 4 = 12 bytes, or 4 + 8 + 8 = 20 if the
    // local header has a Zip64 field. The optional signature adds 4 more.
    size_t body = z64 ? 20 : 12;
    if (!arc::ReadAt(*in_, pos + z.comp, d, 4)) {
      *error = arc::Msg<arc::kMsgDamagedEntry>(items[i].name);
      return arc::kErrDamaged;
    }
    len += Get32(d) == kDescriptorSig ? body + 4 : body;
  }
  // The position is set only now, after the reads above that look at other places in the stream.
  if (!in_->Seek(z.offset)) return arc::kErrDamaged;
  Entry copy = z;
  copy.offset = writer.Out().Tell();
  inBuf_.resize(kChunk);
  uint8_t* buf = inBuf_.data();
  while (len > 0) {
    size_t want = size_t(std::min<uint64_t>(len, kChunk));
    if (!arc::ReadFull(*in_, buf, want)) {
      *error = arc::Msg<arc::kMsgDamagedEntry>(items[i].name);
      return arc::kErrDamaged;
    }
    if (!writer.Out().Write(buf, want)) {
      *error = arc::Msg<arc::kMsgCannotWriteArchive>();
      return arc::kErrWrite;
    }
    len -= want;
  }
  writer.central.push_back(copy);
  return arc::kOk;
}

// Writes the central directory and the end records after the last entry; call it once, when the
// entries are complete. The output must stand at the end of the data, where Add and CopyRaw leave
// it.
bool ZipWriter::Finish() {
  uint64_t cdStart = out_.Tell();
  std::vector<uint8_t> h;
  for (const ZipReader::Entry& z : central) {
    h.clear();
    std::vector<uint8_t> z64;
    // Only the values too large for their fixed field go in, in the order in which Open takes them
    // out. If just the offset is too large, the field has 8 bytes of data, and 4 + 8 = 12 are
    // added to the extra length.
    if (z.uncomp >= kMax32) Put64(z64, z.uncomp);
    if (z.comp >= kMax32) Put64(z64, z.comp);
    if (z.offset >= kMax32) Put64(z64, z.offset);
    Put32(h, kCentralSig);
    Put16(h, z.madeBy);
    Put16(h, z64.empty() ? z.needed : std::max<uint16_t>(z.needed, 45));
    Put16(h, z.flags);
    Put16(h, z.method);
    Put32(h, z.dosTime);
    Put32(h, z.crc);
    Put32(h, z.comp >= kMax32 ? uint32_t(kMax32) : uint32_t(z.comp));
    Put32(h, z.uncomp >= kMax32 ? uint32_t(kMax32) : uint32_t(z.uncomp));
    Put16(h, uint32_t(z.rawName.size()));
    Put16(h, uint32_t(z.extra.size() + (z64.empty() ? 0 : 4 + z64.size())));
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, z.intAttr);
    Put32(h, z.extAttr);
    Put32(h, z.offset >= kMax32 ? uint32_t(kMax32) : uint32_t(z.offset));
    h.insert(h.end(), z.rawName.begin(), z.rawName.end());
    if (!z64.empty()) {
      Put16(h, 1);
      Put16(h, uint32_t(z64.size()));
      h.insert(h.end(), z64.begin(), z64.end());
    }
    h.insert(h.end(), z.extra.begin(), z.extra.end());
    if (!out_.Write(h.data(), h.size())) return false;
  }
  uint64_t cdEnd = out_.Tell(), cdSize = cdEnd - cdStart, count = central.size();
  h.clear();
  // From these values on the fixed fields of the end record hold just marks. A count of exactly
  // 65535 needs the Zip64 record as well, since 0xFFFF is the mark.
  if (count >= 0xFFFF || cdStart >= kMax32 || cdSize >= kMax32) {
    Put32(h, kEnd64Sig);
    // The size leaves out the signature and this field: 56 - 12 = 44, the value that
    // LocateDirectory's fallback looks for.
    Put64(h, 44);
    Put16(h, 45);
    Put16(h, 45);
    Put32(h, 0);
    Put32(h, 0);
    Put64(h, count);
    Put64(h, count);
    Put64(h, cdSize);
    Put64(h, cdStart);
    Put32(h, kLocator64Sig);
    Put32(h, 0);
    // The Zip64 record begins where the directory ended. The locator must come right before the
    // end record, because readers look for it 20 bytes ahead of that.
    Put64(h, cdEnd);
    Put32(h, 1);
  }
  Put32(h, kEndSig);
  Put16(h, 0);
  Put16(h, 0);
  Put16(h, count >= 0xFFFF ? 0xFFFF : uint32_t(count));
  Put16(h, count >= 0xFFFF ? 0xFFFF : uint32_t(count));
  Put32(h, cdSize >= kMax32 ? uint32_t(kMax32) : uint32_t(cdSize));
  Put32(h, cdStart >= kMax32 ? uint32_t(kMax32) : uint32_t(cdStart));
  // No archive comment, so the end record is the last 22 bytes of the file and Open finds it at
  // its first try.
  Put16(h, 0);
  return out_.Write(h.data(), h.size());
}

}  // namespace sz
