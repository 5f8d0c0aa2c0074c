// 7z archives as described in 7zFormat.txt: signature header, property ids,
// packed streams, folders of coders, substreams, files information.
#include "sevenzip/sevenzformat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/fsys.h"
#include "common/text.h"
#include "sevenzip/sevenzcoders.h"
#include "sevenzip/sevenzaes.h"

namespace sz {

using arc::Get32;
using arc::Get64;

// The six bytes that open a 7z start header. DetectFormat and Open compare them, and Finish writes
// them last, once the rest of the archive is in place.
static const uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// The buffer size, 256 KiB, for decoded data in Probe and Extract and for the encoder's output in
// Pump.
static const size_t kChunk = 1 << 18;
// Decoded headers are held in memory; beyond this an archive is refused.
static const uint64_t kMaxHeader = 512u << 20;

// Property ids of the header. kEnd is 0, the same value ByteReader returns for a byte it could not
// read, so the loops below test ok() before they take a 0 for a regular end.
enum {
  kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02, kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04, kFilesInfo = 0x05, kPackInfo = 0x06, kUnPackInfo = 0x07,
  kSubStreamsInfo = 0x08, kSize = 0x09, kCRC = 0x0A, kFolder = 0x0B, kCodersUnPackSize = 0x0C,
  kNumUnPackStream = 0x0D, kEmptyStream = 0x0E, kEmptyFile = 0x0F, kAnti = 0x10, kName = 0x11,
  kCTime = 0x12, kATime = 0x13, kMTime = 0x14, kWinAttributes = 0x15, kComment = 0x16,
  kEncodedHeader = 0x17, kStartPos = 0x18, kDummy = 0x19,
};

// ---- format detection ----

static bool CheckStartHeader(arc::InStream& in, uint64_t pos) {
  // The start header is 32 bytes: signature at 0, version at 6, CRC at 8, and from 12 on the 20
  // bytes that CRC covers (offset, size and CRC of the main header).
  uint8_t h[32];
  return arc::ReadAt(in, pos, h, 32) && !memcmp(h, kSignature, 6) && Get32(h + 8) == Crc32(0, h + 12, 20);
}

// Sets base to where the 7z data begins, which Open needs as its own base. At offset 0 the six
// signature bytes are enough, so that Open can still report a damaged start header. Behind a
// program stub the start header's CRC must match too, because the six bytes can also occur inside
// the program itself.
Format DetectFormat(arc::InStream& in, uint64_t* base) {
  *base = 0;
  uint8_t h[6];
  if (arc::ReadAt(in, 0, h, 6) && !memcmp(h, kSignature, 6)) return Format::kSevenZ;
  // A program stub in front: look for the signature in its first megabytes.
  if (arc::ReadAt(in, 0, h, 2) && h[0] == 'M' && h[1] == 'Z') {
    uint64_t limit = std::min<uint64_t>(in.Size(), 4u << 20);
    std::vector<uint8_t> buf(static_cast<size_t>(limit));
    if (arc::ReadAt(in, 0, buf.data(), buf.size())) {
      // A candidate needs a full 32-byte start header inside the buffer. With a 100-byte file the
      // last offset tried is 68. The first one whose CRC holds wins.
      for (size_t i = 0; i + 32 <= buf.size(); i++)
        if (buf[i] == '7' && !memcmp(&buf[i], kSignature, 6) && CheckStartHeader(in, i)) {
          *base = i;
          return Format::kSevenZ;
        }
    }
  }
  // ZIP is tried last, by really opening the file, and leaves base at 0.
  ZipReader zip;
  std::string error;
  if (zip.Open(in, &error) == arc::kOk) return Format::kZip;
  return Format::kNone;
}

// ---- header parsing ----

namespace {

// Bounds-checked cursor over a header held in memory; it does not own the bytes. A failed read
// returns 0 or null and makes the reader fail for good, so callers may read several values in a
// row and test ok() once afterwards.
class ByteReader {
 public:
  ByteReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return n_ - i_; }
  uint8_t Byte() {
    if (i_ >= n_) return Bad(), 0;
    return p_[i_++];
  }
  // Reads 7z's variable-length number. The leading one bits of the first byte tell how many bytes
  // follow, low byte first, and the bits after the first zero bit are the top of the value. For 81
  // 23: the bit 0x80 is set, so v takes 0x23; the bit 0x40 is clear, so the remaining bits of
  // 0x81, which are 1, go to bit 8 and the result is 0x123. A first byte of FF is followed by a
  // full eight bytes.
  uint64_t Number() {
    uint8_t first = Byte();
    uint8_t mask = 0x80;
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) {
      if ((first & mask) == 0) {
        uint64_t high = first & (mask - 1);
        return v | (high << (8 * i));
      }
      v |= uint64_t(Byte()) << (8 * i);
      mask >>= 1;
    }
    return v;
  }
  // A count that must be backed by at least one byte per element still unread.
  uint64_t Count() {
    uint64_t v = Number();
    // The bound works out at one bit per element plus eight: with 10 bytes left, 88 passes and 89
    // fails. It keeps a damaged count from sizing a vector far beyond what the header could
    // describe.
    if (v > left() * 8 + 8) Bad();
    return ok_ ? v : 0;
  }
  uint32_t U32() {
    if (left() < 4) return Bad(), 0;
    uint32_t v = Get32(p_ + i_);
    i_ += 4;
    return v;
  }
  uint64_t U64() {
    if (left() < 8) return Bad(), 0;
    uint64_t v = Get64(p_ + i_);
    i_ += 8;
    return v;
  }
  // Hands out a pointer into the header itself, valid only as long as the header buffer lives. The
  // comparison is made in 64 bits against what is left, so a huge n cannot wrap the position.
  const uint8_t* Take(uint64_t n) {
    if (n > left()) return Bad(), nullptr;
    const uint8_t* r = p_ + i_;
    i_ += size_t(n);
    return r;
  }
  // Moving the position to the end makes each later read of one byte or more fail as well, so
  // nothing after the first error is parsed from a wrong offset.
  void Bad() { ok_ = false, i_ = n_; }

 private:
  const uint8_t* p_;
  size_t n_, i_ = 0;
  bool ok_ = true;
};

// Reads n bits, highest bit of each byte first: for n = 10 it takes two bytes, and item 8 is the
// bit 0x80 of the second. If the bits are not all there, the reader is marked bad and the vector
// comes back empty, so callers must check its size before indexing.
std::vector<bool> ReadBits(ByteReader& r, uint64_t n) {
  std::vector<bool> v;
  if (n > r.left() * 8) {
    r.Bad();
    return v;
  }
  v.resize(size_t(n));
  uint8_t b = 0;
  for (uint64_t i = 0; i < n; i++) {
    if ((i & 7) == 0) b = r.Byte();
    v[size_t(i)] = (b & (0x80 >> (i & 7))) != 0;
  }
  return v;
}

// AllAreDefined byte, then the bit vector when it is 0.
std::vector<bool> ReadDefined(ByteReader& r, uint64_t n) {
  // With all elements defined no bits are stored, so nothing in the data backs n; the vector is
  // capped by the bytes left and may be shorter than n. Callers therefore loop up to its size, not
  // up to n.
  if (r.Byte()) return std::vector<bool>(size_t(std::min<uint64_t>(n, r.left() * 8 + 8)), true);
  return ReadBits(r, n);
}

