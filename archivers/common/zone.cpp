// The Zone.Identifier text (the Mark of the Web) read from an archive and
// written, rebuilt from its sound parts only, onto the files taken from it.
#include "common/zone.h"

#include <cstring>

#include "common/fsys.h"
#include "common/messages.h"

namespace arc {

const char kZoneStreamName[] = "Zone.Identifier";
const char kNoZoneSwitch[] = "nozone";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t from = 0, to = s.size();
  while (from < to && IsBlank(s[from])) from++;
  while (to > from && IsBlank(s[to - 1])) to--;
  return s.substr(from, to - from);
}

bool EqualsNoCase(const std::string& s, const char* word) {
  size_t n = strlen(word);
  if (s.size() != n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    char w = word[i];
    if (w >= 'A' && w <= 'Z') w = char(w - 'A' + 'a');
    if (c != w) return false;
  }
  return true;
}

// A zone number: decimal digits only, few enough to stay a small number.
bool ZoneNumber(const std::string& value, int* zone) {
  if (value.empty() || value.size() > 9) return false;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *zone = n;
  return true;
}

// A URL that can stand on its line: printable ASCII, no blanks (browsers
// write them percent-encoded), not longer than Windows takes.
bool SaneUrl(const std::string& value) {
  if (value.empty() || value.size() > kZoneUrlLimit) return false;
  for (unsigned char c : value)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

}  // namespace

bool ParseZoneIdentifier(const std::string& text, ZoneMark* mark) {
  *mark = ZoneMark();
  // Of a longer text, the whole lines within the limit.
  size_t end = text.size();
  if (end > kZoneTextLimit) {
    size_t lastBreak = text.rfind('\n', kZoneTextLimit - 1);
    end = lastBreak == std::string::npos ? 0 : lastBreak + 1;
  }
  size_t at = end >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a UTF-8 byte order mark
  bool inSection = false, zoneSeen = false, referrerSeen = false, hostSeen = false;
  while (at < end) {
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos || lineEnd > end) lineEnd = end;
    std::string line = text.substr(at, lineEnd - at);
    at = lineEnd + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      inSection = line.size() >= 2 && line.back() == ']' && EqualsNoCase(Trim(line.substr(1, line.size() - 2)), "ZoneTransfer");
      continue;
    }
    size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    // The first line of each name counts, as Windows' INI reader takes it.
    if (EqualsNoCase(name, "ZoneId") && !zoneSeen) {
      zoneSeen = true;
      if (!ZoneNumber(value, &mark->zoneId)) mark->zoneId = -1;
    } else if (EqualsNoCase(name, "ReferrerUrl") && !referrerSeen) {
      referrerSeen = true;
      if (SaneUrl(value)) mark->referrerUrl = value;
    } else if (EqualsNoCase(name, "HostUrl") && !hostSeen) {
      hostSeen = true;
      if (SaneUrl(value)) mark->hostUrl = value;
    }
  }
  if (mark->zoneId < 0) *mark = ZoneMark();
  return mark->zoneId >= 0;
}

std::string FormatZoneIdentifier(const ZoneMark& mark) {
  std::string text = "[ZoneTransfer]\r\nZoneId=" + std::to_string(mark.zoneId) + "\r\n";
  if (!mark.referrerUrl.empty()) text += "ReferrerUrl=" + mark.referrerUrl + "\r\n";
  if (!mark.hostUrl.empty()) text += "HostUrl=" + mark.hostUrl + "\r\n";
  return text;
}

bool ZoneMarker::Begin(const std::string& source, const std::string& destination) {
  active_ = false;
  // A volume without named streams is never asked for one: there (FAT, some
  // shares, Wine) "name:Zone.Identifier" would be a file of its own.
  if (!FsHasNamedStreams(source)) return false;
  std::string raw;
  ZoneMark mark;
  if (!FsReadStream(source, kZoneStreamName, kZoneTextLimit + 1, &raw) || !ParseZoneIdentifier(raw, &mark) ||
      !ZoneIsPassedOn(mark.zoneId) || !FsHasNamedStreams(destination))
    return false;
  text_ = FormatZoneIdentifier(mark);
  active_ = true;
  return true;
}

void ZoneMarker::Mark(const std::string& path) const {
  if (active_ && !FsWriteStream(path, kZoneStreamName, text_)) failed_ = true;
}

void ZoneMarker::Report(Output& out) const {
  if (failed_) out.Line(Msg<kMsgZoneNotMarked>());
}

void PassZoneMark(const std::string& source, const std::string& file, Output& out) {
  ZoneMarker marker;
  if (!marker.Begin(source, file)) return;
  marker.Mark(file);
  marker.Report(out);
}

}  // namespace arc
