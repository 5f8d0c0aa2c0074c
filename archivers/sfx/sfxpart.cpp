// Finding the archive part of a self-extracting program.
#include "sfx/sfxpart.h"

#include <cstring>
#include <vector>

#include "common/frame.h"
#include "common/messages.h"
#include "common/output.h"
#include "lzh.h"

namespace arc {

namespace {

const uint8_t kSevenZSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

// End of the PE image: the furthest end of a section's raw data. 0 when the
// data is no PE program or its headers make no sense.
uint64_t ImageEnd(InStream& in)
{
  // Gives SfxFindPart the place where the archive should start. Sizes and offsets from the headers
  // are untrusted, so each is checked against the stream size before it is used for a read.
  uint64_t size = in.Size();
  uint8_t dos[64];
  if (size < 64 || !ReadAt(in, 0, dos, 64) || dos[0] != 'M' || dos[1] != 'Z') return 0;
  uint32_t pe = Get32(dos + 0x3C);
  uint8_t fh[24];
  // pe > size is tested first because size - pe is unsigned and would wrap.
  if (pe > size || size - pe < 24 || !ReadAt(in, pe, fh, 24) || memcmp(fh, "PE\0\0", 4) != 0) return 0;
  uint32_t sections = Get16(fh + 6);
  uint32_t optional = Get16(fh + 20);
  // 24 is the 4-byte PE signature plus the 20-byte file header; the section table follows the
  // optional header.
  uint64_t table = uint64_t(pe) + 24 + optional;
  if (sections == 0 || sections > 96 || table + sections * 40ULL > size) return 0;
  std::vector<uint8_t> t(sections * 40);
  if (!ReadAt(in, table, t.data(), t.size())) return 0;
  // Starting at the end of the table keeps the result past the headers even when no section has
  // raw data.
  uint64_t end = table + t.size();
  for (uint32_t i = 0; i < sections; i++) {
    const uint8_t* s = &t[i * 40];
    // Held in 64 bits, so the sum of two 32-bit fields cannot wrap.
    uint64_t rawSize = Get32(s + 16), rawPos = Get32(s + 20);
    if (rawSize && rawPos + rawSize > end) end = rawPos + rawSize;
  }
  // A section that runs past the data means a cut-off program, which has no usable end.
  return end <= size ? end : 0;
}

}  // namespace

bool SfxFindPart(InStream& in, uint64_t* offset, SfxKind* kind)
{
  *kind = SfxKind::kNone;
  uint64_t end = ImageEnd(in);
  uint64_t size = in.Size();
  if (end == 0 || end >= size) return false;
  uint8_t head[4096];
  size_t n = size - end < sizeof head ? size_t(size - end) : sizeof head;
  if (!ReadAt(in, end, head, n)) return false;
  if (n >= 32 && memcmp(head, kSevenZSignature, 6) == 0) {
    *kind = SfxKind::kSevenZ;
  } else {
    LzhEntry e;
    size_t hs = 0;
    int r = LzhReadHeader(head, n, &e, &hs);
    // Only the first 4096 bytes were read, so a longer header comes back as truncated; it counts
    // only when its start looks like a header.
    if (r == LZH_HEADER_OK || r == LZH_HEADER_NAME_TOO_LONG ||
        (r == LZH_HEADER_TRUNCATED && LzhLooksLikeHeader(head, n)))
      *kind = SfxKind::kLzh;
  }
  if (*kind == SfxKind::kNone) return false;
  *offset = end;
  return true;
}

namespace {

bool ReadAtStream(void* context, uint64_t pos, uint8_t* buffer, size_t size)
{
  return ReadAt(*(InStream*)context, pos, buffer, size);
}

bool JobCancelled(void* context)
{
  // Advance(0) adds no progress and only asks whether to go on.
  return !((Job*)context)->Advance(0);
}

}  // namespace

bool SfxFindLzhPart(InStream& in, uint64_t* offset, Job* job)
{
  SfxKind kind;
  // A 7z part answers false here at once, without the slower search.
  if (SfxFindPart(in, offset, &kind)) return kind == SfxKind::kLzh;
  uint8_t head[22];
  uint64_t size = in.Size();
  // A plain LZH file ends here, so an archive stored inside it is not taken for its archive part.
  if (size >= sizeof head && ReadAt(in, 0, head, sizeof head) && LzhLooksLikeHeader(head, sizeof head)) return false;
  return LzhFindArchive(ReadAtStream, &in, size, offset, job ? JobCancelled : nullptr, job) && *offset > 0;
}

int SfxReadLzhHeader(InStream& in, uint64_t pos, std::vector<uint8_t>& buf, LzhEntry* entry, size_t* headerSize)
{
  // Most headers are short: a small read first, the longest one only when needed.
  uint64_t size = in.Size();
  if (pos >= size) return LZH_HEADER_END;
  if (buf.size() < LZH_MAX_HEADER) buf.resize(LZH_MAX_HEADER);
  size_t first = size - pos < 4096 ? size_t(size - pos) : 4096;
  if (!ReadAt(in, pos, buf.data(), first)) return -1;
  int r = LzhReadHeader(buf.data(), first, entry, headerSize);
  // Truncated is final when the first read already reached the end of the data; otherwise a longer
  // read may complete the header.
  if (r != LZH_HEADER_TRUNCATED || first == size - pos) return r;
  size_t want = size - pos < LZH_MAX_HEADER ? size_t(size - pos) : size_t(LZH_MAX_HEADER);
  if (!ReadAt(in, pos, buf.data(), want)) return -1;
  return LzhReadHeader(buf.data(), want, entry, headerSize);
}

bool SfxLzhLength(InStream& in, uint64_t offset, uint64_t* length, bool* hasEnd, std::string* error)
{
  uint64_t size = in.Size();
  uint64_t pos = offset;
  std::vector<uint8_t> buf(LZH_MAX_HEADER);
  *hasEnd = false;
  size_t entries = 0;
  while (pos < size) {
    LzhEntry e;
    size_t hs = 0;
    int r = SfxReadLzhHeader(in, pos, buf, &e, &hs);
    if (r < 0) {
      *error = Msg<kMsgReasonCannotReadArchive>();
      return false;
    }
    if (r == LZH_HEADER_END) {
      *hasEnd = true;
      break;
    }
    if (r != LZH_HEADER_OK && r != LZH_HEADER_NAME_TOO_LONG) {
      *error = entries == 0 ? Msg<kMsgNoLzhFound>() : Msg<kMsgDamagedLzhHeaderAt>(SizeText(pos - offset));
      return false;
    }
    // Compared by subtraction, so an oversized packedSize is caught before it is added to pos.
    // With size 1500, pos 1000 and hs 30, up to 470 bytes fit; a packedSize of 400 moves pos to
    // 1430.
    if (e.packedSize > size - pos - hs) {
      *error = Msg<kMsgPartEntryPastEnd>(SizeText(pos - offset));
      return false;
    }
    pos += hs + e.packedSize;
    entries++;
  }
  // An end byte right at offset also lands here: an archive without entries is an error.
  if (entries == 0) {
    *error = Msg<kMsgNoLzhFound>();
    return false;
  }
  *length = pos - offset;
  return true;
}

bool SubInFile::Read(void* buf, size_t size, size_t* got)
{
  *got = 0;
  // At the end of the window a read succeeds with *got 0.
  if (pos_ >= size_) return true;
  if (size > size_ - pos_) size = size_t(size_ - pos_);
  // Seeks the base on every read, so its own position does not matter between calls.
  if (!base_->Seek(offset_ + pos_) || !base_->Read(buf, size, got)) return false;
  pos_ += *got;
  return true;
}

bool SubInFile::Seek(uint64_t pos)
{
  // Seeking to size_ itself is allowed; a refused seek leaves the position as it was.
  if (pos > size_) return false;
  pos_ = pos;
  return true;
}

std::unique_ptr<InFile> SfxOpenRead(const std::string& path, Job* job)
{
  std::unique_ptr<InFile> f = FsOpenRead(path);
  if (!f) return f;
  uint64_t offset = 0;
  SfxKind kind;
  if (!SfxFindPart(*f, &offset, &kind) && !SfxFindLzhPart(*f, &offset, job)) {
    // A cancelled search also returns false, and must not pass for an ordinary file.
    if (job && job->cancelled) return nullptr;
    f->Seek(0);
    return f;
  }
  // Taken before f is moved into the window, which runs to the end of the file.
  uint64_t size = f->Size() - offset;
  return std::unique_ptr<InFile>(new SubInFile(std::move(f), offset, size));
}

}  // namespace arc