// Both vectors get the same length, and an element without a digest keeps CRC 0. Only defined
// elements have four bytes in the data: the bits 1, 0, 1 are followed by eight bytes, for elements
// 0 and 2.
void ReadDigests(ByteReader& r, uint64_t n, std::vector<bool>* defined, std::vector<uint32_t>* crcs) {
  *defined = ReadDefined(r, n);
  crcs->assign(defined->size(), 0);
  for (size_t i = 0; i < defined->size() && r.ok(); i++)
    if ((*defined)[i]) (*crcs)[i] = r.U32();
}

// What one streams section says. ReadStreamsInfo fills the three sub vectors in parallel, one
// entry per substream, in folder order; ParseHeader later hands them out to the files with a
// single running index.
struct StreamsInfo {
  uint64_t packPos = 0;
  std::vector<uint64_t> packSizes;
  std::vector<SevenZReader::Folder> folders;
  std::vector<uint64_t> subSizes;  // every substream of every folder
  std::vector<bool> subHasCrc;
  std::vector<uint32_t> subCrc;
};

// Turns a method id into a name for display. The bytes 03 01 01 become 0x030101, which is "LZMA";
// an unknown id is shown in hex. Encrypted compares the result with "7zAES", so renaming that
// entry would stop folders from being recognised as encrypted.
std::string MethodOf(const std::vector<uint8_t>& id) {
  static const struct {
    uint32_t id;
    const char* name;
  } kNames[] = {
      {0x00, "Copy"}, {0x21, "LZMA2"}, {0x030101, "LZMA"}, {0x03030103, "BCJ"},
      {0x0303011B, "BCJ2"}, {0x030401, "PPMD"}, {0x040202, "BZip2"}, {0x040108, "Deflate"},
      {0x040109, "Deflate64"}, {0x06F10701, "7zAES"}, {0x03, "Delta"}, {0x0A, "ARM64"},
      {0x03030501, "ARM"}, {0x03030701, "ARMT"}, {0x03030205, "PPC"}, {0x03030401, "IA64"},
      {0x03030805, "SPARC"}, {0x04F71101, "ZSTD"}, {0x0B, "RISCV"},
  };
  uint64_t v = 0;
  for (uint8_t b : id) v = (v << 8) | b;
  // The table holds 32-bit ids, so longer ones go straight to the hex form.
  if (id.size() <= 4)
    for (const auto& n : kNames)
      if (n.id == v) return n.name;
  char buf[40];
  snprintf(buf, sizeof buf, "method %llX", (unsigned long long)v);
  return buf;
}

// Reads one folder: its coders, the pairs that bind one coder's input to another's output, and the
// inputs fed from packed streams. The sizes are only allocated here, one per out stream, because
// the header stores them after the last folder. Whether the coders can be decoded is left to
// ClassifyFolder.
bool ReadFolder(ByteReader& r, SevenZReader::Folder* f) {
  uint64_t numCoders = r.Number();
  if (numCoders == 0 || numCoders > 32) return false;
  uint64_t totalIn = 0, totalOut = 0;
  for (uint64_t i = 0; i < numCoders && r.ok(); i++) {
    SevenZReader::Coder c;
    uint8_t flags = r.Byte();
    // The low four bits of the flags are the length of the id; 0x10 says that stream counts
    // follow, 0x20 that properties follow. Without 0x10 the counts stay at the Coder's defaults.
    const uint8_t* id = r.Take(flags & 0x0F);
    if (!id) return false;
    c.id.assign(id, id + (flags & 0x0F));
    if (flags & 0x10) {
      c.numIn = r.Number();
      c.numOut = r.Number();
      if (c.numIn > 32 || c.numOut > 32) return false;
    }
    if (flags & 0x20) {
      uint64_t n = r.Number();
      const uint8_t* p = r.Take(n);
      if (!p) return false;
      c.props.assign(p, p + n);
    }
    if (flags & 0x80) return false;  // alternative methods: never written by anyone
    totalIn += c.numIn;
    totalOut += c.numOut;
    f->coders.push_back(c);
  }
  if (totalOut == 0) return false;
  // One out stream is the folder's result and the rest feed other coders, so there is one pair
  // fewer than out streams. Inputs and outputs are each numbered through all coders in order.
  // Example: a coder with four inputs and three with one input make 7 inputs and 4 outputs, so 3
  // pairs and 4 packed streams.
  for (uint64_t i = 0; i + 1 < totalOut && r.ok(); i++) {
    uint64_t in = r.Number(), out = r.Number();
    if (in >= totalIn || out >= totalOut) return false;
    f->bindPairs.push_back({in, out});
  }
  if (totalIn < f->bindPairs.size()) return false;
  uint64_t numPacked = totalIn - f->bindPairs.size();
  // A single packed stream is not listed in the header; it is the one input that no pair binds.
  // Two or more are listed, and their order decides which pack size belongs to which input.
  if (numPacked == 1) {
    for (uint64_t i = 0; i < totalIn; i++) {
      bool bound = false;
      for (auto& bp : f->bindPairs) bound |= bp.first == i;
      if (!bound) {
        f->packedStreams.push_back(i);
        break;
      }
    }
  } else {
    for (uint64_t i = 0; i < numPacked && r.ok(); i++) f->packedStreams.push_back(r.Number());
  }
  f->unpackSizes.resize(size_t(totalOut));
  return r.ok() && !f->packedStreams.empty();
}

