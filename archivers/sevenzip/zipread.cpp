// Reading ZIP archives (APPNOTE 6.3): the central directory and its end
// records (Zip64 too), local headers checked against it, extra fields (the
// extended timestamp 0x5455, the Info-ZIP Unicode Path 0x7075), entries
// decoded through zipmethods.cpp and decrypted through zipcrypt.h.
#include "sevenzip/zipformat.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/fsys.h"
#include "common/multistream.h"
#include "common/password.h"
#include "common/text.h"
#include "sevenzip/zipcommon.h"
#include "sevenzip/zipcrypt.h"
#include "sevenzip/zipmethods.h"

namespace sz {

using arc::Get16;
using arc::Get32;
using arc::Get64;

// The central directory is read whole; beyond this it is refused.
static const uint64_t kMaxCentral = 256u << 20;

bool NextExtraField(const uint8_t* p, size_t n, size_t* at, uint16_t* id, const uint8_t** data, size_t* size) {
  size_t i = *at;
  // Zero bytes where a field should start are padding (no field has the id
  // 0), left by tools that align the data: they are stepped over.
  if (i + 2 <= n && Get16(p + i) == 0)
    while (i < n && p[i] == 0) i++;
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
  while (NextExtraField(p, n, &at, &fid, &f, &fn))
    if (fid != id) out.insert(out.end(), f - 4, f + fn);
  return out;
}

// Where an end record says the central directory is, after the Zip64 end
// record when a locator points to one, and the parts of a split archive.
struct ZipDirectory {
  uint64_t count = 0, size = 0, offset = 0, end = 0, shift = 0;
  std::vector<uint64_t> diskStart;
};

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
  if (arc::MultiInStream* parts = dynamic_cast<arc::MultiInStream*>(&in)) d->diskStart = parts->Starts();
  uint8_t loc[20];
  if (endPos >= 20 && arc::ReadAt(in, endPos - 20, loc, 20) && Get32(loc) == kLocator64Sig) {
    uint64_t pos64 = Get64(loc + 8);
    uint32_t locDisk = Get32(loc + 4);
    if (locDisk > 0 && locDisk < d->diskStart.size()) pos64 += d->diskStart[locDisk];
    uint8_t e64[56];
    bool found = pos64 + 56 <= endPos - 20 && arc::ReadAt(in, pos64, e64, 56) && Get32(e64) == kEnd64Sig;
    // After a program part the locator's offset is short by the part's
    // size: the record is then the one right before the locator.
    if (!found && endPos >= 20 + 56) {
      pos64 = endPos - 20 - 56;
      found = arc::ReadAt(in, pos64, e64, 56) && Get32(e64) == kEnd64Sig && Get64(e64 + 4) == 44;
    }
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
    d->diskStart.assign(1, 0);  // one archive, perhaps cut into pieces by bytes (NAME.zip.001, ...)
  } else if (d->diskStart.size() != uint64_t(lastDisk) + 1) {
    *error = arc::Msg<arc::kMsgSplitZipParts>((unsigned long long)lastDisk + 1,
                                              (unsigned long long)d->diskStart.size());
    return arc::kErrNoInput;
  }
  if (cdDisk >= d->diskStart.size()) {
    *error = arc::Msg<arc::kMsgDamagedZipDisk>();
    return arc::kErrDamaged;
  }
  cdOffset += d->diskStart[cdDisk];
  if (d->size > d->end || d->size > kMaxCentral) {
    *error = arc::Msg<arc::kMsgDamagedZipCentralSize>();
    return arc::kErrDamaged;
  }
  // Data in front of the archive (a program stub) shifts every offset.
  d->shift = 0;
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

// The name of an entry in UTF-8: UTF-8 when flagged so (CP932 when the bytes
// are not UTF-8 after all, as Windows tools take them), the Info-ZIP Unicode
// Path field when it belongs to these bytes, else by what wrote it.
static std::string DecodeName(const std::string& raw, uint16_t flags, const uint8_t* extra, size_t extraLen,
                              uint16_t madeBy) {
  const uint8_t* f;
  size_t fn;
  if (flags & 0x800) return arc::IsValidUtf8(raw) ? raw : arc::AnsiToUtf8(raw);
  if (FindExtra(extra, extraLen, 0x7075, &f, &fn) && fn >= 5 && f[0] == 1 &&
      Get32(f + 1) == Crc32(0, raw.data(), raw.size()) && arc::IsValidUtf8(std::string((const char*)f + 5, fn - 5)))
    return std::string((const char*)f + 5, fn - 5);
  if (arc::IsAscii(raw)) return raw;
  // Unix zip tools store the bytes of a UTF-8 locale without marking them.
  if (((madeBy >> 8) == 3 || (madeBy >> 8) == 19) && arc::IsValidUtf8(raw)) return raw;
  return arc::AnsiToUtf8(raw);
}

// A name as the reader compares and extracts it: '\' (which Windows tools
// write) is a separator like '/', and a folder's trailing one is dropped.
static std::string PathForm(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

bool ZipReader::ParseCentral(arc::InStream& in, const ZipDirectory& dir) {
  items.clear();
  z_.clear();
  names_.clear();
  damage.clear();
  uint64_t count = dir.count, cdSize = dir.size, cdOffset = dir.offset, shift = dir.shift;
  const std::vector<uint64_t>& diskStart = dir.diskStart;
  std::vector<uint8_t> cd(static_cast<size_t>(cdSize));
  if (!arc::ReadAt(in, cdOffset + shift, cd.data(), cd.size())) {
    damage = arc::Msg<arc::kMsgCannotReadCentral>();
    return false;
  }
  // The directory is walked by its size; a count that disagrees is damage,
  // and so is a directory that ends in something else than entries.
  size_t p = 0;
  while (p < cd.size()) {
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
    z.dosTime = (Get16(c + 14) << 16) | Get16(c + 12);
    z.crc = Get32(c + 16);
    z.comp = Get32(c + 20);
    z.uncomp = Get32(c + 24);
    size_t nameLen = Get16(c + 28), extraLen = Get16(c + 30), commentLen = Get16(c + 32);
    z.intAttr = uint16_t(Get16(c + 36));
    z.extAttr = Get32(c + 38);
    z.offset = Get32(c + 42);
    if (p + 46 + nameLen + extraLen + commentLen > cd.size()) {
      damage = arc::Msg<arc::kMsgCentralCutShort>();
      break;
    }
    z.rawName.assign((const char*)c + 46, nameLen);
    const uint8_t* extra = c + 46 + nameLen;
    const uint8_t* f;
    size_t fn;
    uint32_t disk = Get16(c + 34);
    if (FindExtra(extra, extraLen, 0x0001, &f, &fn)) {
      size_t q = 0;
      if (z.uncomp == kMax32 && q + 8 <= fn) z.uncomp = Get64(f + q), q += 8;
      if (z.comp == kMax32 && q + 8 <= fn) z.comp = Get64(f + q), q += 8;
      if (z.offset == kMax32 && q + 8 <= fn) z.offset = Get64(f + q), q += 8;
      if (disk == 0xFFFF && q + 4 <= fn) disk = Get32(f + q);
    }
    bool badDisk = disk >= diskStart.size();
    if (diskStart.size() > 1 && !badDisk) z.offset += diskStart[disk];
    z.offset += shift;
    z.extra = WithoutExtra(extra, extraLen, 0x0001);
    bool dataBeyond = z.offset + 30 + z.comp > cdOffset + shift;
    AddItem(z, extra, extraLen, badDisk, dataBeyond);
    p += 46 + nameLen + extraLen + commentLen;
  }
  if (damage.empty() && z_.size() != count)
    damage = arc::Msg<arc::kMsgCountDisagrees>((unsigned long long)count, (unsigned long long)z_.size());
  return damage.empty();
}

void ZipReader::AddItem(const Entry& z, const uint8_t* extra, size_t extraLen, bool badDisk, bool dataBeyond) {
  Item it;
  it.name = DecodeName(z.rawName, z.flags, extra, extraLen, z.madeBy);
  int host = z.madeBy >> 8;
  it.isDir = !it.name.empty() && (it.name.back() == '/' || it.name.back() == '\\');
  if (host == 0 || host == 10 || host == 11 || host == 14) {
    it.attrib = z.extAttr & 0xFFFF;
    if (it.attrib & arc::kAttrDirectory) it.isDir = true;
    if (it.attrib & arc::kAttrReparse) it.isLink = true;
  } else if (host == 3) {
    uint32_t mode = z.extAttr >> 16;
    if ((mode & 0170000) == 0120000) it.isLink = true;
    if ((mode & 0170000) == 0040000) it.isDir = true;
    it.attrib = (z.extAttr & 0x3F) | ((mode & 0200) ? 0u : uint32_t(arc::kAttrReadOnly));
  } else {
    it.attrib = z.extAttr & 0x3F;
  }
  it.attrib &= ~uint32_t(arc::kAttrReparse);
  if (it.isDir) it.attrib |= arc::kAttrDirectory;
  it.name = PathForm(it.name);
  it.size = z.uncomp;
  it.packSize = z.comp;
  it.hasCrc = !it.isDir;
  it.crc = z.crc;
  it.hasTime = true;
  it.mtime = arc::FsFromDosTime(z.dosTime);
  const uint8_t* f;
  size_t fn;
  if (FindExtra(extra, extraLen, 0x5455, &f, &fn) && fn >= 5 && (f[0] & 1))
    it.mtime = UnixToFileTime(int32_t(Get32(f + 1)));
  // Encrypted data: the traditional encryption, or WinZip AES with the
  // data's own method in its extra field.
  uint16_t method = z.method;
  ZipAesInfo aes;
  bool aesOk = (z.flags & 1) && z.method == 99 && ParseZipAesExtra(extra, extraLen, &aes);
  if (aesOk) method = aes.method;
  const char* m = ZipMethodName(method);
  it.method = m ? m : "method " + std::to_string(method);
  if (z.flags & 1) it.method = (aesOk ? "AES-" + std::to_string(64 + 64 * aes.strength) : "ZipCrypto") + " " + it.method;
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
  } else if (dataBeyond && !it.isDir) {
    it.problem = arc::kErrDamaged;
    it.problemText = arc::Msg<arc::kMsgDataBeyondArchive>();
  }
  names_.push_back(it.name);
  items.push_back(it);
  z_.push_back(z);
}

// A data descriptor: CRC, compressed and original sizes after the data, with
// or without its signature, the sizes in 8 bytes for Zip64. Looks from data
// on for one whose compressed size is the distance it stands from data (one
// without its signature: followed by the next header or the end of the file).
static bool FindDescriptor(arc::InStream& in, uint64_t data, bool zip64, uint32_t* crc, uint64_t* comp,
                           uint64_t* uncomp, uint64_t* end) {
  const size_t kBlock = 1 << 20, kOverlap = 32;
  std::vector<uint8_t> buf;
  uint64_t size = in.Size();
  for (uint64_t at = data; at < size; at += kBlock) {
    size_t n = size_t(std::min<uint64_t>(kBlock + kOverlap, size - at));
    buf.resize(n);
    if (!arc::ReadAt(in, at, buf.data(), n)) return false;
    for (size_t i = 0; i < n && i < kBlock; i++) {
      uint64_t here = at + i - data;
      if (buf[i] == 'P' && i + 4 <= n && Get32(&buf[i]) == kDescriptorSig) {
        size_t need = zip64 ? 24 : 16;
        if (i + need > n) return false;
        uint64_t c = zip64 ? Get64(&buf[i + 8]) : Get32(&buf[i + 8]);
        if (c == here) {
          *crc = Get32(&buf[i + 4]);
          *comp = c;
          *uncomp = zip64 ? Get64(&buf[i + 16]) : Get32(&buf[i + 12]);
          *end = at + i + need;
          return true;
        }
      }
      bool atEnd = at + i + 12 == size;  // the last entry of an archive cut after it
      if (!zip64 && i + 12 <= n && Get32(&buf[i + 4]) == here &&
          (atEnd || (i + 16 <= n && (Get32(&buf[i + 12]) == kLocalSig || Get32(&buf[i + 12]) == kCentralSig)))) {
        *crc = Get32(&buf[i]);
        *comp = here;
        *uncomp = Get32(&buf[i + 8]);
        *end = at + i + 12;
        return true;
      }
    }
  }
  return false;
}

bool ZipReader::WalkLocal(arc::InStream& in) {
  items.clear();
  z_.clear();
  names_.clear();
  damage.clear();
  uint64_t size = in.Size(), pos = 0;
  std::string cutAt;  // the first incomplete entry, or where its header is cut
  for (;;) {
    uint8_t h[30];
    if (pos + 4 > size) break;
    if (!arc::ReadAt(in, pos, h, 4)) return false;
    uint32_t sig = Get32(h);
    if (sig != kLocalSig) {
      if (z_.empty()) return false;
      if (sig != kCentralSig && sig != kEndSig && sig != kEnd64Sig) cutAt = arc::Msg<arc::kMsgCutAtOffset>(arc::SizeText(pos));
      break;
    }
    size_t n = 0, m = 0;
    if (pos + 30 <= size && arc::ReadAt(in, pos, h, 30)) n = Get16(h + 26), m = Get16(h + 28);
    if (pos + 30 > size || pos + 30 + n + m > size) {
      cutAt = arc::Msg<arc::kMsgCutAtOffset>(arc::SizeText(pos));
      break;
    }
    std::vector<uint8_t> rest(n + m);
    if (!arc::ReadAt(in, pos + 30, rest.data(), rest.size())) return false;
    Entry z;
    z.needed = uint16_t(Get16(h + 4));
    z.flags = uint16_t(Get16(h + 6));
    z.method = uint16_t(Get16(h + 8));
    z.dosTime = Get32(h + 10);
    z.crc = Get32(h + 14);
    z.comp = Get32(h + 18);
    z.uncomp = Get32(h + 22);
    z.offset = pos;
    z.rawName.assign((const char*)rest.data(), n);
    const uint8_t* extra = rest.data() + n;
    const uint8_t* f;
    size_t fn;
    bool zip64 = false;
    if (FindExtra(extra, m, 0x0001, &f, &fn)) {
      zip64 = true;
      size_t q = 0;
      if (z.uncomp == kMax32 && q + 8 <= fn) z.uncomp = Get64(f + q), q += 8;
      if (z.comp == kMax32 && q + 8 <= fn) z.comp = Get64(f + q);
    }
    z.extra = WithoutExtra(extra, m, 0x0001);
    uint64_t data = pos + 30 + n + m, end = 0;
    bool whole;
    if (z.flags & 8) {
      // The sizes come after the data. A header that holds them too is taken
      // at its word when its descriptor follows the data it sizes.
      uint32_t crc;
      uint64_t comp, uncomp;
      uint8_t d[24];
      whole = false;
      if (z.comp && !zip64 && data + z.comp + 16 <= size && arc::ReadAt(in, data + z.comp, d, 16)) {
        if (Get32(d) == kDescriptorSig && Get32(d + 8) == z.comp) whole = true, end = data + z.comp + 16;
        else if (Get32(d + 4) == z.comp) whole = true, end = data + z.comp + 12;
      }
      if (!whole) {
        whole = FindDescriptor(in, data, zip64, &crc, &comp, &uncomp, &end);
        if (whole) z.crc = crc, z.comp = comp, z.uncomp = uncomp;
      }
    } else {
      end = data + z.comp;
      whole = end <= size && end >= data;
    }
    if (!whole) {
      z.comp = 0;
      AddItem(z, extra, m, false, false);
      Item& it = items.back();
      if (!it.isDir) {
        it.problem = arc::kErrDamaged;
        it.problemText = arc::Msg<arc::kMsgTruncatedArchive>();
      }
      cutAt = arc::Msg<arc::kMsgCutFrom>(it.name);
      break;
    }
    AddItem(z, extra, m, false, false);
    pos = end;
  }
  damage = cutAt.empty() ? arc::Msg<arc::kMsgCutNoCentral>() : cutAt;
  cut_ = true;
  return true;
}

// Entries with an empty name take the archive's name without its extension,
// as 7-Zip names them; more than one are numbered.
void ZipReader::NameEmptyEntries() {
  std::string base = defaultName.empty() ? std::string("noname") : defaultName;
  size_t n = 0;
  for (Item& it : items) {
    if (!it.name.empty() || it.isDir) continue;
    it.name = n == 0 ? base : base + "_" + std::to_string(n);
    n++;
  }
}

int ZipReader::Open(arc::InStream& in, std::string* error) {
  in_ = &in;
  warning.clear();
  cut_ = false;
  uint64_t size = in.Size();
  if (size < 22) {
    if (size >= 4 && WalkLocal(in)) return arc::kOk;
    *error = arc::Msg<arc::kMsgNotZip>();
    return arc::kErrNotArchive;
  }
  size_t tail = size_t(std::min<uint64_t>(size, 65557));
  std::vector<uint8_t> buf(tail);
  if (!arc::ReadAt(in, size - tail, buf.data(), tail)) {
    *error = arc::Msg<arc::kMsgReasonCannotReadArchive>();
    return arc::kErrOpen;
  }
  // Every end record whose directory is where it says, the last first. A
  // comment may run past the end of the file (unzip reads such archives
  // with a warning), and may itself hold the bytes of an end record.
  struct Candidate {
    uint64_t pos, commentEnd;
    ZipDirectory dir;
  };
  std::vector<Candidate> found;
  int result = arc::kErrNotArchive;
  *error = arc::Msg<arc::kMsgNotZipNoEnd>();
  for (int64_t i = int64_t(tail) - 22; i >= 0 && found.size() < 16; i--) {
    if (Get32(&buf[size_t(i)]) != kEndSig) continue;
    Candidate c;
    c.pos = size - tail + uint64_t(i);
    c.commentEnd = c.pos + 22 + Get16(&buf[size_t(i) + 20]);
    std::string why;
    int r = LocateDirectory(in, c.pos, &buf[size_t(i)], &c.dir, &why);
    if (r == arc::kOk) {
      found.push_back(c);
    } else if (result == arc::kErrNotArchive) {  // the last one's failure is the one told
      result = r;
      *error = why;
    }
  }
  if (found.empty()) {
    // No end record at all: an archive cut short gives the entries before
    // the cut. (One that is there but points nowhere is told as it is.)
    if (result == arc::kErrNotArchive && WalkLocal(in)) {
      error->clear();
      NameEmptyEntries();
      return arc::kOk;
    }
    return result;
  }
  error->clear();
  // The one taken: the last whose directory reads whole and agrees with the
  // record, leaving out every record inside the comment of an earlier one (a
  // ZIP stored in the comment is not the archive); when none reads whole, the
  // last of the others, with its damage told.
  size_t chosen = SIZE_MAX, fallback = SIZE_MAX;
  for (size_t k = 0; k < found.size() && chosen == SIZE_MAX; k++) {
    bool inComment = false;
    for (size_t j = k + 1; j < found.size(); j++)
      inComment |= found[j].pos < found[k].pos && found[k].pos < found[j].commentEnd;
    if (inComment) continue;
    if (fallback == SIZE_MAX) fallback = k;
    if (ParseCentral(in, found[k].dir)) chosen = k;
  }
  if (chosen == SIZE_MAX) chosen = fallback == SIZE_MAX ? found.size() - 1 : fallback;
  ParseCentral(in, found[chosen].dir);
  if (found[chosen].commentEnd > size) warning = arc::Msg<arc::kMsgZipCommentPastEnd>();
  NameEmptyEntries();
  // Entries whose data overlap (the trick of some zip bombs) are refused.
  std::vector<size_t> order(z_.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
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
  } else if (!SameName(i, std::string((const char*)rest.data(), n), uint16_t(Get16(h + 6)), rest.data() + n, m)) {
    what = arc::Msg<arc::kMsgFieldName>();
  } else if (!(Get16(h + 6) & 8)) {
    // Without a data descriptor the local header holds the CRC and the sizes
    // (in its Zip64 field when they are 0xFFFFFFFF).
    uint64_t comp = Get32(h + 18), uncomp = Get32(h + 22);
    const uint8_t* f;
    size_t fn;
    if (m && FindExtra(rest.data() + n, m, 0x0001, &f, &fn)) {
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

// The local name names the same entry as the central one: the same bytes, or
// the same name once each is read as Unicode (through its own flag or field,
// or as UTF-8, CP932 or CP437, the encodings a tool may have used on one
// side and not the other), '\' taken as '/'.
bool ZipReader::SameName(size_t i, const std::string& local, uint16_t flags, const uint8_t* extra, size_t extraLen) {
  const Entry& z = z_[i];
  if (local == z.rawName) return true;
  const std::string& central = names_[i];
  if (PathForm(DecodeName(local, flags, extra, extraLen, z.madeBy)) == central) return true;
  if (arc::IsValidUtf8(local) && PathForm(local) == central) return true;
  if (PathForm(arc::AnsiToUtf8(local)) == central) return true;
  return PathForm(arc::Cp437ToUtf8(local)) == central;
}

namespace {

// The decryption stage in front of an encrypted entry's decoder.
class ZipDecryptSource : public Source {
 public:
  ZipDecryptSource(SourcePtr in, ZipDecryption* crypt) : in_(std::move(in)), crypt_(crypt) {}
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    if (!in_->Read(buf, size, got, error)) return false;
    if (crypt_->aes) crypt_->winzip.Decode(buf, *got);
    else crypt_->traditional.Decode(buf, *got);
    return true;
  }
  // Reads what the decoder left (WinZip AES's code covers all the data).
  bool Drain(std::string* error) {
    uint8_t b[4096];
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
    dataSize -= crypt->headerSize + crypt->trailerSize;
    if (crypt->aes) method = crypt->info.method;
  }
  SourcePtr packed(new RangeSource(*in_, dataPos, dataSize));
  ZipDecryptSource* decrypt = nullptr;
  if (crypt) packed.reset(decrypt = new ZipDecryptSource(std::move(packed), crypt));
  SourcePtr dec;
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
  if (produced != z.uncomp) {
    *reason = crypt ? arc::Msg<arc::kMsgShorterOrPassword>() : arc::Msg<arc::kMsgShorterThanRecorded>();
    return arc::kErrDamaged;
  }
  if (crypt && crypt->aes) {
    uint8_t code[ZipAes::kCodeSize];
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

// Entries up to this size are decoded whole, and their CRC (or
// authentication code) checked, before anything of them is handed on.
static const uint64_t kWholeCheck = 1 << 20;

// The check in front of an encrypted entry's data (one byte for the
// traditional encryption, two for WinZip AES) lets a wrong password through
// now and then, and an archive may hold entries of other passwords than the
// one that opened the first. So an encrypted entry whose decoding fails after
// that check passed is taken for a wrong password: the dialog asks again (the
// entry is read anew with the next password), with -p the command ends with
// kErrPassword. An entry up to kWholeCheck is decoded into memory first and
// given to the sink only whole; a larger one goes to the sink as it is
// decoded and is dropped (its partial file removed) when it fails. The same
// password typed again for the same entry is damage, not a wrong password.
int ZipReader::ReadEncrypted(size_t i, ItemSink& sink, arc::Job& job) {
  const Entry& z = z_[i];
  bool small = z.comp <= kWholeCheck && z.uncomp <= kWholeCheck;
  bool named = false;  // (the progress counts the entry once, however often it is read)
  for (;;) {
    std::string reason;
    ZipDecryption crypt;
    int r = UnlockEntry(i, &crypt, &reason);
    if (r != arc::kOk) {
      sink.End(i, r, reason);
      return r;
    }
    if (!named) job.Item(items[i].name);
    named = true;
    bool again = FailedBefore(i);
    if (small) {
      whole_.Seek(0);
      whole_.Truncate();
      r = ReadEntry(i, &whole_, job, &reason, &crypt);
      if (r == arc::kOk) {
        arc::OutStream* out = sink.Begin(i);
        if (out && !whole_.data.empty() && !out->Write(whole_.data.data(), whole_.data.size())) {
          r = arc::kErrWrite;
          reason = arc::Msg<arc::kMsgReasonCannotWrite>();
        }
        if (r == arc::kOk) password->Confirm();
        sink.End(i, r, reason);
        return r;
      }
    } else {
      arc::OutStream* out = sink.Begin(i);
      r = ReadEntry(i, out, job, &reason, &crypt);
      if (r == arc::kOk) password->Confirm();
    }
    if (r != arc::kErrDamaged || again) {
      sink.End(i, r, reason);
      return r;
    }
    // The data do not decode with this password.
    if (password->Given()) {
      sink.End(i, arc::kErrPassword, reason);
      password->Wrong();
      return arc::kErrPassword;
    }
    if (!small) sink.Drop(i);
    r = FailedNow(i);
    if (r != arc::kOk) {
      sink.End(i, r, r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgWrongPassword>());
      return r;
    }
  }
}

bool ZipReader::FailedBefore(size_t i) const {
  return failedEntry_ == i && failedWith_ == password->Value().utf16;
}

int ZipReader::FailedNow(size_t i) {
  failedEntry_ = i;
  failedWith_ = password->Value().utf16;
  return password->Wrong();
}

ZipReader::~ZipReader() { arc::WipeString(&failedWith_); }

int ZipReader::Extract(const std::vector<bool>& wanted, ItemSink& sink, arc::Job& job) {
  std::vector<size_t> order;
  for (size_t i = 0; i < items.size(); i++)
    if (wanted[i] && !items[i].isDir) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return z_[a].offset < z_[b].offset; });
  for (size_t i : order) {
    if (items[i].problem) {
      sink.End(i, items[i].problem, items[i].problemText);
      continue;
    }
    std::string reason;
    if (!LocalAgrees(i, &reason)) {
      sink.End(i, arc::kErrDamaged, reason);
      continue;
    }
    int r;
    if (z_[i].flags & 1) {
      r = ReadEncrypted(i, sink, job);
      if (r == arc::kErrPassword) return r;
    } else {
      job.Item(items[i].name);
      arc::OutStream* out = sink.Begin(i);
      r = ReadEntry(i, out, job, &reason, nullptr);
      sink.End(i, r, reason);
    }
    if (r == arc::kErrCancelled || job.cancelled) return arc::kErrCancelled;
  }
  return arc::kOk;
}

namespace {
class NoProgress : public arc::Progress {
 public:
  void SetItem(const std::string&) override {}
  bool Update(uint64_t, uint64_t) override { return true; }
};
}  // namespace

// The check in front of the data (one byte for the traditional encryption,
// two for WinZip AES) lets a wrong password through now and then: the
// smallest encrypted entry, when it is small, is also decoded whole and its
// CRC or authentication code checked, so that a wrong password is known
// before anything is written.
int ZipReader::Unlock(const std::vector<bool>& wanted, std::string* reason) {
  size_t pick = SIZE_MAX;
  for (size_t i = 0; i < items.size(); i++)
    if (wanted[i] && !items[i].isDir && (z_[i].flags & 1) && !items[i].problem &&
        (pick == SIZE_MAX || z_[i].comp < z_[pick].comp))
      pick = i;
  if (pick == SIZE_MAX) return arc::kOk;
  for (;;) {
    ZipDecryption probe;
    int r = UnlockEntry(pick, &probe, reason);
    if (r != arc::kOk) return r == arc::kErrCancelled || r == arc::kErrPassword ? r : arc::kOk;
    if (password->Confirmed() || z_[pick].comp > kWholeCheck || z_[pick].uncomp > kWholeCheck) return arc::kOk;
    std::string why;
    if (!LocalAgrees(pick, &why)) return arc::kOk;
    NoProgress quiet;
    arc::Job job;
    job.progress = &quiet;
    r = ReadEntry(pick, nullptr, job, &why, &probe);
    if (r == arc::kOk) {
      password->Confirm();
      return arc::kOk;
    }
    // (the same password typed again: the entry is damaged, which its
    // extraction tells)
    if (r != arc::kErrDamaged || FailedBefore(pick)) return arc::kOk;
    r = FailedNow(pick);
    if (r != arc::kOk) {
      *reason = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgWrongPassword>();
      return r;
    }
  }
}

int ZipReader::Cipher(size_t i, int* strength) const {
  const Entry& z = z_[i];
  if (!(z.flags & 1) || items[i].isDir) return 0;
  ZipAesInfo aes;
  if (z.method == 99 && ParseZipAesExtra(z.extra.data(), z.extra.size(), &aes)) {
    *strength = aes.strength;
    return 2;
  }
  if (z.flags & 0x40) {  // PKWARE's strong encryption: new entries get AES-256
    *strength = 3;
    return 2;
  }
  return 1;
}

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
  uint8_t header[16 + ZipAes::kVerifierSize];
  if (z.comp < crypt->headerSize + crypt->trailerSize || !arc::ReadAt(*in_, pos, header, size_t(crypt->headerSize))) {
    *reason = arc::Msg<arc::kMsgEncryptionHeaderShort>();
    return arc::kErrDamaged;
  }
  // The traditional header's last byte: the CRC's high byte, or the high
  // byte of the local header's time when the CRC comes after the data.
  uint8_t check = (z.flags & 8) ? local[11] : uint8_t(z.crc >> 24);
  arc::PasswordState* pw = password;
  for (;;) {
    int r = pw ? pw->Get() : arc::kErrPassword;
    if (r != arc::kOk) {
      *reason = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgPasswordNeeded>();
      return r;
    }
    // WinZip AES takes the password's UTF-8 (as 7-Zip and WinZip), the
    // traditional encryption the bytes of the ANSI code page (as Windows'
    // own ZIP folders and the Japanese tools).
    bool ok;
    if (crypt->aes) {
      ok = crypt->winzip.Init(pw->Value().utf8, crypt->info.strength, header,
                              header + crypt->headerSize - ZipAes::kVerifierSize);
    } else {
      crypt->traditional.Init(pw->Value().ansi);
      ok = crypt->traditional.CheckHeader(header, check);
    }
    if (ok) return arc::kOk;
    r = pw->Wrong();
    if (r != arc::kOk) {
      *reason = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgWrongPassword>();
      return r;
    }
  }
}

}  // namespace sz
