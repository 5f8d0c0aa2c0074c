// LZH format code: codec round trips on edge data, damaged streams, Huffman
// length limits, and the header reader and writer on sound and hostile headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lzh.h"
#include "lzhhuff.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A cursor over a buffer it does not own, so the Bytes behind data must outlive it. at never
// passes the buffer's size, because ReadBytes adds no more than what is left.
struct Reader {
  const Bytes* data;
  size_t at;
  size_t asked;  // bytes asked for in all
};

// Input callback for LzhEncode and LzhDecode. At the end of the data it hands over a short count,
// then 0. asked grows by n, the amount requested, not by the k bytes delivered, so a codec that
// asks past its data shows up even though it gets nothing there.
size_t ReadBytes(void* c, uint8_t* buf, size_t n)
{
  Reader* r = (Reader*)c;
  r->asked += n;
  size_t k = r->data->size() - r->at;
  if (k > n) k = n;
  memcpy(buf, r->data->data() + r->at, k);
  r->at += k;
  return k;
}

// Output callback that appends to the Bytes in c. It always reports success, so a failing write is
// not exercised here.
bool WriteBytes(void* c, const uint8_t* d, size_t n)
{
  Bytes* v = (Bytes*)c;
  v->insert(v->end(), d, d + n);
  return true;
}

// One sequence with a fixed seed, shared by all tests in the process. Which data a test gets
// depends on the draws made before it, so a test run alone sees other bytes than in a full run.
uint32_t rngState = 12345;
uint32_t Random()
{
  rngState = rngState * 1103515245u + 12345u;
  // The low bits of such a generator repeat after a few steps (the lowest just alternates), so the
  // low eight are dropped and 24 bits remain.
  return rngState >> 8;
}

Bytes RandomBytes(size_t n)
{
  Bytes b(n);
  for (auto& x : b) x = (uint8_t)Random();
  return b;
}

// Text-like data: words from a small vocabulary, so that it compresses.
Bytes TextBytes(size_t n)
{
  static const char* words[] = {"archive ", "header ", "window ", "the ", "of ", "block\n",
                                "Huffman ", "code ", "length ", "position ", "0123 ", "static "};
  Bytes b;
  while (b.size() < n) {
    const char* w = words[Random() % 12];
    b.insert(b.end(), w, w + strlen(w));
  }
  // The last word may run past n, so it is cut here to give exactly n bytes.
  b.resize(n);
  return b;
}

// Runs LzhEncode over in. Packed bytes are appended to out, so out must be empty on entry or the
// size check below fails. The totals are compared only on success; a run that was stopped may
// leave partial output.
int Encode(int method, const Bytes& in, Bytes* out, uint64_t limit, uint16_t* crc)
{
  Reader r{&in, 0, 0};
  uint64_t original = 0, packed = 0;
  int res = LzhEncode(method, ReadBytes, &r, WriteBytes, out, limit, &original, &packed, crc);
  if (res == LZH_CODEC_OK) {
    EXPECT_EQ(original, in.size());
    EXPECT_EQ(packed, out->size());
  }
  return res;
}

// Tells the decoder the true packed size, so asked can be held against packed.size(). Like Encode
// it appends to out, and a caller that reuses out clears it first.
int Decode(int method, const Bytes& packed, uint64_t originalSize, Bytes* out, size_t* asked = nullptr)
{
  Reader r{&packed, 0, 0};
  int res = LzhDecode(method, packed.size(), originalSize, ReadBytes, &r, WriteBytes, out);
  if (asked) *asked = r.asked;
  return res;
}

struct RoundTripCase {
  const char* what;
  Bytes data;
};