// Parses one streams section: pack info, folders and substreams, each optional but in this order.
// Afterwards each substream has a size and, if known, a CRC, and each folder knows its pack sizes
// and position. Open uses it for an encoded header, ParseHeader for the main streams. False means
// damaged, and si is then only partly filled.
bool ReadStreamsInfo(ByteReader& r, StreamsInfo* si) {
  uint8_t id = r.Byte();
  if (id == kPackInfo) {
    si->packPos = r.Number();
    uint64_t n = r.Count();
    si->packSizes.assign(size_t(n), 0);
    for (;;) {
      uint8_t t = r.Byte();
      if (!r.ok()) return false;
      if (t == kEnd) break;
      if (t == kSize) {
        for (auto& s : si->packSizes) s = r.Number();
      } else if (t == kCRC) {
        // Digests of packed streams are read only to get past them; the checks made here are on
        // decoded data.
        std::vector<bool> d;
        std::vector<uint32_t> c;
        ReadDigests(r, n, &d, &c);
      } else {
        return false;
      }
    }
    id = r.Byte();
  }
  if (id == kUnPackInfo) {
    if (r.Byte() != kFolder) return false;
    uint64_t n = r.Count();
    if (r.Byte() != 0) return false;  // external folders are not used by anyone
    si->folders.resize(size_t(n));
    for (auto& f : si->folders)
      if (!ReadFolder(r, &f)) return false;
    if (r.Byte() != kCodersUnPackSize) return false;
    // All sizes of all folders come in one run, in the order in which ReadFolder sized the
    // vectors.
    for (auto& f : si->folders)
      for (auto& s : f.unpackSizes) s = r.Number();
    for (;;) {
      uint8_t t = r.Byte();
      if (!r.ok()) return false;
      if (t == kEnd) break;
      if (t == kCRC) {
        std::vector<bool> d;
        std::vector<uint32_t> c;
        ReadDigests(r, n, &d, &c);
        for (size_t i = 0; i < d.size() && i < si->folders.size(); i++) {
          si->folders[i].hasCrc = d[i];
          si->folders[i].crc = c[i];
        }
      } else {
        return false;
      }
    }
    id = r.Byte();
  }
  bool haveSub = false;
  if (id == kSubStreamsInfo) {
    haveSub = true;
    uint8_t t = r.Byte();
    if (t == kNumUnPackStream) {
      for (auto& f : si->folders) f.numSubstreams = r.Count();
      t = r.Byte();
    }
    uint64_t total = 0;
    for (auto& f : si->folders) total += f.numSubstreams;
    // Folders with a single substream need no bytes of their own here, hence the allowance of 64
    // per folder. Beyond that the total has to be plausible for the bytes left, or a damaged count
    // would make the loops below grow the lists without end.
    if (total > r.left() * 8 + 64 * si->folders.size() + 64) return false;
    for (auto& f : si->folders) {
      if (f.numSubstreams == 0) continue;
      uint64_t sum = 0;
      if (t == kSize)
        for (uint64_t k = 0; k + 1 < f.numSubstreams; k++) {
          uint64_t s = r.Number();
          sum += s;
          if (sum < s || sum > f.UnpackSize()) return false;
          si->subSizes.push_back(s);
        }
      si->subSizes.push_back(f.UnpackSize() - sum);
      // Without a size list the whole folder can only be one substream; with more, their borders
      // would be unknown.
      if (t != kSize && f.numSubstreams != 1) return false;
    }
    if (t == kSize) t = r.Byte();
    // CRCs: those of single-substream folders with a folder CRC are known.
    si->subHasCrc.assign(si->subSizes.size(), false);
    si->subCrc.assign(si->subSizes.size(), 0);
    // The digest list leaves out substreams whose CRC is already known from their folder. With one
    // such folder and a second of three substreams, unknown is 3, although there are four
    // substreams.
    uint64_t unknown = 0;
    for (auto& f : si->folders)
      if (!(f.numSubstreams == 1 && f.hasCrc)) unknown += f.numSubstreams;
    while (t != kEnd && r.ok()) {
      if (t == kCRC) {
        std::vector<bool> d;
        std::vector<uint32_t> c;
        ReadDigests(r, unknown, &d, &c);
        // Two indices run side by side: s over all substreams, k only over those the digest list
        // covers. A folder with a known CRC moves s alone.
        size_t k = 0, s = 0;
        for (auto& f : si->folders) {
          if (f.numSubstreams == 1 && f.hasCrc) {
            si->subHasCrc[s] = true;
            si->subCrc[s] = f.crc;
            s++;
            continue;
          }
          for (uint64_t j = 0; j < f.numSubstreams; j++, s++, k++)
            if (k < d.size() && d[k]) {
              si->subHasCrc[s] = true;
              si->subCrc[s] = c[k];
            }
        }
      } else {
        return false;
      }
      t = r.Byte();
    }
    id = r.Byte();
  }
  if (!haveSub) {
    for (auto& f : si->folders) {
      si->subSizes.push_back(f.UnpackSize());
      si->subHasCrc.push_back(f.hasCrc);
      si->subCrc.push_back(f.crc);
    }
  } else {
    // The loop above copies folder CRCs only when a digest list is present. This pass fills them
    // in for a section that has none; where both ran, it writes the same values again.
    size_t s = 0;
    for (auto& f : si->folders) {
      if (f.numSubstreams == 1 && f.hasCrc && s < si->subHasCrc.size()) {
        si->subHasCrc[s] = true;
        si->subCrc[s] = f.crc;
      }
      s += size_t(f.numSubstreams);
    }
  }
  // Pack streams go to folders in order.
  size_t p = 0;
  // Positions count from the end of the start header, and both callers add that offset. Example:
  // with packPos 0 and pack sizes 100, 50 and 30, a first folder of two streams starts at 0 and
  // the next at 150.
  uint64_t pos = si->packPos;
  for (auto& f : si->folders) {
    f.packPos = pos;
    for (size_t k = 0; k < f.packedStreams.size(); k++) {
      if (p >= si->packSizes.size()) return false;
      f.packSizes.push_back(si->packSizes[p]);
      pos += si->packSizes[p++];
    }
  }
  return id == kEnd && r.ok();
}

// Checks that a folder is a chain this reader decodes and names its methods:
// every coder of a known method with its number of in streams and one out
// stream, and every stream bound at most once.
void ClassifyFolder(SevenZReader::Folder* f) {
  std::string names;
  // Names go from the last coder to the first: coders stored as 7zAES, LZMA give "LZMA 7zAES".
  for (auto it = f->coders.rbegin(); it != f->coders.rend(); ++it) names += (names.empty() ? "" : " ") + MethodOf(it->id);
  f->method = names;
  for (auto& c : f->coders) {
    uint64_t id = 0;
    for (uint8_t b : c.id) id = (id << 8) | b;
    // An id of more than eight bytes does not fit the 64-bit number, so its value could match a
    // known method by accident; it counts as unknown. An unsupported coder ends the check at once,
    // so that result is not replaced by the damage checks below.
    unsigned ins = c.id.size() <= 8 ? SevenZCoderInputs(id) : 0;
    if (ins == 0 || c.numIn != ins || c.numOut != 1) {
      f->problem = arc::kErrUnsupported;
      return;
    }
  }
  // No input may be fed twice and no output consumed twice. The next loop applies the same rule to
  // packed streams: none may feed an input that a pair already feeds, or be listed twice.
  for (size_t i = 0; i < f->bindPairs.size(); i++)
    for (size_t k = 0; k < i; k++)
      if (f->bindPairs[i].first == f->bindPairs[k].first || f->bindPairs[i].second == f->bindPairs[k].second)
        f->problem = arc::kErrDamaged;
  for (size_t i = 0; i < f->packedStreams.size(); i++) {
    for (auto& bp : f->bindPairs)
      if (bp.first == f->packedStreams[i]) f->problem = arc::kErrDamaged;
    for (size_t k = 0; k < i; k++)
      if (f->packedStreams[i] == f->packedStreams[k]) f->problem = arc::kErrDamaged;
  }
}

}  // namespace

// Why a folder flagged by ClassifyFolder cannot be read.
static std::string FolderProblem(const SevenZReader::Folder& f) {
  return f.problem == arc::kErrUnsupported ? arc::Msg<arc::kMsgUnsupportedMethod>(f.method)
                                             : arc::Msg<arc::kMsgDamaged7z>(arc::Msg<arc::kMsgBadCoderChain>());
}

// Finds the result by elimination, from the last out stream down. With sizes 500, 800 and a pair
// that consumes output 0, output 1 is free and the answer is 800. If all outputs are bound, as a
// damaged header can claim, the folder counts as empty.
uint64_t SevenZReader::Folder::UnpackSize() const {
  // The folder's output: the out stream that no bind pair consumes.
  for (size_t i = unpackSizes.size(); i-- > 0;) {
    bool bound = false;
    for (auto& bp : bindPairs) bound |= bp.second == i;
    if (!bound) return unpackSizes[i];
  }
  return 0;
}

// ---- folder decoding ----

namespace {

// One folder's output, read through its chain of coders.
class FolderDecoder {
 public:
  // A result of results.h.
  int Init(arc::InStream& in, const SevenZReader::Folder& f, std::string* error,
           const SevenZReader::Decryption* crypt = nullptr) {
    left_ = f.UnpackSize();
    return NewFolderChain(in, f, &chain_, error, crypt);
  }

  // Reads up to size bytes of the folder's output; false on damaged data.
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) {
    *got = 0;
    // Never asks the chain for more than the recorded size, so bytes a coder might give beyond it
    // are not seen.
    if (size > left_) size = size_t(left_);
    // At the end of the folder a read succeeds with got at 0. Probe and Extract treat that as
    // damage, because they ask only for bytes an item should still have.
    if (size == 0) return true;
    if (!chain_->Read(buf, size, got, error)) {
      if (error->empty()) *error = arc::Msg<arc::kMsgDamagedCompressedData>();
      return false;
    }
    if (*got == 0) {
      *error = arc::Msg<arc::kMsgDataShorterThanRecorded>();
      return false;
    }
    left_ -= *got;
    return true;
  }

