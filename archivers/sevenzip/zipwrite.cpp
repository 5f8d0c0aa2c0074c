// Writing ZIP archives (APPNOTE 6.3): Deflate through deflate.h, Stored
// when that does not shrink a file, extended timestamps, CP932 names with the
// Info-ZIP Unicode Path field or UTF-8 names, Zip64; entries of an old
// archive copied unchanged.
#include "sevenzip/zipformat.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/fsys.h"
#include "common/password.h"
#include "common/text.h"
#include "sevenz/deflate.h"
#include "sevenzip/zipcommon.h"

namespace sz {

using arc::Get32;
using arc::Put16;
using arc::Put32;
using arc::Put64;


// The name bytes and flags for an entry name: ASCII as it is; other names in
// CP932 with a Unicode Path field, or in UTF-8 (bit 11) when CP932 lacks a character.
static void EncodeName(const std::string& utf8, std::string* raw, uint16_t* flags, std::vector<uint8_t>* extra) {
  std::string ansi;
  if (arc::IsAscii(utf8)) {
    *raw = utf8;
  } else if (arc::Utf8ToAnsi(utf8, &ansi)) {
    *raw = ansi;
    Put16(*extra, 0x7075);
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
  if (t < 0 || t > 0x7FFFFFFF) return;
  Put16(extra, 0x5455);
  Put16(extra, 5);
  extra.push_back(1);
  Put32(extra, uint32_t(t));
}

ZipPacker::ZipPacker(int level) : level_(level) {}

ZipPacker::~ZipPacker() {}

int ZipPacker::Pack(const uint8_t* data, size_t size, std::vector<uint8_t>* made, uint32_t* crc) {
  *crc = Crc32(0, data, size);
  if (!deflater_.Begin(level_, size)) {
    made->clear();
    return -1;
  }
  // Deflate output is used only when it is smaller than the file: a buffer
  // of the file's size is enough, and running out of it means Stored.
  made->resize(size);
  size_t out = size ? deflater_.Compress(data, size, made->data(), size) : 0;
  if (out > 0 && out < size) {
    made->resize(out);
    return 8;
  }
  made->assign(data, data + size);
  return 0;
}

ZipWriter::ZipWriter(arc::OutStream& out) : out_(out) {}

ZipWriter::~ZipWriter() {
  arc::WipeString(&password_);
  arc::WipeBytes(header_, sizeof header_);
}

void ZipWriter::SetEncryption(Cipher cipher, int strength, const std::string& password) {
  cipher_ = cipher;
  strength_ = strength;
  arc::WipeString(&password_);
  password_.reserve(3 * arc::kMaxPassword);  // never moved: no copy left behind
  password_.append(password, 0, std::min<size_t>(password.size(), 3 * arc::kMaxPassword));
}

bool ZipWriter::Put(uint8_t* data, size_t size) {
  if (encrypting_) {
    if (cipher_ == kAes) zipAes_.Encode(data, size);
    else zipCrypto_.Encode(data, size);
  }
  return size == 0 || out_.Write(data, size);
}

void ZipWriter::Restart() {
  if (cipher_ == kAes) {
    uint8_t verifier[ZipAes::kVerifierSize];
    zipAes_.Start(password_, strength_, header_, verifier);
  } else {
    uint8_t h[ZipCrypto::kHeaderSize];
    memcpy(h, header_, sizeof h);
    zipCrypto_.Init(password_);
    zipCrypto_.Encode(h, sizeof h);
    arc::WipeBytes(h, sizeof h);
  }
}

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
  z.madeBy = 63;  // MS-DOS attributes, APPNOTE 6.3
  z.dosTime = arc::FsToDosTime(item.mtime);
  z.extAttr = item.attrib & 0x3F;
  z.offset = out_.Tell();
  bool zip64 = !item.isDir && item.size >= kMax32;
  z.needed = zip64 ? 45 : item.isDir ? 10 : 20;
  uint16_t method = item.isDir ? 0 : 8;  // the data's method; WinZip AES names it in its extra field
  if (!item.isDir && level >= 9) z.flags |= 2;  // Deflate option bits: maximum compression
  // Encryption: WinZip AES is method 99 with the field 0x9901 (vendor
  // version 2, "AE", the strength, the data's method); the traditional
  // one's header ends in the CRC's high byte, so a file not read ahead is
  // read once more for its CRC first. (With a data descriptor the time's
  // byte would serve, but Info-ZIP's unzip takes an entry with both a
  // descriptor and a Unicode Path field for overlapping data.)
  encrypting_ = cipher_ != kPlain && !item.isDir;
  const bool aes = encrypting_ && cipher_ == kAes;
  size_t aesAt = 0;  // where the field's method is, in extra
  if (encrypting_) {
    z.flags |= 1;
    if (aes) {
      Put16(extra, 0x9901);
      Put16(extra, 7);
      Put16(extra, 2);
      extra.push_back('A');
      extra.push_back('E');
      extra.push_back(uint8_t(strength_));
      aesAt = extra.size();
      Put16(extra, method);
      z.needed = 51;
    }
  }
  z.method = aes ? 99 : method;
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
  size_t z64At = h.size();
  if (zip64) {
    Put16(h, 1);
    Put16(h, 16);
    Put64(h, 0);
    Put64(h, 0);
  }
  size_t extraAt = h.size();
  h.insert(h.end(), extra.begin(), extra.end());
  // The encryption header: the AES salt and verifier, or the traditional
  // 12 bytes, random but for the check byte.
  size_t headerSize = 0, trailerSize = 0;
  uint32_t firstCrc = 0;  // the CRC the traditional header was made for
  if (encrypting_) {
    if (aes) {
      size_t salt = ZipAes::SaltSize(strength_);
      if (!arc::RandomBytes(header_, salt)) {
        *error = arc::Msg<arc::kMsgNoRandomBytes>();
        return arc::kErrUnsupported;
      }
      uint8_t verifier[ZipAes::kVerifierSize];
      zipAes_.Start(password_, strength_, header_, verifier);
      h.insert(h.end(), header_, header_ + salt);
      h.insert(h.end(), verifier, verifier + sizeof verifier);
      headerSize = salt + sizeof verifier;
      trailerSize = ZipAes::kCodeSize;
    } else {
      if (!arc::RandomBytes(header_, ZipCrypto::kHeaderSize - 1)) {
        *error = arc::Msg<arc::kMsgNoRandomBytes>();
        return arc::kErrUnsupported;
      }
      uint32_t crc = 0;
      if (packed) {
        crc = packed->crc;
      } else if (src) {
        inBuf_.resize(kChunk);
        for (size_t got = 1; got;) {
          if (!src->Read(inBuf_.data(), kChunk, &got)) {
            *error = arc::Msg<arc::kMsgCannotRead>(item.name);
            return arc::kErrOpen;
          }
          crc = Crc32(crc, inBuf_.data(), got);
        }
        if (!src->Seek(0)) {
          *error = arc::Msg<arc::kMsgCannotRead>(item.name);
          return arc::kErrOpen;
        }
      }
      firstCrc = crc;
      header_[ZipCrypto::kHeaderSize - 1] = uint8_t(crc >> 24);
      uint8_t c[ZipCrypto::kHeaderSize];
      memcpy(c, header_, sizeof c);
      zipCrypto_.Init(password_);
      zipCrypto_.Encode(c, sizeof c);
      h.insert(h.end(), c, c + sizeof c);
      headerSize = sizeof c;
    }
  }
  if (!out_.Write(h.data(), h.size())) {
    *error = arc::Msg<arc::kMsgCannotWriteArchive>();
    return arc::kErrWrite;
  }
  uint64_t dataStart = out_.Tell();
  if (packed) {
    z.crc = packed->crc;
    z.uncomp = packed->original;
    z.comp = packed->size;
    if (packed->method == 0) {
      method = 0;
      z.flags &= ~6;
    }
    bool ok = true;
    if (encrypting_) {
      outBuf_.resize(kChunk);
      for (size_t at = 0; ok && at < packed->size; at += kChunk) {
        size_t n = std::min<size_t>(kChunk, packed->size - at);
        memcpy(outBuf_.data(), packed->data + at, n);
        ok = Put(outBuf_.data(), n);
      }
    } else {
      ok = !packed->size || out_.Write(packed->data, packed->size);
    }
    if (!ok) {
      *error = arc::Msg<arc::kMsgCannotWriteArchive>();
      return arc::kErrWrite;
    }
    if (!job.Advance(packed->original)) {
      *error = arc::Msg<arc::kMsgCancelled>();
      return arc::kErrCancelled;
    }
  } else if (src) {
    // The data in pieces on the worker threads, written in order as each
    // is done; at most two pieces a worker are held.
    if (!pieces_ || piecesLevel_ != level) {
      pieces_.reset();
      pieces_.reset(new PieceDeflater(level, threads_));
      piecesLevel_ = level;
    }
    PieceDeflater& pieces = *pieces_;
    pieces.Begin();
    uint64_t total = 0;
    uint32_t crc = 0;
    int result = arc::kOk;
    // Takes the oldest piece and writes it.
    auto writeOne = [&]() -> int {
      PieceDeflater::Piece p;
      if (!pieces.Take(&p)) {
        *error = arc::Msg<arc::kMsgCompressorFailure>();
        return arc::kErrMemory;
      }
      crc = Crc32Combine(crc, p.crc, p.inSize);
      if (!Put(p.data, p.size)) {
        *error = arc::Msg<arc::kMsgCannotWriteArchive>();
        return arc::kErrWrite;
      }
      if (p.inSize && !job.Advance(p.inSize)) {
        *error = arc::Msg<arc::kMsgCancelled>();
        return arc::kErrCancelled;
      }
      return arc::kOk;
    };
    for (bool last = false; !last && result == arc::kOk;) {
      if (pieces.Full() && (result = writeOne()) != arc::kOk) break;
      uint8_t* in = pieces.Input();
      size_t have = 0;
      // A whole piece, or what is left of the file.
      while (have < PieceDeflater::kPiece) {
        size_t got = 0;
        if (!src->Read(in + have, PieceDeflater::kPiece - have, &got)) {
          *error = arc::Msg<arc::kMsgCannotRead>(item.name);
          result = arc::kErrOpen;
          break;
        }
        if (got == 0) {
          last = true;
          break;
        }
        have += got;
      }
      if (result != arc::kOk) break;
      total += have;
      if (!pieces.Submit(have, last)) {
        *error = arc::Msg<arc::kMsgCompressorFailure>();
        result = arc::kErrMemory;
      }
    }
    while (result == arc::kOk && pieces.Pending()) result = writeOne();
    if (result != arc::kOk) return result;
    if (total >= kMax32 && !zip64) {
      *error = arc::Msg<arc::kMsgFileGrew>(item.name);
      return arc::kErrOpen;
    }
    if (encrypting_ && !aes && crc != firstCrc) {
      *error = arc::Msg<arc::kMsgFileChanged>(item.name);
      return arc::kErrOpen;
    }
    z.crc = crc;
    z.uncomp = total;
    z.comp = out_.Tell() - dataStart;
    if (z.comp >= total) {
      // Deflate did not shrink it: store it instead.
      method = 0;
      z.flags &= ~6;
      if (!out_.Seek(dataStart) || !src->Seek(0)) {
        *error = arc::Msg<arc::kMsgCannotStore>(item.name);
        return arc::kErrWrite;
      }
      if (encrypting_) Restart();
      inBuf_.resize(kChunk);
      uint8_t* inBuf = inBuf_.data();
      uint64_t copied = 0;
      uint32_t crc2 = 0;
      while (copied < total) {
        size_t got = 0;
        size_t want = size_t(std::min<uint64_t>(total - copied, kChunk));
        if (!src->Read(inBuf, want, &got) || got == 0) break;
        crc2 = Crc32(crc2, inBuf, got);
        if (!Put(inBuf, got)) {
          *error = arc::Msg<arc::kMsgCannotWriteArchive>();
          return arc::kErrWrite;
        }
        copied += got;
        // Its bytes are counted already; the window is still pumped and can
        // cancel while a large file is copied again.
        if (!job.Advance(0)) {
          *error = arc::Msg<arc::kMsgCancelled>();
          return arc::kErrCancelled;
        }
      }
      if (copied != total || crc2 != crc) {
        *error = arc::Msg<arc::kMsgFileChanged>(item.name);
        return arc::kErrOpen;
      }
      if (!out_.Truncate()) {
        *error = arc::Msg<arc::kMsgCannotWriteArchive>();
        return arc::kErrWrite;
      }
      z.comp = total;
    }
  }
  if (packed || src) {
    // After the data: WinZip AES's code.
    if (aes) {
      uint8_t code[ZipAes::kCodeSize];
      zipAes_.Code(code);
      if (!out_.Write(code, sizeof code)) {
        *error = arc::Msg<arc::kMsgCannotWriteArchive>();
        return arc::kErrWrite;
      }
      z.crc = 0;  // AE-2: the code stands for the CRC
    }
    z.comp += headerSize + trailerSize;
    // Fill in the local header.
    z.method = aes ? 99 : method;
    uint64_t end = out_.Tell();
    std::vector<uint8_t> fix;
    Put16(fix, z.flags);
    Put16(fix, z.method);
    Put32(fix, z.dosTime);
    Put32(fix, z.crc);
    Put32(fix, zip64 ? uint32_t(kMax32) : uint32_t(z.comp));
    Put32(fix, zip64 ? uint32_t(kMax32) : uint32_t(z.uncomp));
    bool ok = out_.Seek(z.offset + 6) && out_.Write(fix.data(), fix.size());
    if (ok && zip64) {
      std::vector<uint8_t> f64;
      Put64(f64, z.uncomp);
      Put64(f64, z.comp);
      ok = out_.Seek(z.offset + z64At + 4) && out_.Write(f64.data(), f64.size());
    }
    if (ok && aes) {
      std::vector<uint8_t> m;
      Put16(m, method);
      z.extra[aesAt] = m[0];
      z.extra[aesAt + 1] = m[1];
      ok = out_.Seek(z.offset + extraAt + aesAt) && out_.Write(m.data(), m.size());
    }
    if (!ok || !out_.Seek(end)) {
      *error = arc::Msg<arc::kMsgCannotWriteArchive>();
      return arc::kErrWrite;
    }
    if (z.method == 0 && !zip64 && !encrypting_) z.needed = 10;
  }
  encrypting_ = false;
  std::string name = method == 8 ? "Deflate" : "Stored";
  if (z.flags & 1) name = (aes ? "AES-" + std::to_string(64 + 64 * strength_) : std::string("ZipCrypto")) + " " + name;
  lastMethod = name;
  central.push_back(z);
  return arc::kOk;
}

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
    size_t body = z64 ? 20 : 12;
    if (!arc::ReadAt(*in_, pos + z.comp, d, 4)) {
      *error = arc::Msg<arc::kMsgDamagedEntry>(items[i].name);
      return arc::kErrDamaged;
    }
    len += Get32(d) == kDescriptorSig ? body + 4 : body;
  }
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

bool ZipWriter::Finish() {
  uint64_t cdStart = out_.Tell();
  std::vector<uint8_t> h;
  for (const ZipReader::Entry& z : central) {
    h.clear();
    std::vector<uint8_t> z64;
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
  if (count >= 0xFFFF || cdStart >= kMax32 || cdSize >= kMax32) {
    Put32(h, kEnd64Sig);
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
  Put16(h, 0);
  return out_.Write(h.data(), h.size());
}

}  // namespace sz
