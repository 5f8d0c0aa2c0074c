// The cause of a failed file system call, kept per thread, and its text.
#include "common/fsfailure.h"

#include <cstdio>

#include "common/messages.h"
#include "common/results.h"

namespace arc {

// ShortSize into a buffer of 24 bytes.
static void SizeFigure(uint64_t bytes, char* text) {
  // Tenths of KB below 1 MB, of MB, GB or TB above, rounded up: a figure of
  // space still needed never says less than is needed. The units are powers
  // of two (shifts, no division) and read the same in both languages.
  static const char kUnits[] = "KB\0MB\0GB\0TB";
  unsigned shift = 10, u = 0;
  while (u < 3 && bytes >> (shift + 10)) shift += 10, u++;
  uint64_t one = uint64_t(1) << shift;
  // (below 2^24 of the largest unit, so that 32 bits hold the tenths)
  unsigned tenths = unsigned((bytes >> shift) * 10 + (((bytes & (one - 1)) * 10 + one - 1) >> shift));
  snprintf(text, 24, "%u.%u %s", tenths / 10, tenths % 10, kUnits + 3 * u);
}

std::string ShortSize(uint64_t bytes) {
  char text[24];
  SizeFigure(bytes, text);
  return text;
}

std::string FsReasonText(const FsFailure& failure, uint64_t needed) {
  // In the order of FsFault from kReadOnly on.
  static const MsgId kTexts[] = {kMsgFsReadOnly, kMsgFsAccessDenied, kMsgFsDiskFull, kMsgFsPathTooLong, kMsgFsInUse};
  static_assert(int(FsFault::kInUse) - int(FsFault::kReadOnly) + 1 == sizeof kTexts / sizeof kTexts[0],
                "one text per cause");
  if (failure.fault < FsFault::kReadOnly || failure.fault > FsFault::kInUse) return std::string();
  // Only kMsgFsDiskFull has a conversion: kMsgFsNeeded with the figure, or
  // nothing; the others leave the argument unused. (The table test checks
  // the conversions of both rows.)
  std::string more;
  if (failure.fault == FsFault::kDiskFull && needed != UINT64_MAX && needed != 0) {
    char figure[24];
    SizeFigure(needed, figure);
    more = FormatText(MsgFormat(kMsgFsNeeded), figure);
  }
  return FormatText(MsgFormat(kTexts[int(failure.fault) - int(FsFault::kReadOnly)]), more.c_str());
}

std::string AddFsReason(const std::string& reason, const FsFailure& failure, uint64_t needed) {
  std::string cause = FsReasonText(failure, needed);
  return cause.empty() ? reason : Msg<kMsgWhatWhy>(reason, cause);
}

std::string WithFsReason(const std::string& line, uint64_t needed) {
  FsFailure failure = FsLastFailure();
  FsClearFailure();
  return AddFsReason(line, failure, needed);
}

std::string WithFsReasonFor(int result, const std::string& line) {
  FsFault fault = FsLastFailure().fault;
  return result == kErrWrite || (result == kErrOpen && fault == FsFault::kInUse) ? WithFsReason(line) : line;
}

}  // namespace arc