 private:
  SourcePtr chain_;
  uint64_t left_ = 0;
};

}  // namespace

// Decodes a whole folder into memory; used for packed headers. noise, when given, is set only for
// failures that a wrong password can cause: a failing decoder or a CRC mismatch. A folder that is
// unsupported, too large or cannot be set up leaves it alone, so ReadFolderData does not ask for
// another password in vain.
int SevenZReader::DecodeFolder(size_t f, std::vector<uint8_t>* data, uint64_t limit, std::string* error, bool* noise) {
  const Folder& fo = folders_[f];
  if (fo.problem) {
    *error = FolderProblem(fo);
    return fo.problem;
  }
  uint64_t size = fo.UnpackSize();
  // Checked before the buffer is allocated, as the size comes from the header and has not been
  // proved by any data yet.
  if (size > limit) {
    *error = arc::Msg<arc::kMsgHeaderTooLarge>();
    return arc::kErrMemory;
  }
  FolderDecoder dec;
  const std::u16string kNone;
  Decryption crypt{password ? password->Value().utf16 : kNone, &keys_};
  int r = dec.Init(*in_, fo, error, password ? &crypt : nullptr);
  if (r != arc::kOk) return r;
  data->resize(size_t(size));
  size_t have = 0;
  while (have < data->size()) {
    size_t got = 0;
    if (!dec.Read(data->data() + have, data->size() - have, &got, error)) {
      if (noise) *noise = true;
      return arc::kErrDamaged;
    }
    have += got;
  }
  if (fo.hasCrc && Crc32(0, data->data(), data->size()) != fo.crc) {
    if (noise) *noise = true;
    *error = arc::Msg<arc::kMsgHeaderCrcError>();
    return arc::kErrDamaged;
  }
  return arc::kOk;
}

#ifdef SEVENZ_STUB_CODERS
// The self-extracting stub asks for no password and makes no 7zAES coder:
// its encrypted folders are unsupported methods there.
int SevenZReader::ReadFolderData(size_t f, std::vector<uint8_t>* data, uint64_t limit, std::string* error) {
  return DecodeFolder(f, data, limit, error);
}
// In the stub no folder counts as encrypted, so Extract takes the plain path and does not touch
// password; the three functions below only have to succeed.
bool SevenZReader::Encrypted(size_t) const { return false; }
int SevenZReader::Probe(size_t, std::string*, bool*) { return arc::kOk; }
int SevenZReader::Unlock(const std::vector<bool>&, std::string*) { return arc::kOk; }
int SevenZReader::UnlockFolder(size_t, std::string*) { return arc::kOk; }
#else
// A wrong password turns 7zAES's output into noise: the coder after it
// fails, or the CRC does not match.
int SevenZReader::ReadFolderData(size_t f, std::vector<uint8_t>* data, uint64_t limit, std::string* error) {
  if (!Encrypted(f)) return DecodeFolder(f, data, limit, error);
  // Each round gets a password, decodes the folder with it, and on noise reports it as wrong. The
  // loop ends when decoding succeeds, when it fails for another reason, or when Get or Wrong
  // returns an error.
  for (;;) {
    int r = password ? password->Get() : arc::kErrPassword;
    if (r != arc::kOk) {
      *error = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgPasswordNeeded>();
      return r;
    }
    bool noise = false;
    r = DecodeFolder(f, data, limit, error, &noise);
    if (!noise) {
      if (r == arc::kOk) password->Confirm();
      return r;
    }
    r = password->Wrong();
    if (r != arc::kOk) {
      *error = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgWrongPassword>();
      return r;
    }
  }
}

bool SevenZReader::Encrypted(size_t f) const {
  for (const Coder& c : folders_[f].coders)
    if (MethodOf(c.id) == "7zAES") return true;
  return false;
}

// Decodes the start of a folder's first file: up to a megabyte, and the CRC
// when the file is no larger. Garbage from a wrong password seldom gets past
// the first coder after 7zAES; a file that fits is checked whole.
int SevenZReader::Probe(size_t f, std::string* error, bool* noise) {
  static const uint64_t kProbe = 1 << 20;
  // The folder decodes as one stream from its start, so the only file that can be tested without
  // decoding others is the one at the lowest offset. A folder that no item uses has nothing to
  // test and passes.
  size_t first = SIZE_MAX;
  for (size_t i = 0; i < items.size(); i++)
    if (itemFolder_[i] == int64_t(f) && (first == SIZE_MAX || itemOffset_[i] < itemOffset_[first])) first = i;
  if (first == SIZE_MAX) return arc::kOk;
  FolderDecoder dec;
  Decryption crypt{password->Value().utf16, &keys_};
  int r = dec.Init(*in_, folders_[f], error, &crypt);
  if (r != arc::kOk) return r;
  // A file of 300,000 bytes is read whole, so its CRC can settle the password. Of a 5,000,000-byte
  // file only the first 1,048,576 bytes are read: it can show that a password is wrong, but passes
  // without confirming it.
  uint64_t want = std::min(items[first].size, kProbe);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kChunk]);
  uint32_t crc = 0;
  for (uint64_t done = 0; done < want;) {
    size_t got = 0;
    if (!dec.Read(buf.get(), size_t(std::min<uint64_t>(want - done, kChunk)), &got, error) || got == 0) {
      *noise = true;
      return arc::kErrDamaged;
    }
    crc = Crc32(crc, buf.get(), got);
    done += got;
  }
  if (want == items[first].size && items[first].hasCrc) {
    if (crc != items[first].crc) {
      *noise = true;
      return arc::kErrDamaged;
    }
    password->Confirm();
  }
  return arc::kOk;
}

// Asks for the password before extraction starts, at the first encrypted folder that holds a
// wanted item, and looks no further. Only a cancel or a missing password is passed on; other
// errors are dropped here because Extract meets them again and reports them per item. wanted needs
// one entry per item.
int SevenZReader::Unlock(const std::vector<bool>& wanted, std::string* reason) {
  for (size_t f = 0; f < folders_.size(); f++) {
    if (!Encrypted(f) || folders_[f].problem) continue;
    for (size_t i = 0; i < items.size(); i++)
      if (wanted[i] && itemFolder_[i] == int64_t(f)) {
        int r = UnlockFolder(f, reason);
        return r == arc::kErrCancelled || r == arc::kErrPassword ? r : arc::kOk;
      }
  }
  return arc::kOk;
}

int SevenZReader::UnlockFolder(size_t f, std::string* error) {
  for (;;) {
    int r = password ? password->Get() : arc::kErrPassword;
    if (r != arc::kOk) {
      *error = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgPasswordNeeded>();
      return r;
    }
    // A confirmed password is not probed again, which saves decoding up to a megabyte for each
    // further folder. Get comes first in each round, so that there is a password for Probe to use.
    if (password->Confirmed()) return arc::kOk;
    bool noise = false;
    r = Probe(f, error, &noise);
    // A result without noise is final, success or not: another password would not change it.
    if (!noise) return r;
    r = password->Wrong();
    if (r != arc::kOk) {
      *error = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgWrongPassword>();
      return r;
    }
  }
}
#endif  // SEVENZ_STUB_CODERS