TEST(LzhCodec, RoundTripsEdgeData)
{
  Bytes run(100000, 'a');
  Bytes mixed = TextBytes(3 << 20);  // several blocks and window slides
  Bytes tail = RandomBytes(200000);
  mixed.insert(mixed.end(), tail.begin(), tail.end());
  Bytes longRuns;
  // Run lengths go from 300 to 643 in steps of 7, each longer than 256, and neighbouring runs
  // differ in their letter.
  for (int i = 0; i < 50; i++) longRuns.insert(longRuns.end(), 300 + i * 7, (uint8_t)('A' + i % 26));
  const RoundTripCase cases[] = {
      {"empty", Bytes()},
      {"one byte", Bytes(1, 'x')},
      {"8 KiB + 1", TextBytes(8193)},
      {"run of 100000", run},
      {"runs longer than 256", longRuns},
      {"incompressible", RandomBytes(70000)},
      {"larger than one block", mixed},
  };
  const int methods[] = {LZH_METHOD_LH4, LZH_METHOD_LH5, LZH_METHOD_LH6, LZH_METHOD_LH7};
  for (const auto& c : cases) {
    for (int m : methods) {
      Bytes packed, back;
      uint16_t crc = 0;
      // The asserts end the whole test at the first failure, since decoding a stream that was not
      // made properly would tell nothing. The limit of 0 must not stop the encoder, even on the
      // incompressible case.
      ASSERT_EQ(LZH_CODEC_OK, Encode(m, c.data, &packed, 0, &crc)) << c.what << " " << LzhMethodTag(m);
      // The CRC covers the original bytes, not the packed ones, and must equal one computed in a
      // single call from a start value of 0.
      EXPECT_EQ(LzhCrc16(0, c.data.data(), c.data.size()), crc) << c.what;
      size_t asked = 0;
      ASSERT_EQ(LZH_CODEC_OK, Decode(m, packed, c.data.size(), &back, &asked)) << c.what << " " << LzhMethodTag(m);
      EXPECT_TRUE(back == c.data) << c.what << " " << LzhMethodTag(m);
      // The decoder may request up to 64 KiB beyond the packed data, as a buffered read does, but
      // not more.
      EXPECT_LE(asked, packed.size() + 65536) << c.what;
    }
  }
}

// The limit also sizes the encoder's buffers; an input longer than expected
// (a file that grew while it was read) still comes out whole.
TEST(LzhCodec, InputLongerThanItsLimit)
{
  Bytes part = TextBytes(100000), text;
  // 30 copies of 100000 bytes make 3000000, six times the limit of 500000 passed below.
  for (int i = 0; i < 30; i++) text.insert(text.end(), part.begin(), part.end());
  for (int m : {LZH_METHOD_LH5, LZH_METHOD_LH6}) {
    Bytes packed, back;
    uint16_t crc;
    ASSERT_EQ(LZH_CODEC_OK, Encode(m, text, &packed, 500000, &crc)) << LzhMethodTag(m);
    ASSERT_EQ(LZH_CODEC_OK, Decode(m, packed, text.size(), &back)) << LzhMethodTag(m);
    EXPECT_TRUE(back == text) << LzhMethodTag(m);
  }
}

TEST(LzhCodec, StopsWhenCompressionDoesNotShrink)
{
  Bytes noise = RandomBytes(50000), packed;
  uint16_t crc;
  // Random bytes do not shrink, so with the limit at the input's own size the encoder has to give
  // up.
  EXPECT_EQ(LZH_CODEC_TOO_LARGE, Encode(LZH_METHOD_LH5, noise, &packed, noise.size(), &crc));
  Bytes text = TextBytes(50000);
  // The stopped run may have left bytes here, which would upset the size check in Encode.
  packed.clear();
  EXPECT_EQ(LZH_CODEC_OK, Encode(LZH_METHOD_LH5, text, &packed, text.size(), &crc));
  EXPECT_LT(packed.size(), text.size() / 3);
}

