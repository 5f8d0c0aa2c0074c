// Reading 7z archives as described in 7zFormat.txt: signature header,
// property ids, packed streams, folders of coders, substreams, files
// information; folders decoded through the chains of sevenzcoders.cpp.
#include "sevenz/sevenzread.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/fsys.h"
#include "common/text.h"
#include "sevenz/sevenzcommon.h"
#include "sevenz/sevenzcoders.h"
#include "sevenz/sevenzaes.h"

namespace sz {

using arc::Get32;
using arc::Get64;

// Decoded headers are held in memory; beyond this an archive is refused.
static const uint64_t kMaxHeader = 512u << 20;

// ---- header parsing ----

namespace {

// Bounds-checked cursor over a borrowed buffer, which must outlive it. Errors are sticky: after
// the first failed read the cursor stands at the end, Byte, U32 and U64 return 0 and ok() stays
// false. Parsers can therefore read several fields in a row and test ok() afterwards, but must
// test it before trusting a 0, which is also the value of kEnd.
class ByteReader {
 public:
  ByteReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return n_ - i_; }
  uint8_t Byte() {
    if (i_ >= n_) return Bad(), 0;
    return p_[i_++];
  }
  // The leading one bits of the first byte say how many bytes follow, lowest first; the bits below
  // the first zero bit become the top of the value. For 81 02 the first round reads 02, the second
  // finds bit 0x40 clear and adds (0x81 & 0x3F) << 8, giving 0x102 = 258. A first byte of FF is
  // followed by eight full bytes.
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
    // The bound tested is eight elements per unread byte plus eight: with 10 bytes left a count of
    // 88 passes and 89 fails. That allows for lists that spend a single bit on an element, and
    // keeps a corrupt count from sizing huge vectors. After a failure the result is 0, so callers
    // may allocate with it before they test ok().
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
  const uint8_t* Take(uint64_t n) {
    // Compared as 64 bits before the narrowing below, so an oversized length is refused rather
    // than cut down to a small one. The result points into the reader's buffer; nothing is copied.
    if (n > left()) return Bad(), nullptr;
    const uint8_t* r = p_ + i_;
    i_ += size_t(n);
    return r;
  }
  // Moving to the end makes left() 0, which is what makes later reads fail as well.
  void Bad() { ok_ = false, i_ = n_; }

 private:
  const uint8_t* p_;
  size_t n_, i_ = 0;
  bool ok_ = true;
};

// The highest bit of each byte comes first: a byte A0 with n = 3 gives true, false, true. When the
// data is too short the vector comes back empty and the reader is bad, so callers go by the size
// of the vector, not by n.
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
  // A nonzero byte means that all n are defined and no bits follow. The length is capped by what
  // is left to read, so a huge n costs little memory; the vector can then be shorter than n.
  if (r.Byte()) return std::vector<bool>(size_t(std::min<uint64_t>(n, r.left() * 8 + 8)), true);
  return ReadBits(r, n);
}

void ReadDigests(ByteReader& r, uint64_t n, std::vector<bool>* defined, std::vector<uint32_t>* crcs) {
  *defined = ReadDefined(r, n);
  // Both vectors get the same length, and entries without a CRC keep 0. Digests are stored for the
  // defined entries only, so the position in the data depends on the flags before it.
  crcs->assign(defined->size(), 0);
  for (size_t i = 0; i < defined->size() && r.ok(); i++)
    if ((*defined)[i]) (*crcs)[i] = r.U32();
}

// What one streams section yields. subSizes, subHasCrc and subCrc run in parallel, folder after
// folder, once ReadStreamsInfo has succeeded. Pack positions here count from the end of the
// 32-byte signature header; Open and ParseHeader add the start to those of the folders.
struct StreamsInfo {
  uint64_t packPos = 0;
  std::vector<uint64_t> packSizes;
  std::vector<SevenZReader::Folder> folders;
  std::vector<uint64_t> subSizes;  // every substream of every folder
  std::vector<bool> subHasCrc;
  std::vector<uint32_t> subCrc;
};