// Reads the start header, loads the main header it points to, unpacks it as often as needed and
// passes it to ParseHeader. The stream is kept by pointer for later decoding, so it must outlive
// the reader. An encrypted header asks for the password here, through ReadFolderData.
int SevenZReader::Open(arc::InStream& in, uint64_t base, std::string* error) {
  in_ = &in;
  base_ = base;
  uint8_t sh[32];
  if (!arc::ReadAt(in, base, sh, 32) || memcmp(sh, kSignature, 6)) {
    *error = arc::Msg<arc::kMsgNot7z>();
    return arc::kErrNotArchive;
  }
  if (Get32(sh + 8) != Crc32(0, sh + 12, 20)) {
    *error = arc::Msg<arc::kMsgDamaged7zStartHeader>();
    return arc::kErrDamaged;
  }
  uint64_t off = Get64(sh + 12), size = Get64(sh + 20);
  uint32_t crc = Get32(sh + 28);
  uint64_t start = base + 32;
  if (size == 0) return arc::kOk;  // an empty archive
  // off and size are first compared with the file size one by one, so that the sum of the three
  // cannot wrap around and pass as small.
  if (off > in.Size() || size > in.Size() || start + off + size > in.Size() || size > kMaxHeader) {
    *error = arc::Msg<arc::kMsgDamaged7zTruncated>();
    return arc::kErrDamaged;
  }
  std::vector<uint8_t> h(static_cast<size_t>(size));
  if (!arc::ReadAt(in, start + off, h.data(), h.size()) || Crc32(0, h.data(), h.size()) != crc) {
    *error = arc::Msg<arc::kMsgDamaged7zHeaderCrc>();
    return arc::kErrDamaged;
  }
  // Encoded headers: the real header is packed like file data, possibly more than once.
  for (int depth = 0; !h.empty() && h[0] == kEncodedHeader; depth++) {
    // Depths 0 to 4 are allowed, so five layers at most; a header that keeps unpacking to another
    // encoded one ends here.
    if (depth > 4) {
      *error = arc::Msg<arc::kMsgDamaged7zNesting>();
      return arc::kErrDamaged;
    }
    ByteReader r(h.data() + 1, h.size() - 1);
    StreamsInfo si;
    if (!ReadStreamsInfo(r, &si) || si.folders.size() != 1) {
      *error = arc::Msg<arc::kMsgDamaged7zEncodedHeader>();
      return arc::kErrDamaged;
    }
    // ReadFolderData works on folders_, so the header's own folder takes that place for the
    // moment. It is cleared below, before the real folders are parsed.
    folders_ = si.folders;
    for (auto& f : folders_) {
      f.packPos += start;
      ClassifyFolder(&f);
    }
    std::vector<uint8_t> plain;
    // The limit also grows with the file: an archive of 10,000 bytes may unpack a header of at
    // most 640,000 + 1,048,576 = 1,688,576 bytes.
    int rr = ReadFolderData(0, &plain, std::min<uint64_t>(kMaxHeader, in.Size() * 64 + (1 << 20)), error);
    if (rr != arc::kOk) {
      if (rr == arc::kErrDamaged) *error = arc::Msg<arc::kMsgDamaged7z>(*error);
      return rr;
    }
    h.swap(plain);
    folders_.clear();
  }
  return ParseHeader(h, error);
}

// Fills folders_ and items from a plain header, then matches substreams to files. The error text
// is set at the start, so the many early returns need not set it, and is cleared only on success.
int SevenZReader::ParseHeader(const std::vector<uint8_t>& h, std::string* error) {
  ByteReader r(h.data(), h.size());
  *error = arc::Msg<arc::kMsgDamaged7zHeader>();
  if (r.Byte() != kHeader) return arc::kErrDamaged;
  uint8_t id = r.Byte();
  if (id == kArchiveProperties) {
    for (;;) {
      uint8_t t = r.Byte();
      if (!r.ok()) return arc::kErrDamaged;
      if (t == kEnd) break;
      // The result of Take is not needed: if the property runs past the end, the ok() test of the
      // next round catches it.
      r.Take(r.Number());
    }
    id = r.Byte();
  }
  if (id == kAdditionalStreamsInfo) {
    // Parsed only to reach the next section; its contents are dropped.
    StreamsInfo extra;
    if (!ReadStreamsInfo(r, &extra)) return arc::kErrDamaged;
    id = r.Byte();
  }
  StreamsInfo si;
  if (id == kMainStreamsInfo) {
    if (!ReadStreamsInfo(r, &si)) return arc::kErrDamaged;
    id = r.Byte();
  }
  uint64_t start = base_ + 32;
  folders_ = si.folders;
  for (auto& f : folders_) {
    f.packPos += start;
    ClassifyFolder(&f);
  }
  uint64_t numFiles = 0;
  std::vector<bool> emptyStream, emptyFile, anti;
  if (id == kFilesInfo) {
    numFiles = r.Count();
    items.assign(size_t(numFiles), Item());
    for (;;) {
      uint8_t t = r.Byte();
      if (!r.ok()) return arc::kErrDamaged;
      if (t == kEnd) break;
      uint64_t size = r.Number();
      const uint8_t* p = r.Take(size);
      if (!p) return arc::kErrDamaged;
      // Each property gets a reader limited to its own bytes. A damaged one cannot read into the
      // next, and one that is not handled is skipped simply because r already stands behind it.
      ByteReader pr(p, size_t(size));
      uint64_t numEmpty = 0;
      // The bits for empty files and anti items cover only the items without a stream, so
      // kEmptyStream has to come first. With five items and stream bits 0, 1, 1, 0, 0 there are 2
      // such items, and kEmptyFile holds 2 bits.
      for (bool b : emptyStream) numEmpty += b;
      switch (t) {
        case kEmptyStream:
          emptyStream = ReadBits(pr, numFiles);
          break;
        case kEmptyFile:
          emptyFile = ReadBits(pr, numEmpty);
          break;
        case kAnti:
          anti = ReadBits(pr, numEmpty);
          break;
        case kName: {
          // A nonzero byte means that the data lies in another stream, which is not supported
          // here; times and attributes carry the same byte after their defined bits.
          if (pr.Byte() != 0) return arc::kErrDamaged;
          for (auto& it : items) {
            std::u16string n;
            for (;;) {
              // Names are UTF-16, low byte first, each closed by a zero unit, one for each item in
              // order. Running out of bytes before the last zero makes the header damaged.
              const uint8_t* c = pr.Take(2);
              if (!c) return arc::kErrDamaged;
              char16_t ch = char16_t(c[0] | (c[1] << 8));
              if (ch == 0) break;
              n.push_back(ch);
            }
            it.name = arc::Utf16ToUtf8(n);
          }
          break;
        }
        case kMTime: {
          std::vector<bool> d = ReadDefined(pr, numFiles);
          if (pr.Byte() != 0) return arc::kErrDamaged;
          for (size_t i = 0; i < d.size() && i < items.size(); i++)
            if (d[i]) {
              items[i].mtime = pr.U64();
              items[i].hasTime = true;
            }
          break;
        }
        case kWinAttributes: {
          std::vector<bool> d = ReadDefined(pr, numFiles);
          if (pr.Byte() != 0) return arc::kErrDamaged;
          for (size_t i = 0; i < d.size() && i < items.size(); i++)
            if (d[i]) {
              uint32_t a = pr.U32();
              items[i].attrib = a;
              if (a & 0x8000) {  // a Unix mode in the high 16 bits
                // Example: attributes 0xA1FF8000 carry the mode 0xA1FF, octal 120777; its type
                // bits are 0120000, a symbolic link.
                uint32_t mode = a >> 16;
                if ((mode & 0170000) == 0120000) items[i].isLink = true;
              }
              if (a & arc::kAttrReparse) items[i].isLink = true;
            }
          break;
        }
        default:
          break;  // times we do not keep, comments, padding
      }
      if (!pr.ok()) return arc::kErrDamaged;
    }
    id = r.Byte();
  }
  if (id != kEnd || !r.ok()) return arc::kErrDamaged;
  // Streams go to the files that are not empty, in order.
  itemFolder_.assign(items.size(), -1);
  itemOffset_.assign(items.size(), 0);
  // s runs over substreams, e over items without a stream, and f with inFolder and offset tells
  // the place in the current folder. If folder 0 has substreams of 10 and 20 bytes and folder 1
  // has one, three files get folder and offset 0/0, 0/10 and 1/0.
  size_t s = 0, e = 0, f = 0;
  uint64_t inFolder = 0, offset = 0;
  for (size_t i = 0; i < items.size(); i++) {
    Item& it = items[i];
    bool empty = i < emptyStream.size() && emptyStream[i];
    if (empty) {
      bool isFile = e < emptyFile.size() && emptyFile[e];
      bool isAnti = e < anti.size() && anti[e];
      e++;
      // An item without a stream is a directory unless a bit says otherwise; the attributes can
      // still make it one below.
      it.isDir = !isFile && !isAnti;
      if (isAnti) {
        it.problem = arc::kErrUnsupported;
        it.problemText = arc::Msg<arc::kMsgAntiItems>();
      }
      if (it.attrib & arc::kAttrDirectory) it.isDir = true;
      continue;
    }
    // A loop and not a single step, since folders with no substreams at all have to be passed over
    // too.
    while (f < folders_.size() && inFolder >= folders_[f].numSubstreams) {
      f++;
      inFolder = 0;
      offset = 0;
    }
    if (f >= folders_.size() || s >= si.subSizes.size()) return arc::kErrDamaged;
    it.size = si.subSizes[s];
    it.hasCrc = si.subHasCrc[s];
    it.crc = si.subCrc[s];
    it.method = folders_[f].method;
    // The packed data belongs to the folder as a whole, so its size is shown at the first file
    // only and not counted once per file.
    if (inFolder == 0) it.packSize = folders_[f].packSizes.empty() ? 0 : folders_[f].packSizes[0];
    // The folder's fault is passed on to its files, so a listing still works and only these files
    // fail.
    if (folders_[f].problem) {
      it.problem = folders_[f].problem;
      it.problemText = FolderProblem(folders_[f]);
    }
    itemFolder_[i] = int64_t(f);
    itemOffset_[i] = offset;
    offset += it.size;
    inFolder++;
    s++;
  }
  for (auto& it : items) {
    for (char& c : it.name)
      if (c == '\\') c = '/';
    if (it.isDir) it.attrib |= arc::kAttrDirectory;
  }
  error->clear();
  return arc::kOk;
}