// Damaged streams: cut, flipped and random. The decoder must end with an error
// or wrong data, never read past the data and never write more than asked.
TEST(LzhCodec, DamagedStreamsFailCleanly)
{
  Bytes text = TextBytes(200000), packed;
  uint16_t crc;
  ASSERT_EQ(LZH_CODEC_OK, Encode(LZH_METHOD_LH6, text, &packed, 0, &crc));
  Bytes cut(packed.begin(), packed.begin() + packed.size() / 2), out;
  // The decoder is told the cut size but still the full original size. Either error is accepted.
  int r = Decode(LZH_METHOD_LH6, cut, text.size(), &out);
  EXPECT_TRUE(r == LZH_CODEC_TRUNCATED || r == LZH_CODEC_BAD_DATA) << r;
  EXPECT_LE(out.size(), text.size());

  for (int i = 0; i < 300; i++) {
    Bytes bad = packed;
    // One to four flips, all in the first 64 bytes, so the damage hits the start of the stream.
    // Two flips can cancel each other, which is one reason why a result of OK is allowed.
    for (int k = 0; k < 1 + i % 4; k++) bad[Random() % 64] ^= (uint8_t)(1 << (Random() % 8));
    out.clear();
    r = Decode(LZH_METHOD_LH6, bad, text.size(), &out);
    EXPECT_LE(out.size(), text.size()) << "flip round " << i;
    // Success has to mean full length. The content is not compared, as a flipped bit may decode to
    // other bytes.
    if (r == LZH_CODEC_OK) {
      EXPECT_EQ(out.size(), text.size());
    }
  }
  for (int i = 0; i < 300; i++) {
    // The length is 1 to 3000, so the input is never empty.
    Bytes noise = RandomBytes(1 + Random() % 3000);
    out.clear();
    size_t asked = 0;
    r = Decode(i % 2 ? LZH_METHOD_LH5 : LZH_METHOD_LH7, noise, 100000, &out, &asked);
    EXPECT_LE(out.size(), 100000u) << "noise round " << i;
    // Stricter than in the round trips: the requests together may not exceed the packed size.
    EXPECT_LE(asked, noise.size()) << "noise round " << i;
  }
  // A table that names a code-length count beyond the table size.
  Bytes hostile = {0x00, 0x10, 0xF8, 0x00, 0x00, 0x00};
  out.clear();
  EXPECT_EQ(LZH_CODEC_BAD_DATA, Decode(LZH_METHOD_LH5, hostile, 100, &out));
}

TEST(LzhHuffman, LengthsStayWithinSixteenBitsAndComplete)
{
  // Fibonacci frequencies make an unlimited Huffman code 30 levels deep.
  uint32_t freq[LZH_NC] = {0};
  uint32_t a = 1, b = 1;
  for (int i = 0; i < 30; i++) { freq[i] = a; uint32_t t = a + b; a = b; b = t; }
  // A 31st used symbol, set apart from the first 30 by unused ones.
  freq[100] = 7;
  uint8_t len[LZH_NC];
  int used = LzhBuildLengths(freq, LZH_NC, 16, len);
  EXPECT_EQ(31, used);
  uint32_t kraft = 0;
  for (int i = 0; i < LZH_NC; i++) {
    EXPECT_LE(len[i], 16) << "symbol " << i;
    EXPECT_EQ(freq[i] != 0, len[i] != 0) << "symbol " << i;
    // A code of length L takes 2^(16-L) of the 65536 possible 16-bit patterns: length 1 takes
    // 32768, length 16 takes one. A sum of exactly 65536 means that the codes neither overlap nor
    // leave a pattern unused.
    if (len[i]) kraft += 1u << (16 - len[i]);
  }
  EXPECT_EQ(1u << 16, kraft);
}

// ---- Headers.

LzhEntry MakeEntry(const char* name, bool folder)
{
  LzhEntry e;
  // Fields not set below stay zero, including whatever follows the five tag bytes, which are
  // copied without a terminator.
  memset(&e, 0, sizeof e);
  memcpy(e.tag, folder ? "-lhd-" : "-lh5-", 5);
  e.nameSize = strlen(name);
  // The copy includes the terminator and has no bounds check, so name must fit into e.name.
  memcpy(e.name, name, e.nameSize + 1);
  e.isFolder = folder;
  // Windows attribute bits: 0x10 is a directory, 0x21 is read-only plus archive.
  e.attributes = folder ? 0x10 : 0x21;
  e.hasWindowsTimes = true;
  e.writeTime = 133000000000000000ULL;
  // The three times differ by one unit, so a reader or writer that mixes them up fails the
  // writeTime comparison.
  e.creationTime = e.writeTime - 1;
  e.accessTime = e.writeTime + 1;
  e.originalSize = folder ? 0 : 1000;
  e.packedSize = folder ? 0 : 400;
  e.crc = 0x1234;
  return e;
}

