// 7z folders as chains of coders (7zFormat.txt: a folder's coders, their bind
// pairs, which in streams are packed streams). Each coder has one out stream;
// out stream k is coder k's. The folder's output is the out stream that no
// bind pair consumes.
#include "sevenzip/sevenzcoders.h"

#include "common/messages.h"
#include "common/results.h"
#include "sevenzip/sevenzaes.h"

namespace sz {

namespace {

// Coder ids as the numbers IdOf makes of their bytes, first byte highest.
enum : uint64_t {
  kCopy = 0x00, kDelta = 0x03, kArm64 = 0x0A, kRiscV = 0x0B, kLzma2 = 0x21, kLzma = 0x030101,
  kBcj = 0x03030103, kBcj2 = 0x0303011B, kPpc = 0x03030205, kIa64 = 0x03030401, kArm = 0x03030501,
  kArmThumb = 0x03030701, kSparc = 0x03030805, kPpmd = 0x030401, kDeflate = 0x040108, kDeflate64 = 0x040109,
  kBzip2 = 0x040202, k7zAes = 0x06F10701,
};

// SevenZCoderInputs and NewSevenZCoder both ask this, so a filter added here is counted and built
// alike. *b is left alone when the id is no branch filter.
bool BranchOf(uint64_t id, Branch* b) {
  switch (id) {
    case kBcj: *b = Branch::kX86; return true;
    case kArm: *b = Branch::kArm; return true;
    case kArmThumb: *b = Branch::kArmThumb; return true;
    case kArm64: *b = Branch::kArm64; return true;
    case kPpc: *b = Branch::kPowerPc; return true;
    case kIa64: *b = Branch::kIa64; return true;
    case kSparc: *b = Branch::kSparc; return true;
    case kRiscV: *b = Branch::kRiscV; return true;
  }
  return false;
}

// Bytes 03 01 01 become 0x030101, which is kLzma. An id of more than 8 bytes would lose its first
// ones in the shift, so it becomes all ones, which matches no coder.
uint64_t IdOf(const std::vector<uint8_t>& id) {
  uint64_t v = 0;
  for (uint8_t b : id) v = (v << 8) | b;
  return id.size() <= 8 ? v : ~uint64_t(0);
}

// Builds the stream that feeds in stream j of the folder.
int BuildIn(arc::InStream& in, const SevenZReader::Folder& f, uint64_t j, unsigned depth, SourcePtr* made,
            uint64_t* size, std::string* error, const SevenZReader::Decryption* crypt, MemoryBudget* budget);

// Builds coder k with everything that feeds it.
int BuildCoder(arc::InStream& in, const SevenZReader::Folder& f, size_t k, unsigned depth, SourcePtr* made,
               std::string* error, const SevenZReader::Decryption* crypt, MemoryBudget* budget) {
  // Without a loop, a chain passes through each coder at most once and depth stays below the
  // number of coders. Bind pairs that lead back to the same coder would recurse without end but
  // for this.
  if (depth > f.coders.size()) {
    *error = arc::Msg<arc::kMsgBadCoderChain>();
    return arc::kErrDamaged;
  }
  // In streams are numbered through the whole folder, coder after coder: if coder 0 has four and
  // coder 1 has one, coder 1's only in stream is number 4.
  uint64_t first = 0;
  for (size_t c = 0; c < k; c++) first += f.coders[c].numIn;
  SevenZCoderArgs a;
  a.id = IdOf(f.coders[k].id);
  a.props = &f.coders[k].props;
  a.outSize = f.unpackSizes[k];
  a.crypt = crypt;
  a.budget = budget;
  // The inputs are added in index order, and a coder with several tells them apart by that
  // position alone. When one fails, those already built go with a.
  for (uint64_t j = first; j < first + f.coders[k].numIn; j++) {
    SourcePtr s;
    uint64_t size = 0;
    int r = BuildIn(in, f, j, depth + 1, &s, &size, error, crypt, budget);
    if (r != arc::kOk) return r;
    a.in.push_back(std::move(s));
    a.inSizes.push_back(size);
  }
  return NewSevenZCoder(a, made, error);
}

int BuildIn(arc::InStream& in, const SevenZReader::Folder& f, uint64_t j, unsigned depth, SourcePtr* made,
            uint64_t* size, std::string* error, const SevenZReader::Decryption* crypt, MemoryBudget* budget) {
  // A bound in stream gets its size from the coder that produces it, a packed one from the pack
  // sizes.
  for (const auto& bp : f.bindPairs)
    if (bp.first == j) {
      *size = f.unpackSizes[size_t(bp.second)];
      return BuildCoder(in, f, size_t(bp.second), depth, made, error, crypt, budget);
    }
  // Pack streams lie one after another from packPos, in the order of packedStreams. With packPos
  // 32 and sizes 100 and 50, the second starts at 132.
  uint64_t pos = f.packPos;
  for (size_t p = 0; p < f.packedStreams.size() && p < f.packSizes.size(); p++) {
    if (f.packedStreams[p] == j) {
      *size = f.packSizes[p];
      // The first test catches a sum that wraps past 64 bits, which would otherwise look like a
      // position inside the file.
      if (pos + *size < pos || pos + *size > in.Size()) {
        *error = arc::Msg<arc::kMsgTruncatedArchive>();
        return arc::kErrDamaged;
      }
      made->reset(new RangeSource(in, pos, *size));
      return arc::kOk;
    }
    pos += f.packSizes[p];
  }
  *error = arc::Msg<arc::kMsgBadCoderChain>();
  return arc::kErrDamaged;
}

}  // namespace

// The number of in streams a coder must have; 0 means that this build cannot decode it.
unsigned SevenZCoderInputs(uint64_t id) {
#ifdef SEVENZ_STUB_CODERS
  // The self-extracting stub, kept small, decodes what 7z's default level
  // and this library's writer use.
  return id == kCopy || id == kLzma || id == kLzma2 || id == kBcj ? 1 : 0;
#endif
  Branch b;
  switch (id) {
    case kCopy: case kDelta: case kLzma: case kLzma2: case kPpmd: case kDeflate: case kDeflate64: case kBzip2:
    case k7zAes:
      return 1;
    case kBcj2:
      return 4;
  }
  return BranchOf(id, &b) ? 1 : 0;
}

// Takes the sources out of a.in, so a serves for one call only.
int NewSevenZCoder(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  // An unknown coder with no inputs would pass the comparison as 0 == 0, hence the second test.
  // After this line a.in[0] exists, and BCJ2 has its four.
  if (a.in.size() != SevenZCoderInputs(a.id) || a.in.empty()) {
    *error = arc::Msg<arc::kMsgUnsupportedCoderOptions>();
    return arc::kErrUnsupported;
  }
  const uint8_t* p = a.props->data();
  size_t n = a.props->size();
  Branch b;
#ifdef SEVENZ_STUB_CODERS
  switch (a.id) {
    // Copy adds no stage: its input itself is handed on, and a.outSize is not applied to it.
    case kCopy: *made = std::move(a.in[0]); return arc::kOk;
    case kLzma: return NewLzmaDecoder(std::move(a.in[0]), p, n, a.outSize, made, error, a.budget);
    case kLzma2: return NewLzma2Decoder(std::move(a.in[0]), p, n, a.outSize, made, error, a.budget);
    case kBcj: return NewBranchFilter(std::move(a.in[0]), Branch::kX86, p, n, made, error);
  }
  (void)b;
  *error = arc::Msg<arc::kMsgUnsupportedCoderOptions>();
  return arc::kErrUnsupported;
#else
  switch (a.id) {
    case kCopy: *made = std::move(a.in[0]); return arc::kOk;
    case kLzma: return NewLzmaDecoder(std::move(a.in[0]), p, n, a.outSize, made, error, a.budget);
    case kLzma2: return NewLzma2Decoder(std::move(a.in[0]), p, n, a.outSize, made, error, a.budget);
    case kPpmd: return NewPpmd7Decoder(std::move(a.in[0]), p, n, a.outSize, made, error, a.budget);
    case kDeflate: return NewDeflateDecoder(std::move(a.in[0]), a.outSize, nullptr, made, error);
    case kDeflate64: return NewDeflate64Decoder(std::move(a.in[0]), a.outSize, made, error);
    case kBzip2: return NewBzip2Decoder(std::move(a.in[0]), a.outSize, made, error);
    case kDelta: return NewDeltaFilter(std::move(a.in[0]), p, n, made, error);
    // The one coder that takes the whole list, together with the size of each input.
    case kBcj2: return NewBcj2Decoder(std::move(a.in), a.inSizes, a.outSize, made, error);
    case k7zAes:
      // A result of its own, so that the caller can tell a missing password from damaged data.
      if (!a.crypt) {
        *error = arc::Msg<arc::kMsgPasswordNeeded>();
        return arc::kErrPassword;
      }
      return NewSevenZAesDecoder(std::move(a.in[0]), p, n, a.crypt->password, a.crypt->keys, a.inSizes[0], a.outSize,
                                 made, error);
  }
  // The branch filters have no case above, as BranchOf already knows their ids.
  if (BranchOf(a.id, &b)) return NewBranchFilter(std::move(a.in[0]), b, p, n, made, error);
  *error = arc::Msg<arc::kMsgUnsupportedCoderOptions>();
  return arc::kErrUnsupported;
#endif
}

// Builds from the output back to the packed streams. Take coders 0 (BCJ) and 1 (LZMA) with the
// bind pair in 0, out 1: out 1 is consumed, so coder 0 is the output; its in 0 leads to coder 1,
// whose in 1 is the packed stream. With no coders, or with every out stream consumed, there is no
// output and the folder is refused.
int NewFolderChain(arc::InStream& in, const SevenZReader::Folder& f, SourcePtr* made, std::string* error,
                   const SevenZReader::Decryption* crypt) {
  // Every coder has one out stream, so the folder's output is coder k's for
  // the one k that no bind pair consumes. Its coders share one budget.
  MemoryBudget budget;
  // Goes from the last coder down; should several out streams be unbound, the highest one is
  // taken.
  for (size_t k = f.coders.size(); k-- > 0;) {
    bool bound = false;
    for (const auto& bp : f.bindPairs) bound |= bp.second == k;
    if (!bound) return BuildCoder(in, f, k, 0, made, error, crypt, &budget);
  }
  *error = arc::Msg<arc::kMsgBadCoderChain>();
  return arc::kErrDamaged;
}

}  // namespace sz