// Results of single items go to the sink, and a damaged item does not change the return value;
// only a cancel or a password problem ends the run early. Folders are decoded one by one, so items
// are not delivered in the order of items. wanted needs one entry per item.
int SevenZReader::Extract(const std::vector<bool>& wanted, ItemSink& sink, arc::Job& job) {
  // Empty files first: they need no decoding.
  for (size_t i = 0; i < items.size(); i++)
    if (wanted[i] && itemFolder_[i] < 0 && !items[i].isDir) {
      if (items[i].problem) {
        sink.End(i, items[i].problem, items[i].problemText);
        continue;
      }
      sink.Begin(i);
      sink.End(i, arc::kOk, std::string());
    }
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kChunk]);
  for (size_t f = 0; f < folders_.size(); f++) {
    std::vector<size_t> members;
    bool any = false;
    for (size_t i = 0; i < items.size(); i++)
      if (itemFolder_[i] == int64_t(f)) {
        members.push_back(i);
        any |= wanted[i];
      }
    if (!any) continue;
    // The folder is one continuous stream, so its members have to be read by rising offset.
    std::sort(members.begin(), members.end(), [&](size_t a, size_t b) { return itemOffset_[a] < itemOffset_[b]; });
    FolderDecoder dec;
    std::string error;
    bool encrypted = Encrypted(f);
    // A known problem comes first, so that no password is asked for a folder that cannot be
    // decoded anyway.
    int r = folders_[f].problem ? folders_[f].problem : encrypted ? UnlockFolder(f, &error) : arc::kOk;
    if (r == arc::kErrCancelled || r == arc::kErrPassword) return r;
    const std::u16string kNone;
    Decryption crypt{encrypted ? password->Value().utf16 : kNone, &keys_};
    if (r == arc::kOk) r = dec.Init(*in_, folders_[f], &error, encrypted ? &crypt : nullptr);
    if (folders_[f].problem) error = FolderProblem(folders_[f]);
    for (size_t i : members) {
      // Unwanted members are decoded as well and only not written: there is no other way to reach
      // the ones behind them. In that case out stays null.
      bool keep = wanted[i];
      if (r != arc::kOk) {
        if (keep) sink.End(i, r, error);
        continue;
      }
      arc::OutStream* out = nullptr;
      if (keep) {
        job.Item(items[i].name);
        out = sink.Begin(i);
      }
      uint64_t left = items[i].size;
      uint32_t crc = 0;
      int ir = arc::kOk;
      std::string reason;
      while (left > 0) {
        size_t got = 0;
        if (!dec.Read(buf.get(), size_t(std::min<uint64_t>(left, kChunk)), &got, &reason) || got == 0) {
          if (reason.empty()) reason = arc::Msg<arc::kMsgTruncatedData>();
          // r is set along with ir: once decoding breaks, the rest of the folder cannot be
          // reached, so all later members fail with the same error. A CRC mismatch below sets only
          // ir, and the members after it are still tried.
          ir = r = arc::kErrDamaged;
          error = reason;
          break;
        }
        crc = Crc32(crc, buf.get(), got);
        if (out && !out->Write(buf.get(), got)) {
          ir = arc::kErrWrite;
          reason = arc::Msg<arc::kMsgReasonCannotWrite>();
          break;
        }
        left -= got;
        if (!job.Advance(got)) {
          if (keep) sink.End(i, arc::kErrCancelled, arc::Msg<arc::kMsgCancelled>());
          return arc::kErrCancelled;
        }
      }
      if (ir == arc::kOk && items[i].hasCrc && crc != items[i].crc) {
        ir = arc::kErrDamaged;
        reason = arc::Msg<arc::kMsgCrcError>();
      }
      if (encrypted && ir == arc::kOk) password->Confirm();
      // As long as nothing has confirmed the password, damage in an encrypted folder is more
      // likely a wrong password, so it is reported as that, with the original reason included.
      if (encrypted && ir == arc::kErrDamaged && !password->Confirmed()) {
        ir = arc::kErrPassword;
        reason = arc::Msg<arc::kMsgWrongPasswordWhy>(reason);
      }
      if (keep) sink.End(i, ir, reason);
    }
  }
  return arc::kOk;
}

// ---- writer ----

static void WriteNumber(std::vector<uint8_t>& b, uint64_t v) {
  uint8_t first = 0, mask = 0x80;
  int i;
  // The counterpart of ByteReader::Number; it finds the shortest form. For 0x123: one byte holds
  // values below 128, so first becomes 0x80; two bytes hold values below 16384, so the top part 1
  // is added. The output is 81 23. From 2^56 on the loop runs out with first at FF and all eight
  // bytes follow.
  for (i = 0; i < 8; i++) {
    if (v < (uint64_t(1) << (7 * (i + 1)))) {
      first |= uint8_t(v >> (8 * i));
      break;
    }
    first |= mask;
    mask >>= 1;
  }
  b.push_back(first);
  for (int k = 0; k < i; k++) b.push_back(uint8_t(v >> (8 * k)));
}

