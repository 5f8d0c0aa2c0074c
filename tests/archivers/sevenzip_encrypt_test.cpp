// The encrypting writers over memory streams (runs under Wine): each ZIP
// cipher and the 7z writer, with and without its header encrypted, give back
// what was written to the reader with the password, and refuse a wrong one;
// files read ahead, files streamed, and files that fall back to Stored all
// round-trip. Without a random source nothing is encrypted (no fixed salt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/password.h"
#include "common/results.h"
#include "common/stream.h"
#include "sevenz/sevenzread.h"
#include "sevenzip/sevenzwrite.h"
#include "sevenzip/zipformat.h"

namespace {

// Reports go nowhere, and Update answers true every time, so no job in these tests is stopped
// through its progress.
class NoProgress : public arc::Progress {
 public:
  void SetItem(const std::string&) override {}
  bool Update(uint64_t, uint64_t) override { return true; }
};

// A random source the test controls: a counter, different on every call.
bool CountingRandom(void* buf, size_t size) {
  // The counter is static and runs on across calls and tests, so two requests get different
  // stretches of one sequence. The top byte of the product is taken because its low byte would
  // repeat every 256 steps; the first two bytes handed out are 0x9E and 0x3C.
  static uint32_t n = 1;
  uint8_t* p = (uint8_t*)buf;
  for (size_t i = 0; i < size; i++) p[i] = uint8_t((n++ * 2654435761u) >> 24);
  return true;
}

// Keeps each item's bytes and result in memory under the item's index. A result of -1 means End
// was never called for that item.
class Collect : public sz::ItemSink {
 public:
  explicit Collect(size_t n) : data(n), results(n, -1) {}
  arc::OutStream* Begin(size_t i) override {
    // The sink owns the stream; the returned pointer is good only until End or the next Begin.
    out_.reset(new arc::MemOutStream);
    at_ = i;
    return out_.get();
  }
  void End(size_t i, int r, const std::string&) override {
    results[i] = r;
    // The result is recorded even when no stream was begun for this item; its data then stays
    // empty.
    if (out_ && at_ == i) data[i] = out_->data;
    out_.reset();
  }
  std::vector<std::vector<uint8_t>> data;
  std::vector<int> results;

 private:
  std::unique_ptr<arc::MemOutStream> out_;
  size_t at_ = 0;
};

struct File {
  std::string name;
  std::vector<uint8_t> data;
};

// The tests call this again to compare with what was read back, so it must give the same bytes on
// every call.
std::vector<File> Files() {
  std::vector<File> f(3);
  f[0].name = "small.txt";
  f[0].data.assign(5, 'a');
  f[1].name = "text.txt";
  // Lines of 7 to 10 bytes, 48890 bytes in all, repetitive enough for Deflate to shrink.
  for (int i = 0; i < 5000; i++) {
    std::string line = "line " + std::to_string(i) + "\n";
    f[1].data.insert(f[1].data.end(), line.begin(), line.end());
  }
  f[2].name = "noise.bin";  // Deflate does not shrink it: Stored after a second pass
  uint32_t x = 12345;
  // The generator starts from a fixed seed, so the noise is the same each time; its first byte is
  // 0xD3.
  for (int i = 0; i < 70000; i++) f[2].data.push_back(uint8_t((x = x * 1103515245u + 12345u) >> 24));
  return f;
}

// Hands over both forms of one password, since the ZIP writer here takes a narrow key and the 7z
// writer a UTF-16 one. The second length counts UTF-16 units, not bytes.
void Give(arc::PasswordState* s, const std::string& ansi, const std::u16string& utf16) {
  s->Give(ansi.data(), ansi.size(), utf16.data(), utf16.size());
}

// Writes the files to a ZIP: the first packed ahead, the others streamed.
int WriteZip(sz::ZipWriter::Cipher cipher, int strength, const std::string& key, std::vector<uint8_t>* zip) {
  arc::MemOutStream out;
  sz::ZipWriter w(out);
  w.SetEncryption(cipher, strength, key);
  NoProgress quiet;
  arc::Job job;
  job.progress = &quiet;
  std::vector<File> files = Files();
  for (size_t i = 0; i < files.size(); i++) {
    sz::NewItem item;
    item.name = files[i].name;
    item.size = files[i].data.size();
    item.mtime = 132000000000000000ull;
    std::string error;
    int r;
    if (i == 0) {
      sz::ZipPacker packer(6);
      std::vector<uint8_t> made;
      uint32_t crc;
      int method = packer.Pack(files[i].data.data(), files[i].data.size(), &made, &crc);
      // p only points into made, so made has to live until Add returns. The size given last is the
      // unpacked one.
      sz::ZipWriter::Packed p{made.data(), made.size(), method, crc, files[i].data.size()};
      r = w.Add(item, nullptr, 6, job, &error, &p);
    } else {
      arc::MemInStream in(files[i].data.data(), files[i].data.size());
      r = w.Add(item, &in, 6, job, &error);
    }
    if (r != arc::kOk) return r;
  }
  // The caller's vector is filled only after Finish succeeds; on an earlier failure it is left as
  // it was.
  if (!w.Finish()) return arc::kErrWrite;
  *zip = out.data;
  return arc::kOk;
}

TEST(ZipEncryption, EachCipherRoundTrips) {
  arc::SetRandomSource(CountingRandom);
  struct Row {
    const char* name;
    sz::ZipWriter::Cipher cipher;
    int strength;
    const char* method;
  } rows[] = {{"ZipCrypto", sz::ZipWriter::kZipCrypto, 3, "ZipCrypto"},
              {"AES-128", sz::ZipWriter::kAes, 1, "AES-128"},
              {"AES-192", sz::ZipWriter::kAes, 2, "AES-192"},
              {"AES-256", sz::ZipWriter::kAes, 3, "AES-256"}};
  for (const Row& row : rows) {
    std::vector<uint8_t> zip;
    ASSERT_EQ(WriteZip(row.cipher, row.strength, "pass", &zip), arc::kOk) << row.name;
    // The wrong password differs only in the case of its last letter. Each pass opens a new
    // reader, so nothing unlocked by the right password carries over.
    for (bool right : {true, false}) {
      arc::MemInStream in(zip.data(), zip.size());
      sz::ZipReader reader;
      std::string error;
      // Opening needs no password, as the ZIP directory stays readable; the password must be set
      // before Unlock.
      ASSERT_EQ(reader.Open(in, &error), arc::kOk) << row.name << ": " << error;
      arc::PasswordState pw;
      Give(&pw, right ? "pass" : "pasS", right ? u"pass" : u"pasS");
      reader.password = &pw;
      std::vector<bool> all(reader.items.size(), true);
      int r = reader.Unlock(all, &error);
      if (!right) {
        EXPECT_EQ(r, arc::kErrPassword) << row.name << ": a wrong password passed";
        continue;
      }
      ASSERT_EQ(r, arc::kOk) << row.name << ": " << error;
      NoProgress quiet;
      arc::Job job;
      job.progress = &quiet;
      Collect sink(reader.items.size());
      ASSERT_EQ(reader.Extract(all, sink, job), arc::kOk) << row.name;
      std::vector<File> files = Files();
      for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(sink.results[i], arc::kOk) << row.name << " " << files[i].name;
        EXPECT_TRUE(sink.data[i] == files[i].data) << row.name << " " << files[i].name;
        // Position 0 means the method text begins with the cipher's name; more may follow it.
        EXPECT_EQ(reader.items[i].method.find(row.method), 0u) << row.name << ": " << reader.items[i].method;
      }
    }
  }
}