TEST(LzhHeader, WrittenHeadersReadBack)
{
  // CP932: 表 is 95 5C and ソ is 83 5C, both with a 0x5C trail byte.
  static const struct { const char* name; bool folder; const char* expect; } cases[] = {
      {"f.txt", false, "f.txt"},
      {"dir\\sub\\x.txt", false, "dir\\sub\\x.txt"},
      {"\x95\x5C\x8E\xA6.txt", false, "\x95\x5C\x8E\xA6.txt"},
      {"\x83\x5C\x83\x74\x83\x67\\\x94\x5C\x97\xCD.txt", false, "\x83\x5C\x83\x74\x83\x67\\\x94\x5C\x97\xCD.txt"},
      {"dir\\sub", true, "dir\\sub"},
      {"\x83\x5C", true, "\x83\x5C"},
  };
  for (const auto& c : cases) {
    LzhEntry e = MakeEntry(c.name, c.folder);
    uint8_t h[LZH_MAX_HEADER];
    size_t n = LzhWriteHeader(&e, h);
    ASSERT_GT(n, 0u) << c.name;
    // A zero first byte marks the end of an LZH archive. A level-2 header starts with its size,
    // low byte first, so a size such as 256 would look like that end.
    EXPECT_NE(0, h[0]) << c.name;
    LzhEntry back;
    size_t used = 0;
    ASSERT_EQ(LZH_HEADER_OK, LzhReadHeader(h, n, &back, &used)) << c.name;
    EXPECT_EQ(n, used);
    EXPECT_STREQ(c.expect, back.name);
    EXPECT_EQ(2, back.level);
    EXPECT_EQ(e.isFolder, back.isFolder);
    EXPECT_EQ(e.attributes, back.attributes);
    EXPECT_EQ(e.writeTime, back.writeTime);
    EXPECT_EQ(e.packedSize, back.packedSize);
    EXPECT_EQ(e.originalSize, back.originalSize);
    EXPECT_EQ('w', back.osId);
    // patching keeps the header sound
    LzhPatchHeader(h, n, (const uint8_t*)"-lh6-", 300, 1000, 0x4321);
    // The patched bytes are read again at the same length n, so any check value inside the header
    // has to match the new fields.
    ASSERT_EQ(LZH_HEADER_OK, LzhReadHeader(h, n, &back, &used)) << c.name;
    EXPECT_EQ(LZH_METHOD_LH6, back.method);
    EXPECT_EQ(300u, back.packedSize);
    EXPECT_EQ(0x4321, back.crc);
  }
}

// Builds a level-2 header from parts: extended headers given as (type, body).
Bytes Level2(const std::vector<std::pair<uint8_t, std::string>>& ext, uint32_t packed = 0)
{
  // 24 fixed bytes and the two-byte size of the first extended header, at offset 24.
  Bytes h(26, 0);
  memcpy(&h[2], "-lh0-", 5);
  // Only the low byte is stored, so packed must stay below 256. The original size remains 0.
  h[7] = (uint8_t)packed;
  h[20] = 2;
  h[23] = 'w';
  size_t sizeAt = 24;
  for (const auto& x : ext) {
    // Each size sits in the two bytes before its header and counts the type, the body and the size
    // field that follows. For (1, "a.txt") 8 goes to offset 24, the type and name fill 26 to 31,
    // the next size field is at 32, and the whole header has 34 bytes.
    size_t size = x.second.size() + 3;
    h[sizeAt] = (uint8_t)size;
    h[sizeAt + 1] = (uint8_t)(size >> 8);
    h.push_back(x.first);
    h.insert(h.end(), x.second.begin(), x.second.end());
    sizeAt = h.size();
    // Room for the next header's size; if none follows, the zero ends the chain.
    h.push_back(0);
    h.push_back(0);
  }
  // The total can be set only now, when all parts are in place.
  h[0] = (uint8_t)h.size();
  h[1] = (uint8_t)(h.size() >> 8);
  return h;
}

