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

int ZipReader::Open(arc::InStream& in, std::string* error) {
  in_ = &in;
  uint64_t size = in.Size();
  if (size < 22) {
    *error = arc::Msg<arc::kMsgNotZip>();
    return arc::kErrNotArchive;
  }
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
  for (int64_t i = int64_t(tail) - 22; i >= 0; i--) {
    if (Get32(&buf[size_t(i)]) != kEndSig || size_t(i) + 22 + Get16(&buf[size_t(i) + 20]) > tail) continue;
    ZipDirectory d;
    std::string why;
    int r = LocateDirectory(in, size - tail + uint64_t(i), &buf[size_t(i)], &d, &why);
    if (r == arc::kOk) {
      dir = d;
      result = arc::kOk;
      break;
    }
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

    Item it;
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
    while (!it.name.empty() && (it.name.back() == '/' || it.name.back() == '\\')) it.name.pop_back();
    it.size = z.uncomp;
    it.packSize = z.comp;
    it.hasCrc = !it.isDir;
    it.crc = z.crc;
    it.hasTime = true;
    it.mtime = arc::FsFromDosTime(z.dosTime);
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
    } else if (z.offset + 30 + z.comp > cdOffset + shift && !it.isDir) {
      it.problem = arc::kErrDamaged;
      it.problemText = arc::Msg<arc::kMsgDataBeyondArchive>();
    }
    items.push_back(it);
    z_.push_back(z);
    p += 46 + nameLen + extraLen + commentLen;
  }
  if (damage.empty() && z_.size() != count)
    damage = arc::Msg<arc::kMsgCountDisagrees>((unsigned long long)count, (unsigned long long)z_.size());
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
  } else if (n != z.rawName.size() || (n && memcmp(rest.data(), z.rawName.data(), n) != 0)) {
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
    std::unique_ptr<ZipDecryption> crypt;
    if (z_[i].flags & 1) {
      crypt.reset(new ZipDecryption);
      int r = UnlockEntry(i, crypt.get(), &reason);
      if (r != arc::kOk) {
        sink.End(i, r, reason);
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
  static const uint64_t kWholeCheck = 1 << 20;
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
    if (r != arc::kErrDamaged) return arc::kOk;
    r = password->Wrong();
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
