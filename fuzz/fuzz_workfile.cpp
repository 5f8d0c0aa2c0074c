// A work file's bytes: the magic check, the string sections after the head
// and the settings section after them, and the path forming and splitting
// applied to the strings found. Every string lies inside the data, no
// section returns its end marker, the settings read are known ones, and
// formed paths and names stay inside their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "workfile/workformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IsWorkMagic(data, size);
  size_t head = size >= kWorkHeadSize ? kWorkHeadSize : 0;
  const uint8_t* body = data + head;
  size_t bodySize = size - head;
  std::vector<char> block(body, body + bodySize);  // exactly sized
  const char* base = block.data();

  SectionCursor cursor;
  StartSections(&cursor, base, bodySize);
  size_t strings = 0;
  for (int section = 0; section < 3; ++section) {
    const char* text;
    size_t length;
    while (NextSectionString(&cursor, &text, &length)) {
      if (text < base || text + length > base + bodySize) abort();
      if (length >= 8 && memcmp(text, "EndOfLis", 8) == 0) abort();
      if (++strings > bodySize + 3) abort();
      size_t kept = FitTextLength(text, length, kWorkEntryLimit);
      if (kept > length || kept > kWorkEntryLimit) abort();

      std::vector<char> path(text, text + kept);
      path.push_back(0);
      char out[261 + 8];
      memset(out, 'Z', sizeof out);
      int relative = 0;
      size_t n = FormWorkPath(out, 259, path.data(), "C:\\work\\", &relative);
      if (n > 259 || out[260] != 'Z' || (n && strlen(out) != n)) abort();
      if (n) {
        char folder[260], name[kWorkNameLimit + 1];
        SplitWorkPath(out, folder, 259, name, kWorkNameLimit);
        if (strlen(folder) > 259 || strlen(name) > kWorkNameLimit) abort();
        if (!SameTextIgnoringCase(out, out)) abort();
      }
    }
    if (cursor.position > bodySize) abort();
  }
  if (ReadMoreSettings(base, bodySize) & ~uint32_t(kMoreAddPassword)) abort();
  return 0;
}