// UTF-16LE bytes of a text of BMP characters and 0xFFFF separators.
std::string Utf16Le(const std::u16string& w)
{
  std::string b;
  for (char16_t c : w) {
    b.push_back(char(c & 0xFF));
    b.push_back(char(c >> 8));
  }
  return b;
}

TEST(LzhHeader, WideNamesBesideTheCodePageForm)
{
  // Written: 0x44 with the file name, 0x45 with the folder name and 0xFFFF
  // separators; read back into the same parts. A surrogate pair stays whole.
  static const struct { const char* name; bool folder; const char16_t* wideFolder; const char16_t* wideFile; } cases[] = {
      {"Caf_.txt", false, u"", u"Caf\u00E9.txt"},
      {"_n_\\sub\\__.txt", false, u"\u00DCn\u00EF\\sub\\", u"\uD55C\uAE00.txt"},
      {"_n_\\_.png", false, u"\u00DCn\u00EF\\", u"\U0001F600.png"},
      {"_n_\\sub", true, u"\u00DCn\u00EF\\sub", u""},
  };
  for (const auto& c : cases) {
    LzhEntry e = MakeEntry(c.name, c.folder);
    std::u16string folder(c.wideFolder), file(c.wideFile);
    ASSERT_TRUE(LzhSetWideName(&e, (const uint16_t*)folder.data(), folder.size(), (const uint16_t*)file.data(),
                               file.size()));
    uint8_t h[LZH_MAX_HEADER];
    size_t n = LzhWriteHeader(&e, h);
    ASSERT_GT(n, 0u) << c.name;
    std::string raw((const char*)h, n);
    if (!folder.empty()) {
      std::u16string stored = folder;
      std::replace(stored.begin(), stored.end(), u'\\', char16_t(0xFFFF));
      if (stored.back() != 0xFFFF) stored.push_back(0xFFFF);
      EXPECT_NE(std::string::npos, raw.find(char(LZH_EXT_WIDE_FOLDER) + Utf16Le(stored))) << c.name;
    }
    if (!file.empty()) {
      EXPECT_NE(std::string::npos, raw.find(char(LZH_EXT_WIDE_FILE) + Utf16Le(file))) << c.name;
    }
    LzhEntry back;
    size_t used = 0;
    ASSERT_EQ(LZH_HEADER_OK, LzhReadHeader(h, n, &back, &used)) << c.name;
    EXPECT_STREQ(c.name, back.name);
    EXPECT_EQ(!file.empty(), back.hasWideFile) << c.name;
    EXPECT_EQ(file, std::u16string((const char16_t*)back.wideFile, back.wideFileSize)) << c.name;
    std::u16string wantFolder = folder;
    if (!wantFolder.empty() && wantFolder.back() != u'\\') wantFolder += u'\\';
    EXPECT_EQ(wantFolder, std::u16string((const char16_t*)back.wideFolder, back.wideFolderSize)) << c.name;
    // the code-page folder part ends where its file part begins
    std::string cp(c.name);
    size_t cut = c.folder ? cp.size() : cp.rfind('\\') == std::string::npos ? 0 : cp.rfind('\\') + 1;
    EXPECT_EQ(cut, back.folderPartSize) << c.name;
  }
  // Another tool's headers: '/' and '\' are separators as 0xFFFF is, control
  // characters become '_', an odd last byte is left out.
  LzhEntry e;
  size_t used;
  Bytes h = Level2({{1, "__.txt"}, {LZH_EXT_WIDE_FILE, Utf16Le(u"a/b\\c\u0001d.txt") + "x"},
                    {LZH_EXT_WIDE_FOLDER, Utf16Le(u"..\uFFFFe")}});
  ASSERT_EQ(LZH_HEADER_OK, LzhReadHeader(h.data(), h.size(), &e, &used));
  EXPECT_EQ(u"a\\b\\c_d.txt", std::u16string((const char16_t*)e.wideFile, e.wideFileSize));
  EXPECT_EQ(u"..\\e\\", std::u16string((const char16_t*)e.wideFolder, e.wideFolderSize));
  // a name past LZH_MAX_NAME code units is too long, as a code-page one is
  Bytes longName = Level2({{1, "a.txt"}, {LZH_EXT_WIDE_FILE, Utf16Le(std::u16string(LZH_MAX_NAME + 1, u'x'))}});
  EXPECT_EQ(LZH_HEADER_NAME_TOO_LONG, LzhReadHeader(longName.data(), longName.size(), &e, &used));
}