// Packs bits highest first, as ReadBits expects them, and fills the last byte with zeros: 10 bits
// give two bytes.
static void WriteBits(std::vector<uint8_t>& b, const std::vector<bool>& bits) {
  uint8_t cur = 0;
  for (size_t i = 0; i < bits.size(); i++) {
    if (bits[i]) cur |= uint8_t(0x80 >> (i & 7));
    if ((i & 7) == 7) {
      b.push_back(cur);
      cur = 0;
    }
  }
  if (bits.size() & 7) b.push_back(cur);
}

SevenZWriter::~SevenZWriter() {
  // Only an encoder that Begin really set up is released.
  if (started_) lzma_end(&strm_);
}

// Reserves the start header and sets up the LZMA2 encoder. It has to succeed before any file is
// written, since it also allocates the buffers that Write and Pump use. sizeHint is the expected
// total input and only limits the dictionary.
int SevenZWriter::Begin(int preset, uint64_t sizeHint, std::string* error) {
  base_ = out_.Tell();
  // Zeros hold the place of the start header, whose values are known only at the end. Until Finish
  // overwrites them the output has no signature and does not pass for an archive.
  uint8_t zero[32] = {0};
  if (!out_.Write(zero, 32)) {
    *error = arc::Msg<arc::kMsgCannotWriteArchive>();
    return arc::kErrWrite;
  }
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, uint32_t(preset))) {
    *error = arc::Msg<arc::kMsgBadCompressionLevel>();
    return arc::kErrCommand;
  }
  // A 32 MiB dictionary at both levels, never beyond the input: the stronger
  // level searches longer matches instead, since a larger dictionary would need
  // more memory than a 32-bit process can count on (about 11 times its size).
  uint32_t dict = 32u << 20;
  // Doubles from 64 KiB until it covers the input: a hint of 100,000 gives 131,072 bytes, a hint
  // of 0 keeps 65,536.
  uint32_t need = 1 << 16;
  while (need < sizeHint && need < dict) need <<= 1;
  opt.dict_size = std::min(dict, need);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint32_t propsSize = 0;
  lzma_properties_size(&propsSize, filters);
  // The raw encoder puts no settings into its output, so the encoded properties are kept for
  // Finish to store in the folder; a decoder needs them to start.
  props_.resize(propsSize);
  lzma_properties_encode(filters, props_.data());
  lzma_ret ret = lzma_raw_encoder(&strm_, filters);
  if (ret != LZMA_OK) {
    *error = arc::Msg<arc::kMsgCompressorNoMemory>();
    return arc::kErrMemory;
  }
  started_ = true;
  buf_.resize(kChunk);
  stage_.resize(4u << 20);
  return arc::kOk;
}

void SevenZWriter::AddEmpty(const NewItem& item) {
  Rec r;
  r.item = item;
  recs_.push_back(r);
}

// Only adds the record that Write then updates. A file that never gets a byte gains no stream and
// ends up in the header as an empty file.
int SevenZWriter::BeginFile(const NewItem& item) {
  Rec r;
  r.item = item;
  recs_.push_back(r);
  return arc::kOk;
}

int SevenZWriter::Pump(lzma_action action) {
  // Under LZMA_RUN the encoder gives output only while it takes input: once
  // all is taken, another call makes no progress even when the last one
  // filled the output buffer (what the encoder holds comes out with the next
  // input or at LZMA_FINISH), and liblzma answers the second such call in a
  // row with LZMA_BUF_ERROR.
  while (action != LZMA_RUN || strm_.avail_in > 0) {
    // The whole output buffer is offered anew each round, because what the last round produced is
    // already written.
    strm_.next_out = buf_.data();
    strm_.avail_out = buf_.size();
    lzma_ret ret = lzma_code(&strm_, action);
    size_t have = buf_.size() - strm_.avail_out;
    // Written before the result is looked at, since the call that returns LZMA_STREAM_END can also
    // bring the last bytes.
    if (have && !out_.Write(buf_.data(), have)) return arc::kErrWrite;
    if (ret == LZMA_STREAM_END) return arc::kOk;
    if (ret != LZMA_OK) return ret == LZMA_MEM_ERROR ? arc::kErrMemory : arc::kErrWrite;
  }
  return arc::kOk;
}

int SevenZWriter::Write(const void* data, size_t size) {
  // Data goes to the newest record, so BeginFile must have been called, with no AddEmpty in
  // between.
  Rec& r = recs_.back();
  r.crc = Crc32(r.crc, data, size);
  r.size += size;
  r.hasStream = r.size > 0;
  unpackTotal_ += size;
  // Small files are gathered into large blocks: the encoder loses speed and
  // ratio when it is fed many small pieces.
  const uint8_t* p = (const uint8_t*)data;
  while (size > 0) {
    // Pieces of consecutive files share the stage, which makes all files one solid stream. With
    // 4,000,000 of 4,194,304 bytes staged, a write of 300,000 first copies 194,304, feeds the full
    // stage, and leaves 105,696 for the next one.
    size_t n = std::min(size, stage_.size() - staged_);
    memcpy(stage_.data() + staged_, p, n);
    staged_ += n;
    p += n;
    size -= n;
    if (staged_ == stage_.size()) {
      int r = Feed();
      if (r != arc::kOk) return r;
    }
  }
  return arc::kOk;
}

int SevenZWriter::Feed() {
  // Nothing staged (the input ended exactly at a full stage, which was fed
  // already): liblzma answers a second call that can make no progress with
  // LZMA_BUF_ERROR, so an empty call is never made.
  if (staged_ == 0) return arc::kOk;
  strm_.next_in = stage_.data();
  strm_.avail_in = staged_;
  staged_ = 0;
  // On success Pump returns only when the encoder has taken all the input, so the stage may be
  // overwritten right away.
  return Pump(LZMA_RUN);
}

// Nothing to close: Write has kept size and CRC up to date, and the encoder runs on across files.
int SevenZWriter::EndFile() { return arc::kOk; }

// Packs the finished header in one call and leaves the matching properties in headerProps_. False
// means that the caller should store the header as it is, so no failure here spoils the archive.
bool SevenZWriter::PackHeader(const std::vector<uint8_t>& h, std::vector<uint8_t>* packed) {
  if (h.size() < 128) return false;  // a tiny header gains nothing
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, 7)) return false;
  uint32_t dict = 1 << 16;
  while (dict < h.size() && dict < (64u << 20)) dict <<= 1;
  opt.dict_size = dict;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint32_t propsSize = 0;
  if (lzma_properties_size(&propsSize, filters) != LZMA_OK) return false;
  headerProps_.resize(propsSize);
  if (lzma_properties_encode(filters, headerProps_.data()) != LZMA_OK) return false;
  // Room for data that hardly shrinks: a header of 16,000 bytes gets 18,024. If even that is too
  // little, the encoder reports it and the plain header is used.
  packed->resize(h.size() + h.size() / 16 + 1024);
  size_t pos = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, h.data(), h.size(), packed->data(), &pos, packed->size()) != LZMA_OK)
    return false;
  packed->resize(pos);
  return pos < h.size();
}

