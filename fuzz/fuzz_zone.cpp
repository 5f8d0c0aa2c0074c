// A Zone.Identifier text from a downloaded archive's stream: the reader keeps
// only a number for the zone and URLs that are single-line printable text
// within the limit, and what is written back from them reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/zone.h"

static void CheckUrl(const std::string& url) {
  if (url.size() > arc::kZoneUrlLimit) abort();
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7F) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, size);
  arc::ZoneMark mark;
  if (!arc::ParseZoneIdentifier(text, &mark)) {
    if (mark.zoneId != -1 || !mark.referrerUrl.empty() || !mark.hostUrl.empty()) abort();
    return 0;
  }
  if (mark.zoneId < 0) abort();
  CheckUrl(mark.referrerUrl);
  CheckUrl(mark.hostUrl);
  std::string written = arc::FormatZoneIdentifier(mark);
  if (written.size() > 64 + 2 * arc::kZoneUrlLimit) abort();
  arc::ZoneMark again;
  if (!arc::ParseZoneIdentifier(written, &again) || again.zoneId != mark.zoneId ||
      again.referrerUrl != mark.referrerUrl || again.hostUrl != mark.hostUrl)
    abort();
  return 0;
}