TEST(LzhHeader, HostileHeadersAreRefused)
{
  LzhEntry e;
  size_t used;
  // sound baseline
  Bytes ok = Level2({{1, "a.txt"}, {2, std::string("dir\xFF", 4)}});
  ASSERT_EQ(LZH_HEADER_OK, LzhReadHeader(ok.data(), ok.size(), &e, &used));
  // The folder comes from the type 2 header, with 0xFF as its separator, and goes before the name
  // although it is stored after it.
  EXPECT_STREQ("dir\\a.txt", e.name);
  // ".." hidden in the folder header comes out as a plain component for the
  // safe-extraction check to refuse
  Bytes dots = Level2({{1, "a.txt"}, {2, std::string("x\xFF..\xFF..\xFF", 8)}});
  ASSERT_EQ(LZH_HEADER_OK, LzhReadHeader(dots.data(), dots.size(), &e, &used));
  EXPECT_STREQ("x\\..\\..\\a.txt", e.name);

  struct Case { const char* what; Bytes h; int expect; };
  Bytes tooShortExt = Level2({{1, "a.txt"}});
  tooShortExt[24] = 2;  // an extended header smaller than its own fields
  Bytes pastEnd = Level2({{1, "a.txt"}});
  pastEnd[24] = 200;    // runs past the header
  Bytes noName = Level2({});
  // The explicit length keeps the two zero bytes, which a plain literal would lose. They form a
  // stored header CRC of 0 that does not match.
  Bytes badCrc = Level2({{0, std::string("\x00\x00", 2)}, {1, "a.txt"}});
  Bytes longName = Level2({{1, std::string(1100, 'n')}});
  Bytes badLevel = ok;
  badLevel[20] = 7;
  // The size field still says 41 while only 38 bytes are there.
  Bytes cut(ok.begin(), ok.begin() + ok.size() - 3);
  Bytes badTag = ok;
  memcpy(&badTag[2], "-xx9-", 5);
  Bytes storedMismatch = Level2({{1, "a.txt"}}, 5);  // -lh0- with packed != original
  const Case cases[] = {
      {"extended header of size 2", tooShortExt, LZH_HEADER_BAD},
      {"extended header past its header", pastEnd, LZH_HEADER_BAD},
      {"no name", noName, LZH_HEADER_BAD},
      {"wrong header CRC", badCrc, LZH_HEADER_BAD_CRC},
      {"name of 1100 bytes", longName, LZH_HEADER_NAME_TOO_LONG},
      {"unknown level", badLevel, LZH_HEADER_BAD},
      {"truncated", cut, LZH_HEADER_TRUNCATED},
      {"unknown method", badTag, LZH_HEADER_BAD},
      {"stored sizes differ", storedMismatch, LZH_HEADER_BAD},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expect, LzhReadHeader(c.h.data(), c.h.size(), &e, &used)) << c.what;

  // Any cut of a sound header is reported, never read past.
  for (size_t n = 0; n < ok.size(); n++) {
    // Starts with an empty buffer. Each cut is a vector of its own, so a memory checker can notice
    // a read past its end.
    Bytes part(ok.begin(), ok.begin() + n);
    int r = LzhReadHeader(part.data(), part.size(), &e, &used);
    EXPECT_NE(LZH_HEADER_OK, r) << "cut at " << n;
  }
}