// Flushes the encoder, writes the header behind the packed data and fills in the start header
// last. The sections must come in the order and form that ReadStreamsInfo and ParseHeader read.
// Until success the error text is the general write error.
int SevenZWriter::Finish(std::string* error) {
  *error = arc::Msg<arc::kMsgCannotWriteArchive>();
  // With no data at all the encoder is never run, so its end mark does not land in an archive that
  // lists no streams.
  int r = unpackTotal_ ? Feed() : arc::kOk;
  if (r == arc::kOk && unpackTotal_) r = Pump(LZMA_FINISH);
  if (r != arc::kOk) return r;
  uint64_t packSize = out_.Tell() - base_ - 32;
  size_t numStreams = 0;
  std::vector<bool> emptyStream, emptyFile;
  bool anyEmpty = false, anyEmptyFile = false;
  for (const Rec& rec : recs_) {
    emptyStream.push_back(!rec.hasStream);
    if (!rec.hasStream) {
      // One bit for each item without a stream, not for each item, which is how ParseHeader counts
      // them.
      emptyFile.push_back(!rec.item.isDir);
      anyEmpty = true;
      anyEmptyFile |= !rec.item.isDir;
    } else {
      numStreams++;
    }
  }
  std::vector<uint8_t> h;
  h.push_back(kHeader);
  if (numStreams) {
    h.push_back(kMainStreamsInfo);
    h.push_back(kPackInfo);
    // The one packed stream starts at 0, directly behind the start header.
    WriteNumber(h, 0);
    WriteNumber(h, 1);
    h.push_back(kSize);
    WriteNumber(h, packSize);
    h.push_back(kEnd);
    h.push_back(kUnPackInfo);
    h.push_back(kFolder);
    WriteNumber(h, 1);
    h.push_back(0);
    WriteNumber(h, 1);               // one coder
    // One coder with one input and one output: no pairs are needed, and the single packed stream
    // is implied, so nothing follows the properties.
    h.push_back(uint8_t(0x20 | 1));  // id size 1, with properties
    h.push_back(0x21);               // LZMA2
    WriteNumber(h, props_.size());
    h.insert(h.end(), props_.begin(), props_.end());
    h.push_back(kCodersUnPackSize);
    WriteNumber(h, unpackTotal_);
    // No folder CRC is written, so the reader expects a digest for each substream, which the list
    // below supplies.
    h.push_back(kEnd);
    h.push_back(kSubStreamsInfo);
    h.push_back(kNumUnPackStream);
    WriteNumber(h, numStreams);
    h.push_back(kSize);
    size_t k = 0;
    // The last size is left out because the reader derives it from the total: three files of 40,
    // 25 and 35 bytes store 40 and 25.
    for (const Rec& rec : recs_)
      if (rec.hasStream && ++k < numStreams) WriteNumber(h, rec.size);
    h.push_back(kCRC);
    // The byte 1 says that all digests are defined, so no bits follow. It plays the same part for
    // times and attributes, where the 0 after it says that the data is stored right here.
    h.push_back(1);
    for (const Rec& rec : recs_)
      if (rec.hasStream) arc::Put32(h, rec.crc);
    h.push_back(kEnd);
    // The first kEnd closes the substreams, this one the whole streams section.
    h.push_back(kEnd);
  }
  if (!recs_.empty()) {
    h.push_back(kFilesInfo);
    WriteNumber(h, recs_.size());
    std::vector<uint8_t> p;
    if (anyEmpty) {
      WriteBits(p, emptyStream);
      h.push_back(kEmptyStream);
      WriteNumber(h, p.size());
      h.insert(h.end(), p.begin(), p.end());
      if (anyEmptyFile) {
        p.clear();
        WriteBits(p, emptyFile);
        h.push_back(kEmptyFile);
        WriteNumber(h, p.size());
        h.insert(h.end(), p.begin(), p.end());
      }
    }
    p.clear();
    p.push_back(0);
    for (const Rec& rec : recs_) {
      std::u16string n = arc::Utf8ToUtf16(rec.item.name);
      for (char16_t c : n) arc::Put16(p, c);
      arc::Put16(p, 0);
    }
    h.push_back(kName);
    WriteNumber(h, p.size());
    h.insert(h.end(), p.begin(), p.end());
    p.clear();
    p.push_back(1);
    p.push_back(0);
    for (const Rec& rec : recs_) arc::Put64(p, rec.item.mtime);
    h.push_back(kMTime);
    WriteNumber(h, p.size());
    h.insert(h.end(), p.begin(), p.end());
    p.clear();
    p.push_back(1);
    p.push_back(0);
    for (const Rec& rec : recs_) {
      // A Unix mode in the high half (flag 0x8000) is kept, so that an
      // update keeps the entries of other systems as they were.
      uint32_t a = rec.item.attrib & ((rec.item.attrib & 0x8000) ? 0xFFFFFFFFu : 0xFFFFu);
      // The reparse bit is dropped and the directory bit follows isDir. Without the flag 0x8000
      // the high half is lost: 0x00100020 becomes 0x20, while 0x81A48020 stays as it is.
      arc::Put32(p, (a & ~uint32_t(arc::kAttrReparse)) | (rec.item.isDir ? uint32_t(arc::kAttrDirectory) : 0u));
    }
    h.push_back(kWinAttributes);
    WriteNumber(h, p.size());
    h.insert(h.end(), p.begin(), p.end());
    h.push_back(kEnd);
  }
  h.push_back(kEnd);
  // The header itself is packed with LZMA2 (names, times and attributes of
  // thousands of files shrink well) and described by a short encoded header.
  std::vector<uint8_t> packed;
  if (PackHeader(h, &packed)) {
    // The packed header lies behind the file data, and its position counts from the end of the
    // start header, as Open expects.
    uint64_t packPos = out_.Tell() - base_ - 32;
    if (!out_.Write(packed.data(), packed.size())) return arc::kErrWrite;
    std::vector<uint8_t> e;
    e.push_back(kEncodedHeader);
    e.push_back(kPackInfo);
    WriteNumber(e, packPos);
    WriteNumber(e, 1);
    e.push_back(kSize);
    WriteNumber(e, packed.size());
    e.push_back(kEnd);
    e.push_back(kUnPackInfo);
    e.push_back(kFolder);
    WriteNumber(e, 1);
    e.push_back(0);
    WriteNumber(e, 1);
    e.push_back(uint8_t(0x20 | 1));
    e.push_back(0x21);
    WriteNumber(e, headerProps_.size());
    e.insert(e.end(), headerProps_.begin(), headerProps_.end());
    e.push_back(kCodersUnPackSize);
    WriteNumber(e, h.size());
    // Here the folder does get a CRC: DecodeFolder checks the unpacked header against it, while
    // the start header's CRC covers only the short encoded one.
    e.push_back(kCRC);
    e.push_back(1);
    arc::Put32(e, Crc32(0, h.data(), h.size()));
    e.push_back(kEnd);
    // No substreams section is written, so the reader takes the folder as one stream.
    e.push_back(kEnd);
    h.swap(e);
  }
  uint64_t headerPos = out_.Tell();
  if (!out_.Write(h.data(), h.size())) return arc::kErrWrite;
  uint64_t end = out_.Tell();
  std::vector<uint8_t> sh(kSignature, kSignature + 6);
  // The format version, 0.4, which stays outside the CRC.
  sh.push_back(0);
  sh.push_back(4);
  std::vector<uint8_t> tail;
  arc::Put64(tail, headerPos - base_ - 32);
  arc::Put64(tail, h.size());
  arc::Put32(tail, Crc32(0, h.data(), h.size()));
  // This CRC covers the 20 bytes of tail, the same range Open checks from offset 12.
  arc::Put32(sh, Crc32(0, tail.data(), tail.size()));
  sh.insert(sh.end(), tail.begin(), tail.end());
  // Written only when all else is on disk, so an archive cut short keeps its zeros. The position
  // then goes back to the end, so that it is not left inside the archive.
  if (!out_.Seek(base_) || !out_.Write(sh.data(), sh.size()) || !out_.Seek(end)) return arc::kErrWrite;
  error->clear();
  return arc::kOk;
}

}  // namespace sz
