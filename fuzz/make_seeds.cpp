// Writes the seed corpora of the fuzz programs into one folder per program:
// small well-formed inputs made with the project's own writers (LZH headers
// and the -lh5- family encoder, the ZIP and 7z writers), a program stub with
// an archive after it, and texts and blocks for the other readers. Archives
// named after the folder (lhasa's test archives, found at run time) add seeds
// for the header reader, the archive search and the older methods' decoders.
//   make_seeds OUTPUT-FOLDER [ARCHIVE...]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/stream.h"
#include "lzh.h"
#include "lzhold.h"
#include "sevenzip/sevenzwrite.h"
#include "sevenzip/zipformat.h"
#include "support/fuzzsupport.h"

static std::string g_root;

static void Save(const char* target, const char* name, const std::vector<uint8_t>& data) {
  std::string dir = g_root + "/" + target;
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f)) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
}

static void SaveText(const char* target, const char* name, const std::string& text) {
  Save(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Sample contents: text that compresses, and bytes that do not.
static std::vector<uint8_t> Sample(size_t size, int kind) {
  std::vector<uint8_t> v(size);
  uint32_t x = 12345;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    v[i] = kind ? uint8_t(x >> 16) : uint8_t("quorbel archive text \r\n"[(i * 7 + i / 13) % 23]);
  }
  return v;
}

struct Input {
  const std::vector<uint8_t>* data;
  size_t at;
};
static size_t ReadIn(void* c, uint8_t* buf, size_t size) {
  Input* in = (Input*)c;
  size_t n = std::min(size, in->data->size() - in->at);
  memcpy(buf, in->data->data() + in->at, n);
  in->at += n;
  return n;
}
static bool WriteOut(void* c, const uint8_t* data, size_t size) {
  std::vector<uint8_t>* out = (std::vector<uint8_t>*)c;
  out->insert(out->end(), data, data + size);
  return true;
}

// One LZH entry (header and data) appended to archive; returns the packed data.
static std::vector<uint8_t> AddLzh(std::vector<uint8_t>* archive, const char* name, int method,
                                   const std::vector<uint8_t>& content, bool folder,
                                   const std::u16string& wideFolder = std::u16string(),
                                   const std::u16string& wideFile = std::u16string()) {
  LzhEntry e;
  memset(&e, 0, sizeof e);
  memcpy(e.tag, folder ? "-lhd-" : LzhMethodTag(method), 5);
  e.method = folder ? LZH_METHOD_LHD : method;
  e.level = 2;
  e.attributes = folder ? 0x10 : 0x20;
  e.isFolder = folder;
  e.hasWindowsTimes = true;
  e.writeTime = e.creationTime = e.accessTime = 132000000000000000ULL;
  e.nameSize = strlen(name);
  memcpy(e.name, name, e.nameSize + 1);
  // the UTF-16 name headers (0x44, 0x45) of a name CP932 cannot hold
  LzhSetWideName(&e, (const uint16_t*)wideFolder.data(), wideFolder.size(), (const uint16_t*)wideFile.data(),
                 wideFile.size());
  std::vector<uint8_t> header(LZH_MAX_HEADER);
  size_t hs = LzhWriteHeader(&e, header.data());
  std::vector<uint8_t> packed;
  uint64_t original = 0, packedSize = 0;
  uint16_t crc = 0;
  const char* tag = folder ? "-lhd-" : LzhMethodTag(method);
  if (!folder) {
    Input in = {&content, 0};
    int r = LzhEncode(method, ReadIn, &in, WriteOut, &packed, 0, &original, &packedSize, &crc);
    if (r != LZH_CODEC_OK) exit(1);
  }
  LzhPatchHeader(header.data(), hs, (const uint8_t*)tag, packed.size(), content.size(), crc);
  archive->insert(archive->end(), header.begin(), header.begin() + hs);
  archive->insert(archive->end(), packed.begin(), packed.end());
  return packed;
}

// A program image of one section, as the self-extracting stub is: MZ header,
// PE header, a section table, and the raw data of the section.
static std::vector<uint8_t> ProgramImage() {
  std::vector<uint8_t> v(0x400, 0);
  v[0] = 'M', v[1] = 'Z';
  v[0x3C] = 0x80;
  memcpy(&v[0x80], "PE\0\0", 4);
  v[0x84] = 0x4C, v[0x85] = 0x01;  // i386
  v[0x86] = 1;                     // one section
  v[0x94] = 0xE0;                  // optional header size
  size_t table = 0x80 + 24 + 0xE0;
  memcpy(&v[table], ".text", 5);
  v[table + 16] = 0x00, v[table + 17] = 0x02;  // raw size 0x200
  v[table + 20] = 0x00, v[table + 21] = 0x02;  // raw data at 0x200
  return v;
}

// Seeds from an archive of another program: the archive itself (header walk,
// archive search, the library's commands) and, per entry of an older method,
// its packed data in the form fuzz_lzhold takes (method byte, size, data).
static void SeedsFromArchive(const char* path, int number) {
  FILE* f = fopen(path, "rb");
  if (!f) return;
  std::vector<uint8_t> bytes;
  int c;
  while ((c = fgetc(f)) != EOF && bytes.size() < (1u << 20)) bytes.push_back(uint8_t(c));
  fclose(f);
  std::string base = "lhasa-" + std::to_string(number);
  Save("lzhscan", base.c_str(), bytes);
  if (bytes.size() > 65536) return;
  Save("lzhheader", base.c_str(), bytes);
  Save("unlha", base.c_str(), bytes);
  static const char* const kTags[] = {"-lh1-", "-lhx-", "-lz5-", "-lzs-", "-pm0-", "-pm1-", "-pm2-"};
  size_t pos = 0;
  for (int k = 0; pos < bytes.size() && k < 100; k++) {
    LzhEntry e;
    size_t hs = 0;
    if (LzhReadHeader(bytes.data() + pos, bytes.size() - pos, &e, &hs) != LZH_HEADER_OK) break;
    if (e.packedSize > bytes.size() - pos - hs) break;
    for (uint8_t m = 0; m < 7; m++) {
      if (memcmp(kTags[m], e.tag, 5) != 0 || e.originalSize > 0x3FFFF) continue;
      std::vector<uint8_t> raw = {m, uint8_t(e.originalSize), uint8_t(e.originalSize >> 8),
                                  uint8_t(e.originalSize >> 16)};
      raw.insert(raw.end(), bytes.begin() + pos + hs, bytes.begin() + pos + hs + e.packedSize);
      Save("lzhold", (base + "-" + std::to_string(k)).c_str(), raw);
    }
    pos += hs + e.packedSize;
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: make_seeds OUTPUT-FOLDER [ARCHIVE...]\n");
    return 2;
  }
  g_root = argv[1];
  mkdir(g_root.c_str(), 0755);

  // Password checks: which, the password's length, the password, the data
  // (check byte and header; strength, salt, verifier, data, code; 7zAES
  // properties, output size, packed blocks).
  {
    std::vector<uint8_t> zc = {0, 4, 'P', 'A', 'S', 'S', 0x5A};
    std::vector<uint8_t> body = Sample(64, 1);
    zc.insert(zc.end(), body.begin(), body.end());
    Save("password", "zipcrypto", zc);
    std::vector<uint8_t> aes = {1, 4, 'P', 'A', 'S', 'S', 3};
    body = Sample(16 + 2 + 40 + 10, 1);
    aes.insert(aes.end(), body.begin(), body.end());
    Save("password", "winzip-aes", aes);
    std::vector<uint8_t> sevenz = {2, 4, 'P', 'A', 'S', 'S', 10, 0x48, 0x07, 1, 2, 3, 4, 5, 6, 7, 8, 4, 0};
    body = Sample(64, 1);
    sevenz.insert(sevenz.end(), body.begin(), body.end());
    Save("password", "7zaes", sevenz);
  }

  // Path texts: command-line style lists, quoted paths, shares, CP932 names
  // whose second byte is 0x5C, lines of a list text.
  const char* const texts[] = {
      "C:\\in\\a.txt D:\\b c\\d.lzh",
      "\"C:\\Program Files\\x\\\" \\\\server\\share\\f.zip",
      "C:\\\x95\x5C\\\x83\x5C\x83\x7B.txt\r\nC:\\x\\",
      "1\\\\srv\\s\\a  C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k.7z   \"",
      "C:\\in\\list.txt\nC:\\in\\two.txt\n\nC:\\in\\three\\",
      "file:C:\\a;C:\\b,C:\\c\tC:\\d"};
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; i++)
    SaveText("pathtext", ("text" + std::to_string(i)).c_str(), texts[i]);
  SaveText("pathtext", "long", "C:\\" + std::string(300, 'a') + "\\" + std::string(40, '\x95') + ".txt");

  // Drop blocks: the 20-byte header (offset of the names, point, non-client
  // flag, wide flag) and the names, ANSI and UTF-16.
  {
    std::vector<uint8_t> b(20, 0);
    b[0] = 20;
    const char names[] = "C:\\in\\a.txt\0C:\\\x95\x5C\\b\0\0";
    b.insert(b.end(), names, names + sizeof names - 1);
    Save("dropnames", "ansi", b);
    std::vector<uint8_t> w(20, 0);
    w[0] = 20, w[16] = 1;
    for (const char* p = "C:\\in\\a.txt\0C:\\b\0\0"; ; p++) {
      w.push_back(uint8_t(*p)), w.push_back(0);
      if (!p[0] && !p[1]) {
        w.push_back(0), w.push_back(0);
        break;
      }
    }
    Save("dropnames", "wide", w);
  }

  // Work files: the head (magic and the settings block) and the sections.
  {
    std::vector<uint8_t> w(600, 0);
    memcpy(w.data(), "R.T.ProgQuorbel", 16);
    const char body[] = "StartList\0C:\\in\\a.txt\0C:\\in\\\x95\x5C\\\0EndOfList\0C:\\out\\\0EndOfList\0*.txt\0";
    w.insert(w.end(), body, body + sizeof body - 1);
    Save("workfile", "work", w);
    std::vector<uint8_t> cut(w.begin(), w.begin() + 620);
    Save("workfile", "cut", cut);
  }

  // Command texts as Quorbel sends them.
  const char* const commands[] = {
      "u -a1 -d1 -r2 -x1 -jm3 -n \"C:\\out\\a.lzh\" \"C:\\in\\\" \"a.txt\" \"b\\\"",
      "x -a1 -jf0 -m0 -n -r2 -x1 \"C:\\in\\a.lzh\" \"C:\\out\\\" *",
      "a -hide -r0 -tzip -mx5 \"C:\\out\\a.zip\" \"C:\\in\\a.txt\"",
      "x -hide -o\"C:\\out dir\\\" -y \"C:\\in\\a.7z\" ..\\x C:x \\\\?\\C:\\y NUL.txt \"a:b\"",
      "t \"C:\\\x95\x5C\\a.lzh\"",
      "s -gw3 \"C:\\in\\a.lzh\" \"C:\\out\\\""};
  for (size_t i = 0; i < sizeof commands / sizeof commands[0]; i++)
    SaveText("cmdline", ("command" + std::to_string(i)).c_str(), commands[i]);

  // Zone.Identifier texts as browsers and mail programs write them.
  SaveText("zone", "internet", "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://example.com/\r\n"
                               "HostUrl=https://example.com/a.zip\r\n");
  SaveText("zone", "restricted", "\xEF\xBB\xBF[ZoneTransfer]\nZoneId=4\n");
  SaveText("zone", "other", "[Other]\r\nZoneId=3\r\n[zonetransfer]\r\n ZoneId = 2 \r\nLastWriterPackageFamilyName=x\r\n");

  // LZH archives: each method, a folder, a CP932 name; and raw packed data
  // for the decoder (method byte, three size bytes, data).
  std::vector<uint8_t> lzh;
  static const int methods[] = {LZH_METHOD_LH4, LZH_METHOD_LH5, LZH_METHOD_LH6, LZH_METHOD_LH7};
  for (int m = 0; m < 4; m++) {
    for (int kind = 0; kind < 2; kind++) {
      std::vector<uint8_t> content = Sample(kind ? 3000 : 20000, kind);
      std::vector<uint8_t> one;
      std::vector<uint8_t> packed = AddLzh(&one, "dir\\file.txt", methods[m], content, false);
      std::vector<uint8_t> raw = {uint8_t(m), uint8_t(content.size()), uint8_t(content.size() >> 8),
                                  uint8_t(content.size() >> 16)};
      raw.insert(raw.end(), packed.begin(), packed.end());
      std::string name = std::string(LzhMethodTag(methods[m])).substr(1, 3) + (kind ? "-random" : "-text");
      Save("lzhdecode", name.c_str(), raw);
      if (kind == 0) lzh.insert(lzh.end(), one.begin(), one.end());
    }
  }
  AddLzh(&lzh, "dir\\", LZH_METHOD_LH5, {}, true);
  AddLzh(&lzh, "\x95\x5C\\\x83\x5C.txt", LZH_METHOD_LH5, Sample(100, 0), false);
  AddLzh(&lzh, "_n_\\Caf_.txt", LZH_METHOD_LH5, Sample(50, 0), false, u"\u00DCn\u00EF\\", u"Caf\u00E9.txt");
  std::vector<uint8_t> lzhEnded = lzh;
  lzhEnded.push_back(0);
  Save("lzhheader", "archive", lzhEnded);
  Save("lzhheader", "no-end", lzh);

  std::vector<uint8_t> sfx = ProgramImage();
  sfx.insert(sfx.end(), lzhEnded.begin(), lzhEnded.end());
  Save("sfx", "lzh", sfx);
  Save("unlha", "archive", lzhEnded);
  Save("unlha", "program", sfx);
  Save("sfx", "plain-lzh", lzhEnded);

  // ZIP and 7z archives made by the library's writers.
  fuzz::QuietJob q;
  {
    arc::MemOutStream out;
    sz::ZipWriter w(out);
    std::string error;
    sz::NewItem dir;
    dir.name = "dir";
    dir.isDir = true;
    dir.attrib = 0x10;
    w.Add(dir, nullptr, 5, q.job, &error);
    for (int kind = 0; kind < 2; kind++) {
      std::vector<uint8_t> content = Sample(kind ? 500 : 5000, kind);
      arc::MemInStream src(content.data(), content.size());
      sz::NewItem it;
      it.name = kind ? "dir/random.bin" : "\xE3\x81\x82/text.txt";
      it.size = content.size();
      it.mtime = 132000000000000000ULL;
      it.attrib = 0x20;
      if (w.Add(it, &src, 5, q.job, &error) != arc::kOk) return 1;
    }
    if (!w.Finish()) return 1;
    Save("zip", "archive", out.data);
    Save("sevenzip", "zip", out.data);
  }
  {
    arc::MemOutStream out;
    sz::SevenZWriter w(out);
    std::string error;
    if (w.Begin(5, 6000, &error) != arc::kOk) return 1;
    sz::NewItem dir;
    dir.name = "dir";
    dir.isDir = true;
    dir.attrib = 0x10;
    w.AddEmpty(dir);
    for (int kind = 0; kind < 2; kind++) {
      std::vector<uint8_t> content = Sample(kind ? 500 : 5000, kind);
      sz::NewItem it;
      it.name = kind ? "dir/random.bin" : "\xE3\x81\x82/text.txt";
      it.size = content.size();
      it.mtime = 132000000000000000ULL;
      it.attrib = 0x20;
      if (w.BeginFile(it) != arc::kOk || w.Write(content.data(), content.size()) != arc::kOk || w.EndFile() != arc::kOk)
        return 1;
    }
    sz::NewItem empty;
    empty.name = "empty.txt";
    w.AddEmpty(empty);
    if (w.Finish(&error) != arc::kOk) return 1;
    Save("sevenz", "archive", out.data);
    std::vector<uint8_t> s = ProgramImage();
    s.insert(s.end(), out.data.begin(), out.data.end());
    Save("sfx", "sevenz", s);
    Save("sevenz", "after-stub", s);
    Save("sevenzip", "sevenz", out.data);
    Save("sevenzip", "program", s);
  }
  for (int i = 2; i < argc; i++) SeedsFromArchive(argv[i], i - 2);
  // the older methods' decoder starts from something even without the archives
  Save("lzhold", "empty-lh1", {0, 0, 0, 0});
  return 0;
}