TEST(LzhHeader, ReadsLevelsZeroAndOne)
{
  // level 0: name with '\' separators and a trail byte 0x5C (表 = 95 5C)
  std::string name = "d\\\x95\x5C.txt";
  Bytes h0(22, 0);
  memcpy(&h0[2], "-lh5-", 5);
  h0[7] = 10;   // packed
  h0[11] = 20;  // original
  h0[19] = 0x20;
  h0[20] = 0;
  h0[21] = (uint8_t)name.size();
  h0.insert(h0.end(), name.begin(), name.end());
  h0.push_back(0x34);
  h0.push_back(0x12);  // CRC
  // The size byte leaves out itself and the checksum: 22 fixed bytes, 8 of name and 2 of CRC make
  // 32, stored as 30.
  h0[0] = (uint8_t)(h0.size() - 2);
  unsigned sum = 0;
  // The checksum is the low byte of the sum of everything after the first two bytes, so it has to
  // come after all other fields.
  for (size_t i = 2; i < h0.size(); i++) sum += h0[i];
  h0[1] = (uint8_t)sum;
  LzhEntry e;
  size_t used;
  ASSERT_EQ(LZH_HEADER_OK, LzhReadHeader(h0.data(), h0.size(), &e, &used));
  EXPECT_EQ(h0.size(), used);
  EXPECT_STREQ("d\\\x95\x5C.txt", e.name);
  EXPECT_EQ(10u, e.packedSize);
  EXPECT_EQ(0x1234, e.crc);
  // A wrong level-0 checksum gives the same result as a wrong header CRC.
  h0[1] ^= 1;
  EXPECT_EQ(LZH_HEADER_BAD_CRC, LzhReadHeader(h0.data(), h0.size(), &e, &used));

  // level 1: empty base name, the name in extended headers, whose sizes count
  // in the stored size
  Bytes h1(22, 0);
  memcpy(&h1[2], "-lh5-", 5);
  h1[20] = 1;
  h1[21] = 0;
  h1.push_back(0);
  h1.push_back(0);    // CRC
  h1.push_back('M');  // OS
  std::string f = "b.txt", d = std::string("sub\xFF", 4);
  h1.push_back((uint8_t)(f.size() + 3));
  h1.push_back(0);
  // The base header ends with the first extended size, so this is 27 - 2 = 25; the extended
  // headers pushed later are not counted.
  h1[0] = (uint8_t)(h1.size() - 2);
  sum = 0;
  for (size_t i = 2; i < h1.size(); i++) sum += h1[i];
  h1[1] = (uint8_t)sum;
  h1.push_back(1);
  h1.insert(h1.end(), f.begin(), f.end());
  h1.push_back((uint8_t)(d.size() + 3));
  h1.push_back(0);
  h1.push_back(2);
  h1.insert(h1.end(), d.begin(), d.end());
  h1.push_back(0);
  h1.push_back(0);
  uint32_t extSize = (uint32_t)(f.size() + 3 + d.size() + 3);
  // The extended headers take 8 + 7 = 15 bytes, so 65 is stored and the reader must subtract 15 to
  // report 50.
  h1[7] = (uint8_t)(extSize + 50);  // 50 bytes of data after the extended headers
  sum = 0;
  // The stored size has changed, so the checksum is made again, this time only over the base
  // header, bytes 2 to 26.
  for (size_t i = 2; i < (size_t)h1[0] + 2; i++) sum += h1[i];
  h1[1] = (uint8_t)sum;
  ASSERT_EQ(LZH_HEADER_OK, LzhReadHeader(h1.data(), h1.size(), &e, &used));
  // used covers the extended headers too: 27 + 15 = 42 bytes.
  EXPECT_EQ(h1.size(), used);
  EXPECT_STREQ("sub\\b.txt", e.name);
  EXPECT_EQ(50u, e.packedSize);
  EXPECT_EQ(1, e.level);
}

}  // namespace
