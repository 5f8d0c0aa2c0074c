// Inputs whose cost once grew much faster than their size, built natively
// with the fuzz programs' sanitizers (tests/test_hang_native.sh): the work
// each takes, counted at two sizes, grows linearly; a cancel ends the work
// soon. The inputs come from tests/archivers/hang_inputs.py. Tables of cases;
// a failure names its row, what was expected and what came.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lzh.h"

static int gFailures = 0;
static std::string gFolder;

static void Check(bool ok, const std::string& row, const std::string& what) {
  if (!ok) {
    printf("FAIL %s: %s\n", row.c_str(), what.c_str());
    gFailures++;
  }
}

static std::vector<uint8_t> Load(const std::string& name) {
  std::vector<uint8_t> data;
  FILE* f = fopen((gFolder + "/" + name).c_str(), "rb");
  if (!f) {
    Check(false, name, "the generated input is missing");
    return data;
  }
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// ---- The LZH scan: the file is read through a counting reader.

struct ScanReads {
  const std::vector<uint8_t>* data;
  uint64_t calls = 0, bytes = 0;
  unsigned polls = 0, cancelAt = 0;  // cancelAt 0: never cancelled
};

static bool CountedReadAt(void* context, uint64_t pos, uint8_t* buffer, size_t size) {
  ScanReads& r = *(ScanReads*)context;
  if (pos > r.data->size() || size > r.data->size() - pos) abort();
  memcpy(buffer, r.data->data() + pos, size);
  r.calls++;
  r.bytes += size;
  return true;
}

static bool CountedCancel(void* context) {
  ScanReads& r = *(ScanReads*)context;
  return r.cancelAt && ++r.polls >= r.cancelAt;
}

static void LzhScanCost() {
  struct Row {
    const char* name;
    unsigned entries;
  } rows[] = {{"lzh-chain-4000.bin", 4000}, {"lzh-chain-8000.bin", 8000}};
  uint64_t bytes[2] = {}, calls[2] = {};
  for (int i = 0; i < 2; i++) {
    std::vector<uint8_t> data = Load(rows[i].name);
    ScanReads r;
    r.data = &data;
    uint64_t offset = 0;
    bool found = LzhFindArchive(CountedReadAt, &r, data.size(), &offset, CountedCancel, &r);
    Check(found && offset == 2, rows[i].name, "the first header (offset 2) expected, got " +
          (found ? std::to_string(offset) : std::string("none")));
    // Every byte is read about once: far from the entries times the file.
    Check(r.bytes <= 3 * data.size(), rows[i].name, "at most 3 reads of each byte expected, read " +
          std::to_string(r.bytes) + " of " + std::to_string(data.size()));
    bytes[i] = r.bytes, calls[i] = r.calls;
  }
  // Twice the entries, twice the work (give or take a window's slack).
  Check(bytes[1] * 10 <= bytes[0] * 22, "lzh scan growth", "bytes read at 4000 and 8000 entries: " +
        std::to_string(bytes[0]) + ", " + std::to_string(bytes[1]));
  Check(calls[1] * 10 <= calls[0] * 22 + 30, "lzh scan growth", "reads at 4000 and 8000 entries: " +
        std::to_string(calls[0]) + ", " + std::to_string(calls[1]));
}

static void LzhScanCancel() {
  struct Row {
    const char* name;
    unsigned cancelAt;
  } rows[] = {{"cancel at the first poll", 1}, {"cancel at the third poll", 3}};
  std::vector<uint8_t> data = Load("lzh-chain-8000.bin");
  for (const Row& row : rows) {
    ScanReads r;
    r.data = &data;
    r.cancelAt = row.cancelAt;
    uint64_t offset = 0;
    bool found = LzhFindArchive(CountedReadAt, &r, data.size(), &offset, CountedCancel, &r);
    Check(!found && r.polls == row.cancelAt, row.name, "no archive and " + std::to_string(row.cancelAt) +
          " polls expected, got " + (found ? "an archive" : "none") + " after " + std::to_string(r.polls));
    // The scan polls every few thousand steps: what it read stays a
    // small part of the file.
    Check(r.bytes < data.size() / 2, row.name, "read " + std::to_string(r.bytes) + " of " + std::to_string(data.size()));
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: hang_native FOLDER (the inputs of hang_inputs.py)\n");
    return 2;
  }
  gFolder = argv[1];
  LzhScanCost();
  LzhScanCancel();
  if (gFailures) {
    printf("%d failure(s)\n", gFailures);
    return 1;
  }
  puts("all passed");
  return 0;
}
