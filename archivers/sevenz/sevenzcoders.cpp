// The 7z method table, and 7z folders as chains of coders (7zFormat.txt: a
// folder's coders, their bind pairs, which in streams are packed streams).
// Each coder has one out stream; out stream k is coder k's. The folder's
// output is the out stream that no bind pair consumes (Folder::mainOut).
#include "sevenz/sevenzcoders.h"

#include <cstdio>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/sevenzaes.h"

namespace sz {

namespace {

enum : uint32_t {
  kCopy = 0x00, kDelta = 0x03, kArm64 = 0x0A, kRiscV = 0x0B, kLzma2 = 0x21, kLzma = 0x030101,
  kBcj = 0x03030103, kBcj2 = 0x0303011B, kPpc = 0x03030205, kIa64 = 0x03030401, kArm = 0x03030501,
  kArmThumb = 0x03030701, kSparc = 0x03030805, kPpmd = 0x030401, kDeflate = 0x040108, kDeflate64 = 0x040109,
  kBzip2 = 0x040202, k7zAes = 0x06F10701, kZstd = 0x04F71101, kBrotli = 0x04F71102, kLz4 = 0x04F71104,
};

// The coders, each from its row's arguments.
int MakeCopy(SevenZCoderArgs& a, SourcePtr* made, std::string*) {
  *made = std::move(a.in[0]);
  return arc::kOk;
}
int MakeLzma(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewLzmaDecoder(std::move(a.in[0]), a.props->data(), a.props->size(), a.outSize, made, error, a.budget);
}
int MakeLzma2(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewLzma2Decoder(std::move(a.in[0]), a.props->data(), a.props->size(), a.outSize, made, error, a.budget);
}
template <Branch kCpu>
int MakeBranch(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewBranchFilter(std::move(a.in[0]), kCpu, a.props->data(), a.props->size(), made, error);
}
#ifndef SEVENZ_STUB_CODERS
int MakePpmd(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewPpmd7Decoder(std::move(a.in[0]), a.props->data(), a.props->size(), a.outSize, made, error, a.budget);
}
int MakeDeflate(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewDeflateDecoder(std::move(a.in[0]), a.outSize, nullptr, made, error);
}
int MakeDeflate64(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewDeflate64Decoder(std::move(a.in[0]), a.outSize, made, error);
}
int MakeBzip2(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewBzip2Decoder(std::move(a.in[0]), a.outSize, made, error);
}
// The zstd build of 7-Zip and py7zr: properties of 3 or 5 bytes (the zstd
// version, the level) that decoding does not need.
int MakeZstd(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewZstdDecoder(std::move(a.in[0]), a.outSize, made, error, a.budget);
}
int MakeBrotli(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewBrotliDecoder(std::move(a.in[0]), a.outSize, made, error, a.budget);
}
int MakeLz4(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewLz4Decoder(std::move(a.in[0]), a.outSize, made, error, a.budget);
}
int MakeDelta(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewDeltaFilter(std::move(a.in[0]), a.props->data(), a.props->size(), made, error);
}
int MakeBcj2(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  return NewBcj2Decoder(std::move(a.in), a.inSizes, a.outSize, made, error);
}
int Make7zAes(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  if (!a.crypt) {
    *error = arc::Msg<arc::kMsgPasswordNeeded>();
    return arc::kErrPassword;
  }
  return NewSevenZAesDecoder(std::move(a.in[0]), a.props->data(), a.props->size(), a.crypt->password, a.crypt->keys,
                             a.inSizes[0], a.outSize, made, error);
}
#endif

// The stub, kept small, decodes what 7z's default level and this library's
// writer use: it makes only the coders of rows marked kMethodInStub, and the
// others' code stays out of it.
#ifdef SEVENZ_STUB_CODERS
#define FULL_ONLY(factory) nullptr
#else
#define FULL_ONLY(factory) factory
#endif

constexpr SevenZMethod kMethods[] = {
    {kCopy, "Copy", MakeCopy, 1, kMethodInStub},
    {kLzma2, "LZMA2", MakeLzma2, 1, kMethodInStub},
    {kLzma, "LZMA", MakeLzma, 1, kMethodInStub},
    {kBcj, "BCJ", MakeBranch<Branch::kX86>, 1, kMethodInStub},
    {kBcj2, "BCJ2", FULL_ONLY(MakeBcj2), 4, 0},
    {kPpmd, "PPMD", FULL_ONLY(MakePpmd), 1, 0},
    {kBzip2, "BZip2", FULL_ONLY(MakeBzip2), 1, 0},
    {kDeflate, "Deflate", FULL_ONLY(MakeDeflate), 1, 0},
    {kDeflate64, "Deflate64", FULL_ONLY(MakeDeflate64), 1, 0},
    {k7zAes, "7zAES", FULL_ONLY(Make7zAes), 1, kMethodEncrypts},
    {kDelta, "Delta", FULL_ONLY(MakeDelta), 1, 0},
    {kArm64, "ARM64", FULL_ONLY(MakeBranch<Branch::kArm64>), 1, 0},
    {kArm, "ARM", FULL_ONLY(MakeBranch<Branch::kArm>), 1, 0},
    {kArmThumb, "ARMT", FULL_ONLY(MakeBranch<Branch::kArmThumb>), 1, 0},
    {kPpc, "PPC", FULL_ONLY(MakeBranch<Branch::kPowerPc>), 1, 0},
    {kIa64, "IA64", FULL_ONLY(MakeBranch<Branch::kIa64>), 1, 0},
    {kSparc, "SPARC", FULL_ONLY(MakeBranch<Branch::kSparc>), 1, 0},
    {kZstd, "ZSTD", FULL_ONLY(MakeZstd), 1, 0},
    {kBrotli, "BROTLI", FULL_ONLY(MakeBrotli), 1, 0},
    {kLz4, "LZ4", FULL_ONLY(MakeLz4), 1, 0},
    {kRiscV, "RISCV", FULL_ONLY(MakeBranch<Branch::kRiscV>), 1, 0},
};
#undef FULL_ONLY

// Every row this build decodes has its coder, and in the stub exactly the
// rows marked for it do.
constexpr bool RowsAgreeWithBuild() {
  for (const SevenZMethod& m : kMethods) {
#ifdef SEVENZ_STUB_CODERS
    if ((m.factory != nullptr) != ((m.flags & kMethodInStub) != 0)) return false;
#else
    if ((m.flags & kMethodInStub) && !m.factory) return false;
#endif
    if (m.inputs == 0) return false;
  }
  return true;
}
static_assert(RowsAgreeWithBuild(), "a method row's coder does not match its kMethodInStub mark");

// Builds the stream that feeds in stream j of the folder.
int BuildIn(arc::InStream& in, const SevenZReader::Folder& f, uint64_t j, unsigned depth, SourcePtr* made,
            uint64_t* size, std::string* error, const SevenZReader::Decryption* crypt, MemoryBudget* budget);

// Builds coder k with everything that feeds it.
int BuildCoder(arc::InStream& in, const SevenZReader::Folder& f, size_t k, unsigned depth, SourcePtr* made,
               std::string* error, const SevenZReader::Decryption* crypt, MemoryBudget* budget) {
  if (depth > f.coders.size()) {
    *error = arc::Msg<arc::kMsgBadCoderChain>();
    return arc::kErrDamaged;
  }
  uint64_t first = 0;
  for (size_t c = 0; c < k; c++) first += f.coders[c].numIn;
  SevenZCoderArgs a;
  a.id = SevenZMethodId(f.coders[k].id);
  a.props = &f.coders[k].props;
  a.outSize = f.unpackSizes[k];
  a.crypt = crypt;
  a.budget = budget;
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
  for (const auto& bp : f.bindPairs)
    if (bp.first == j) {
      *size = f.unpackSizes[size_t(bp.second)];
      return BuildCoder(in, f, size_t(bp.second), depth, made, error, crypt, budget);
    }
  uint64_t pos = f.packPos;
  for (size_t p = 0; p < f.packedStreams.size() && p < f.packSizes.size(); p++) {
    if (f.packedStreams[p] == j) {
      *size = f.packSizes[p];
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

const SevenZMethod* SevenZMethods(size_t* count) {
  *count = sizeof kMethods / sizeof kMethods[0];
  return kMethods;
}

const SevenZMethod* FindSevenZMethod(uint64_t id) {
  for (const SevenZMethod& m : kMethods)
    if (m.id == id) return &m;
  return nullptr;
}

uint64_t SevenZMethodId(const std::vector<uint8_t>& id) {
  uint64_t v = 0;
  for (uint8_t b : id) v = (v << 8) | b;
  return id.size() <= 8 ? v : ~uint64_t(0);
}

std::string MethodOf(const std::vector<uint8_t>& id) {
  uint64_t v = 0;
  for (uint8_t b : id) v = (v << 8) | b;
  const SevenZMethod* m = id.size() <= 4 ? FindSevenZMethod(v) : nullptr;
  if (m) return m->name;
  char buf[40];
  snprintf(buf, sizeof buf, "method %llX", (unsigned long long)v);
  return buf;
}

unsigned SevenZCoderInputs(uint64_t id) {
  const SevenZMethod* m = FindSevenZMethod(id);
  return m && m->factory ? m->inputs : 0;
}

int NewSevenZCoder(SevenZCoderArgs& a, SourcePtr* made, std::string* error) {
  const SevenZMethod* m = FindSevenZMethod(a.id);
  if (!m || !m->factory || a.in.size() != m->inputs) {
    *error = arc::Msg<arc::kMsgUnsupportedCoderOptions>();
    return arc::kErrUnsupported;
  }
  return m->factory(a, made, error);
}

int NewFolderChain(arc::InStream& in, const SevenZReader::Folder& f, SourcePtr* made, std::string* error,
                   const SevenZReader::Decryption* crypt) {
  // Every coder has one out stream, so the folder's output is that of coder
  // mainOut. The folder's coders share one memory budget.
  MemoryBudget budget;
  if (f.mainOut < f.coders.size()) return BuildCoder(in, f, f.mainOut, 0, made, error, crypt, &budget);
  *error = arc::Msg<arc::kMsgBadCoderChain>();
  return arc::kErrDamaged;
}

}  // namespace sz