TEST(ZipEncryption, NoRandomSourceEncryptsNothing) {
  arc::SetRandomSource(nullptr);
  std::vector<uint8_t> zip;
  EXPECT_EQ(WriteZip(sz::ZipWriter::kAes, 3, "pass", &zip), arc::kErrUnsupported);
  EXPECT_EQ(WriteZip(sz::ZipWriter::kZipCrypto, 3, "pass", &zip), arc::kErrUnsupported);
  // The source is shared by the whole process, so it is put back for whatever test runs next.
  arc::SetRandomSource(CountingRandom);
}

int Write7z(bool header, std::vector<uint8_t>* archive) {
  arc::MemOutStream out;
  sz::SevenZWriter w(out);
  w.SetEncryption(u"pass", header);
  std::string error;
  // From here r carries the first failure: every later step is skipped once it is not kOk. Unlike
  // WriteZip, the output is copied out even then.
  int r = w.Begin(5, 100000, &error);
  for (const File& f : Files()) {
    sz::NewItem item;
    item.name = f.name;
    item.size = f.data.size();
    if (r == arc::kOk) r = w.BeginFile(item);
    if (r == arc::kOk) r = w.Write(f.data.data(), f.data.size());
    if (r == arc::kOk) r = w.EndFile();
  }
  if (r == arc::kOk) r = w.Finish(&error);
  *archive = out.data;
  return r;
}

TEST(SevenZEncryption, FolderAndHeader) {
  arc::SetRandomSource(CountingRandom);
  for (bool header : {false, true}) {
    std::vector<uint8_t> archive;
    ASSERT_EQ(Write7z(header, &archive), arc::kOk) << header;
    // Without a password: the names only when the header is plain.
    {
      arc::MemInStream in(archive.data(), archive.size());
      sz::SevenZReader reader;
      std::string error;
      int r = reader.Open(in, 0, &error);
      // With the header encrypted, Open itself must fail, because the names cannot be read without
      // the password.
      EXPECT_EQ(r, header ? arc::kErrPassword : arc::kOk) << header << ": " << error;
      if (!header) {
        EXPECT_EQ(reader.items.size(), 3u);
        EXPECT_TRUE(reader.AnyEncrypted());
      }
    }
    for (bool right : {true, false}) {
      arc::MemInStream in(archive.data(), archive.size());
      sz::SevenZReader reader;
      arc::PasswordState pw;
      Give(&pw, right ? "pass" : "pasS", right ? u"pass" : u"pasS");
      // Set before Open, unlike in the ZIP test, because an encrypted header is already needed
      // there.
      reader.password = &pw;
      std::string error;
      int r = reader.Open(in, 0, &error);
      // A wrong password may be refused by Open or by Unlock, depending on the header; r holds the
      // refusal either way.
      if (r == arc::kOk) r = reader.Unlock(std::vector<bool>(reader.items.size(), true), &error);
      if (!right) {
        EXPECT_EQ(r, arc::kErrPassword) << header << ": a wrong password passed";
        continue;
      }
      ASSERT_EQ(r, arc::kOk) << header << ": " << error;
      EXPECT_EQ(reader.headerEncrypted, header);
      NoProgress quiet;
      arc::Job job;
      job.progress = &quiet;
      Collect sink(reader.items.size());
      ASSERT_EQ(reader.Extract(std::vector<bool>(reader.items.size(), true), sink, job), arc::kOk);
      std::vector<File> files = Files();
      // Stops the test on a count mismatch, before the loop indexes the sink by file.
      ASSERT_EQ(reader.items.size(), files.size());
      for (size_t i = 0; i < files.size(); i++) EXPECT_TRUE(sink.data[i] == files[i].data) << files[i].name;
    }
  }
}

}  // namespace
