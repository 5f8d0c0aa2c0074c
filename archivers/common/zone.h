// The Mark of the Web: the "Zone.Identifier" stream that a browser or a mail
// program puts on a downloaded file, which SmartScreen, Office's Protected
// View and the "this file came from another computer" prompt look at. An
// extraction passes the mark of a downloaded archive on to the files it
// writes, so that they warn as the archive would. The text is an INI section:
//
//   [ZoneTransfer]
//   ZoneId=3
//   ReferrerUrl=https://example.com/page.html
//   HostUrl=https://example.com/file.zip
//
// Parsing and writing the text here is plain C++ (no windows.h); the streams
// themselves are reached through fsys.h, and only on volumes that have them.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

#include "common/output.h"

namespace arc {

// The stream's name after the file name and a colon.
extern const char kZoneStreamName[];
// The switch (without '-') of both libraries that leaves the files unmarked.
extern const char kNoZoneSwitch[];

enum : size_t {
  kZoneTextLimit = 64 << 10,  // bytes of a stream that are read at most
  kZoneUrlLimit = 2083,       // the longest URL Windows' Internet functions take
};

// The zones of urlmon: 0 this computer, 1 intranet, 2 trusted sites,
// 3 Internet, 4 restricted sites.
struct ZoneMark {
  int zoneId = -1;  // -1: no well-formed ZoneId line
  std::string referrerUrl, hostUrl;  // empty when missing or not sane
};

// Reads a Zone.Identifier text: the ZoneId, ReferrerUrl and HostUrl lines of
// its [ZoneTransfer] section (names in any case, blanks around names and
// values ignored, CR LF or LF). A ZoneId must be decimal digits; a URL is
// kept only when it is printable ASCII without blanks and at most
// kZoneUrlLimit bytes. Of a text longer than kZoneTextLimit only the whole
// lines within the limit count. False when there is no well-formed ZoneId.
bool ParseZoneIdentifier(const std::string& text, ZoneMark* mark);
// The text written onto a file: the section with the ZoneId and the URLs
// that mark holds, CR LF after each line.
std::string FormatZoneIdentifier(const ZoneMark& mark);
// Only the Internet and restricted-sites zones are passed on: a mark of the
// nearer zones would not change what Windows does.
inline bool ZoneIsPassedOn(int zoneId) { return zoneId == 3 || zoneId == 4; }

// The mark of one archive, given to the files written from it. Mark may be
// called from several threads at once.
class ZoneMarker {
 public:
  // Reads the mark of source when its volume has named streams; the files are
  // marked only when the volume of destination has them too. False (and Mark
  // does nothing) when there is no mark to pass on.
  bool Begin(const std::string& source, const std::string& destination);
  bool Active() const { return active_; }
  // Writes the mark onto a complete file; a failure is only noted.
  void Mark(const std::string& path) const;
  bool Failed() const { return failed_.load(); }
  // One line when some file could not be marked, none otherwise.
  void Report(Output& out) const;

 private:
  bool active_ = false;
  std::string text_;
  mutable std::atomic<bool> failed_{false};
};

// Gives one file the mark of source (the program that `s` writes, the archive
// that `j` writes); says so in out when it cannot.
void PassZoneMark(const std::string& source, const std::string& file, Output& out);

}  // namespace arc