// Reads one folder: its coders, then the pairs that bind an in stream to an out stream, then the
// in streams fed from packed data. Streams are numbered across all coders in order. With two
// coders of one in and one out stream each and the pair (0, 1), in stream 1 is left for the packed
// data and out stream 0 is the folder's output. The sizes of the out streams come later, from
// ReadStreamsInfo.
bool ReadFolder(ByteReader& r, SevenZReader::Folder* f) {
  uint64_t numCoders = r.Number();
  if (numCoders == 0 || numCoders > 32) return false;
  uint64_t totalIn = 0, totalOut = 0;
  for (uint64_t i = 0; i < numCoders && r.ok(); i++) {
    SevenZReader::Coder c;
    uint8_t flags = r.Byte();
    // The low four bits of the flags are the length of the method id; 0x10 announces stream counts
    // and 0x20 properties.
    const uint8_t* id = r.Take(flags & 0x0F);
    if (!id) return false;
    c.id.assign(id, id + (flags & 0x0F));
    if (flags & 0x10) {
      c.numIn = r.Number();
      c.numOut = r.Number();
      // Together with the limit of 32 coders this keeps the totals small, and with them the
      // vectors and the nested loops over bind pairs below.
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
  // There is one pair fewer than out streams, which leaves at least one out stream unbound as the
  // folder's output.
  for (uint64_t i = 0; i + 1 < totalOut && r.ok(); i++) {
    uint64_t in = r.Number(), out = r.Number();
    if (in >= totalIn || out >= totalOut) return false;
    f->bindPairs.push_back({in, out});
  }
  // Guards the unsigned subtraction below against wrapping.
  if (totalIn < f->bindPairs.size()) return false;
  uint64_t numPacked = totalIn - f->bindPairs.size();
  if (numPacked == 1) {
    // A single packed stream has no stored index: it is the in stream that no pair binds. With one
    // pair fewer than in streams, such a stream must exist.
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
  // Only sized here. The values stand after the last folder's description, so the caller fills
  // them in.
  f->unpackSizes.resize(size_t(totalOut));
  // The folder's output: the out stream that no bind pair consumes (there
  // are fewer bind pairs than out streams; the last such one).
  for (size_t i = size_t(totalOut); i-- > 0;) {
    bool bound = false;
    for (auto& bp : f->bindPairs) bound |= bp.second == i;
    if (!bound) {
      f->mainOut = i;
      break;
    }
  }
  return r.ok() && !f->packedStreams.empty();
}

// Reads the pack, folder and substream sections, each optional but in this order; id holds the
// property id that comes next. Afterwards every substream has a size and, where known, a CRC, and
// each folder has its share of the pack streams. Returns false on bad data, with si partly filled.
bool ReadStreamsInfo(ByteReader& r, StreamsInfo* si) {
  uint8_t id = r.Byte();
  if (id == kPackInfo) {
    si->packPos = r.Number();
    uint64_t n = r.Count();
    si->packSizes.assign(size_t(n), 0);
    for (;;) {
      uint8_t t = r.Byte();
      // Tested before kEnd, because a reader that has run out returns 0, which would pass for a
      // proper end of the section.
      if (!r.ok()) return false;
      if (t == kEnd) break;
      if (t == kSize) {
        for (auto& s : si->packSizes) s = r.Number();
      } else if (t == kCRC) {
        std::vector<bool> d;
        std::vector<uint32_t> c;
        // Read to get past them; the CRCs of packed streams are not checked.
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
    // The sizes follow for all folders in one run, so every folder must have been read first to
    // know how many out streams it has.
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
        // The lists may have come back shorter than the number of folders, hence both bounds.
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
      // The property with the counts may be missing; the folders then keep the count they have,
      // and t is already the next property.
      for (auto& f : si->folders) f.numSubstreams = r.Count();
      t = r.Byte();
    }
    uint64_t total = 0;
    for (auto& f : si->folders) total += f.numSubstreams;
    // Each count was checked by itself, but many folders together could still claim far too much.
    // This bounds the pushes below: with 10 bytes left and 2 folders the limit is 80 + 128 + 64 =
    // 272.
    if (total > r.left() * 8 + 64 * si->folders.size() + 64) return false;
    for (auto& f : si->folders) {
      if (f.numSubstreams == 0) continue;
      // The size of a folder's last substream is not stored but is what remains: an output of 100
      // with stored sizes 30 and 50 leaves 20. The test on sum catches both a wrapped addition and
      // a total beyond the folder's output, so the subtraction cannot go below zero.
      uint64_t sum = 0;
      if (t == kSize)
        for (uint64_t k = 0; k + 1 < f.numSubstreams; k++) {
          uint64_t s = r.Number();
          sum += s;
          if (sum < s || sum > f.UnpackSize()) return false;
          si->subSizes.push_back(s);
        }
      si->subSizes.push_back(f.UnpackSize() - sum);
      // Without stored sizes a folder can't be divided, so just one substream is acceptable.
      if (t != kSize && f.numSubstreams != 1) return false;
    }
    if (t == kSize) t = r.Byte();
    // CRCs: those of single-substream folders with a folder CRC are known.
    si->subHasCrc.assign(si->subSizes.size(), false);
    si->subCrc.assign(si->subSizes.size(), 0);
    // The digest list leaves out the streams whose CRC the folder already gave. If folder A has
    // one stream with a CRC and B has three streams, three digests are read: s counts all streams
    // and k the listed ones, so B's first stream is s = 1, k = 0.
    uint64_t unknown = 0;
    for (auto& f : si->folders)
      if (!(f.numSubstreams == 1 && f.hasCrc)) unknown += f.numSubstreams;
    while (t != kEnd && r.ok()) {
      if (t == kCRC) {
        std::vector<bool> d;
        std::vector<uint32_t> c;
        ReadDigests(r, unknown, &d, &c);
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
  // With no substream section each folder is one stream, with the size and CRC of the folder
  // itself.
  if (!haveSub) {
    for (auto& f : si->folders) {
      si->subSizes.push_back(f.UnpackSize());
      si->subHasCrc.push_back(f.hasCrc);
      si->subCrc.push_back(f.crc);
    }
  } else {
    // Folder CRCs are carried over here as well, because without a kCRC property the loop above
    // never got to do it.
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
  uint64_t pos = si->packPos;
  for (auto& f : si->folders) {
    // With pack sizes 100, 40, 60, a first folder of one packed stream and a second of two, the
    // second starts 100 bytes further on and gets 40 and 60. Running out of pack streams is an
    // error; surplus ones are ignored.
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
  // The names are joined from the last coder to the first, the reverse of their order in the
  // folder.
  for (auto it = f->coders.rbegin(); it != f->coders.rend(); ++it) names += (names.empty() ? "" : " ") + MethodOf(it->id);
  f->method = names;
  // A problem marks just this folder. The archive still opens and lists, and the error shows up
  // when the folder's data is asked for. The return keeps the checks below from turning an
  // unsupported method into damage.
  for (auto& c : f->coders) {
    unsigned ins = SevenZCoderInputs(SevenZMethodId(c.id));
    if (ins == 0 || c.numIn != ins || c.numOut != 1) {
      f->problem = arc::kErrUnsupported;
      return;
    }
  }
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

uint64_t SevenZReader::Folder::UnpackSize() const {
  return mainOut < unpackSizes.size() ? unpackSizes[mainOut] : 0;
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
    // Reads stop at the recorded size, even if the chain could deliver more. At the end the result
    // is true with *got 0, so a caller still expecting bytes has to test *got itself.
    if (size > left_) size = size_t(left_);
    if (size == 0) return true;
    if (!chain_->Read(buf, size, got, error)) {
      if (error->empty()) *error = arc::Msg<arc::kMsgDamagedCompressedData>();
      return false;
    }
    // An early end of the chain is an error. A successful read with size and left_ above 0 thus
    // brings at least one byte, which is what lets the callers' loops finish.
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

// Decodes the whole folder into data. *noise is set for failures that a wrong password could
// cause, a decoding error or a CRC mismatch; an unsupported method, a size above limit or a chain
// that can't be made leaves it alone, since another password would not help.
int SevenZReader::DecodeFolder(size_t f, std::vector<uint8_t>* data, uint64_t limit, std::string* error, bool* noise) {
  const Folder& fo = folders_[f];
  if (fo.problem) {
    *error = FolderProblem(fo);
    return fo.problem;
  }
  uint64_t size = fo.UnpackSize();
  // Checked before the buffer is allocated, as the size comes straight from the archive.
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

bool SevenZReader::AnyEncrypted() const {
  for (size_t f = 0; f < folders_.size(); f++)
    if (Encrypted(f)) return true;
  return false;
}

#ifdef SEVENZ_STUB_CODERS
// The self-extracting stub asks for no password and makes no 7zAES coder:
// its encrypted folders are unsupported methods there.
int SevenZReader::ReadFolderData(size_t f, std::vector<uint8_t>* data, uint64_t limit, std::string* error) {
  return DecodeFolder(f, data, limit, error);
}
// With no folder counted as encrypted, Extract never touches the password, and the functions below
// have nothing to do.
bool SevenZReader::Encrypted(size_t) const { return false; }
int SevenZReader::Probe(size_t, std::string*, bool*) { return arc::kOk; }
int SevenZReader::Unlock(const std::vector<bool>&, std::string*) { return arc::kOk; }
int SevenZReader::UnlockFolder(size_t, std::string*) { return arc::kOk; }
#else
// A wrong password turns 7zAES's output into noise: the coder after it
// fails, or the CRC does not match.
int SevenZReader::ReadFolderData(size_t f, std::vector<uint8_t>* data, uint64_t limit, std::string* error) {
  if (!Encrypted(f)) return DecodeFolder(f, data, limit, error);
  // One round per password. Wrong() returning kOk means try again; another result ends the loop
  // with its message.
  for (;;) {
    int r = password ? password->Get() : arc::kErrPassword;
    if (r != arc::kOk) {
      *error = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgPasswordNeeded>();
      return r;
    }
    bool noise = false;
    r = DecodeFolder(f, data, limit, error, &noise);
    // Without noise the result stands, success or not. A success also confirms the password, which
    // spares later folders the probe.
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
  for (const Coder& c : folders_[f].coders) {
    // The table's ids are 32 bits wide, so longer ids are not looked up.
    const SevenZMethod* m = c.id.size() <= 4 ? FindSevenZMethod(SevenZMethodId(c.id)) : nullptr;
    if (m && (m->flags & kMethodEncrypts)) return true;
  }
  return false;
}

// Decodes the start of a folder's first file: up to a megabyte, and the CRC
// when the file is no larger. Garbage from a wrong password seldom gets past
// the first coder after 7zAES; a file that fits is checked whole.
int SevenZReader::Probe(size_t f, std::string* error, bool* noise) {
  static const uint64_t kProbe = 1 << 20;
  size_t first = SIZE_MAX;
  // Items need not be searched in any special order: the smallest offset marks the folder's first
  // file, and of equal offsets the earlier item wins.
  for (size_t i = 0; i < items.size(); i++)
    if (itemFolder_[i] == int64_t(f) && (first == SIZE_MAX || itemOffset_[i] < itemOffset_[first])) first = i;
  if (first == SIZE_MAX) return arc::kOk;
  FolderDecoder dec;
  // Uses the password without a test for null; UnlockFolder has already got one from it.
  Decryption crypt{password->Value().utf16, &keys_};
  int r = dec.Init(*in_, folders_[f], error, &crypt);
  if (r != arc::kOk) return r;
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
  // The CRC covers the whole file, so it can be compared only if the file fitted into the probe. A
  // larger file passes without confirming the password, and Extract then still takes later damage
  // for a wrong password.
  if (want == items[first].size && items[first].hasCrc) {
    if (crc != items[first].crc) {
      *noise = true;
      return arc::kErrDamaged;
    }
    password->Confirm();
  }
  return arc::kOk;
}

// Settles the password before extraction, with the first readable encrypted folder that holds a
// wanted item. Only a cancel or a password failure is returned; Extract meets other errors again
// and reports them with the items. wanted needs a flag for every item.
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
    // Once data has proved the password right, further folders are not probed.
    if (password->Confirmed()) return arc::kOk;
    bool noise = false;
    r = Probe(f, error, &noise);
    // No noise means either a probe that passed or an error that no other password would cure.
    if (!noise) return r;
    r = password->Wrong();
    if (r != arc::kOk) {
      *error = r == arc::kErrCancelled ? arc::Msg<arc::kMsgCancelled>() : arc::Msg<arc::kMsgWrongPassword>();
      return r;
    }
  }
}
#endif  // SEVENZ_STUB_CODERS

// Checks the signature header, loads the header it points to, unpacks that as often as it is
// encoded and hands it to ParseHeader. An encrypted header needs the password here already, so the
// password source has to be set before this call.
int SevenZReader::Open(arc::InStream& in, uint64_t base, std::string* error) {
  in_ = &in;
  base_ = base;
  uint8_t sh[32];
  if (!arc::ReadAt(in, base, sh, 32) || memcmp(sh, kSignature, 6)) {
    *error = arc::Msg<arc::kMsgNot7z>();
    return arc::kErrNotArchive;
  }
  // This CRC covers the 20 bytes from 12 to 31, that is the offset, size and CRC of the header,
  // and is checked before they are used.
  if (Get32(sh + 8) != Crc32(0, sh + 12, 20)) {
    *error = arc::Msg<arc::kMsgDamaged7zStartHeader>();
    return arc::kErrDamaged;
  }
  uint64_t off = Get64(sh + 12), size = Get64(sh + 20);
  uint32_t crc = Get32(sh + 28);
  uint64_t start = base + 32;
  if (size == 0) return arc::kOk;  // an empty archive
  // off and size are first compared one by one with the stream's size, so that absurd values are
  // refused before the sum could wrap.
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
    // Depths 0 to 4 are unpacked, five layers at most; a sixth is refused, so nested headers can't
    // keep the loop going.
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
    // folders_ holds the header's own folder for a moment, because Encrypted and ReadFolderData
    // work by index into it. It is cleared again below, before the real folders arrive.
    folders_ = si.folders;
    for (auto& f : folders_) {
      f.packPos += start;
      ClassifyFolder(&f);
    }
    if (Encrypted(0)) headerEncrypted = true;
    std::vector<uint8_t> plain;
    // The unpacked header may take 64 times the stream's size plus 1 MB, and no more than
    // kMaxHeader: a stream of 1 MB allows 65 MB. A tiny archive thus can't demand the full limit.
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

// Turns the plain header into folders_ and items. The general error text is set first so that the
// early returns carry it, and is cleared on success.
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
      r.Take(r.Number());
    }
    id = r.Byte();
  }
  if (id == kAdditionalStreamsInfo) {
    // Parsed to get to the next section; its streams are not used.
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
    // From here on pack positions are absolute in the input stream.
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
      // Each property is read through a reader of its own, limited to its recorded size. Unknown
      // properties are skipped that way, and a bad one can't read into its neighbour.
      ByteReader pr(p, size_t(size));
      uint64_t numEmpty = 0;
      // The bits of kEmptyFile and kAnti count the empty entries only, not all files. kEmptyStream
      // therefore has to come before them: with 5 files of which 2 are empty, both vectors have 2
      // bits.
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
          if (pr.Byte() != 0) return arc::kErrDamaged;
          for (auto& it : items) {
            std::u16string n;
            // Names are UTF-16 with the low byte first, each ended by a zero unit. A name that
            // runs to the end of the property without one is damage.
            for (;;) {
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
          // d may be shorter than the item list, and values are stored for defined entries only;
          // the others keep their defaults.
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
                uint32_t mode = a >> 16;
                // The mask leaves the file type of the mode, and 0120000 is a symbolic link:
                // attributes A1FF8000 give the mode 0120777 and so a link.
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
  // s counts substreams over the whole archive, e the empty entries, f the folders; inFolder and
  // offset are the place within folder f. Two files of 10 and 20 bytes in one folder get the
  // offsets 0 and 10.
  size_t s = 0, e = 0, f = 0;
  uint64_t inFolder = 0, offset = 0;
  for (size_t i = 0; i < items.size(); i++) {
    Item& it = items[i];
    // Flag vectors may be missing or short; absent bits count as false.
    bool empty = i < emptyStream.size() && emptyStream[i];
    if (empty) {
      bool isFile = e < emptyFile.size() && emptyFile[e];
      bool isAnti = e < anti.size() && anti[e];
      e++;
      // An empty entry is a directory unless it is marked as a file or an anti item. The directory
      // attribute below overrides the mark.
      it.isDir = !isFile && !isAnti;
      if (isAnti) {
        it.problem = arc::kErrUnsupported;
        it.problemText = arc::Msg<arc::kMsgAntiItems>();
      }
      if (it.attrib & arc::kAttrDirectory) it.isDir = true;
      continue;
    }
    // A loop rather than a single step, to pass over folders that have no substreams.
    while (f < folders_.size() && inFolder >= folders_[f].numSubstreams) {
      f++;
      inFolder = 0;
      offset = 0;
    }
    // More files with data than there are substreams: the header contradicts itself.
    if (f >= folders_.size() || s >= si.subSizes.size()) return arc::kErrDamaged;
    it.size = si.subSizes[s];
    it.hasCrc = si.subHasCrc[s];
    it.crc = si.subCrc[s];
    it.method = folders_[f].method;
    // The files of a folder are packed together, so the packed size is shown once, at the first of
    // them.
    if (inFolder == 0) it.packSize = folders_[f].packSizes.empty() ? 0 : folders_[f].packSizes[0];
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
    // Callers see one separator, whatever the archive used.
    for (char& c : it.name)
      if (c == '\\') c = '/';
    if (it.isDir) it.attrib |= arc::kAttrDirectory;
  }
  error->clear();
  return arc::kOk;
}

// Extracts the wanted items, one flag for every item, after a successful Open. Results go to the
// sink item by item; the return value tells of a cancel or a password failure, which end the whole
// run. Directories are not passed to the sink.
int SevenZReader::Extract(const std::vector<bool>& wanted, ItemSink& sink, arc::Job& job) {
  // Empty files first: they need no decoding.
  for (size_t i = 0; i < items.size(); i++)
    if (wanted[i] && itemFolder_[i] < 0 && !items[i].isDir) {
      // Items that can't be read get an End without a Begin.
      if (items[i].problem) {
        sink.End(i, items[i].problem, items[i].problemText);
        continue;
      }
      job.Item(items[i].name);
      sink.Begin(i);
      sink.End(i, arc::kOk, std::string());
    }
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kChunk]);
  for (size_t f = 0; f < folders_.size(); f++) {
    std::vector<size_t> members;
    bool any = false;
    // Unwanted members are collected too: a folder is one continuous stream, so the files before a
    // wanted one must be decoded to reach it. A folder without wanted items is not decoded at all.
    for (size_t i = 0; i < items.size(); i++)
      if (itemFolder_[i] == int64_t(f)) {
        members.push_back(i);
        any |= wanted[i];
      }
    if (!any) continue;
    // Decoding goes forward only, so members must be taken in the order of their data. Items with
    // equal offsets may change places, but an empty one reads nothing.
    std::sort(members.begin(), members.end(), [&](size_t a, size_t b) { return itemOffset_[a] < itemOffset_[b]; });
    FolderDecoder dec;
    std::string error;
    bool encrypted = Encrypted(f);
    // A folder that can't be decoded anyway does not ask for a password.
    int r = folders_[f].problem ? folders_[f].problem : encrypted ? UnlockFolder(f, &error) : arc::kOk;
    if (r == arc::kErrCancelled || r == arc::kErrPassword) return r;
    const std::u16string kNone;
    Decryption crypt{encrypted ? password->Value().utf16 : kNone, &keys_};
    if (r == arc::kOk) r = dec.Init(*in_, folders_[f], &error, encrypted ? &crypt : nullptr);
    if (folders_[f].problem) error = FolderProblem(folders_[f]);
    for (size_t i : members) {
      bool keep = wanted[i];
      // r holds for the rest of the folder: once the chain has failed, the remaining wanted
      // members are reported with the same error instead of being read.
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
          ir = r = arc::kErrDamaged;
          error = reason;
          break;
        }
        crc = Crc32(crc, buf.get(), got);
        // out is null for unwanted members, and also if the sink returned no stream; the data is
        // then still decoded and its CRC computed.
        if (out && !out->Write(buf.get(), got)) {
          ir = arc::kErrWrite;
          reason = arc::Msg<arc::kMsgReasonCannotWrite>();
          break;
        }
        left -= got;
        // Entries decoded only to reach the wanted ones are no progress of the command's bytes.
        if (!job.Advance(keep ? got : 0)) {
          if (keep) sink.End(i, arc::kErrCancelled, arc::Msg<arc::kMsgCancelled>());
          return arc::kErrCancelled;
        }
      }
      if (ir == arc::kOk && items[i].hasCrc && crc != items[i].crc) {
        ir = arc::kErrDamaged;
        reason = arc::Msg<arc::kMsgCrcError>();
      }
      if (encrypted && ir == arc::kOk) password->Confirm();
      // Damage before the password has been confirmed is put down to a wrong password, with the
      // original reason kept in the text. After a confirmation the same failure counts as real
      // damage.
      if (encrypted && ir == arc::kErrDamaged && !password->Confirmed()) {
        ir = arc::kErrPassword;
        reason = arc::Msg<arc::kMsgWrongPasswordWhy>(reason);
      }
      if (keep) sink.End(i, ir, reason);
    }
  }
  return arc::kOk;
}

}  // namespace sz
