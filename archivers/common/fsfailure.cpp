// The cause of a failed file system call, kept per thread, and its text.
#include "common/fsfailure.h"

#include <cstdio>

#include "common/messages.h"
#include "common/results.h"

namespace arc {

void FsNoteSuccess() { FsClearFailure(); }

std::string ShortSize(uint64_t bytes) {
  // Tenths of KB below 1 MB, of MB, GB or TB above, rounded up: a figure of
  // space still needed never says less than is needed. The units are powers
  // of two (shifts, no division) and read the same in both languages.
  static const char kUnits[] = "KB\0MB\0GB\0TB";
  unsigned shift = 10, u = 0;
  while (u < 3 && bytes >> (shift + 10)) shift += 10, u++;
  uint64_t one = uint64_t(1) << shift;
  // (below 2^24 of the largest unit, so that 32 bits hold the tenths)
  unsigned tenths = unsigned((bytes >> shift) * 10 + (((bytes & (one - 1)) * 10 + one - 1) >> shift));
  char text[24];
  snprintf(text, sizeof text, "%u.%u %s", tenths / 10, tenths % 10, kUnits + 3 * u);
  return text;
}

std::string FsReasonText(const FsFailure& failure, uint64_t needed) {
  // In the order of FsFault from kReadOnly on.
  static const MsgId kTexts[] = {kMsgFsReadOnly, kMsgFsAccessDenied, kMsgFsDiskFull, kMsgFsPathTooLong, kMsgFsInUse};
  static_assert(int(FsFault::kInUse) - int(FsFault::kReadOnly) + 1 == sizeof kTexts / sizeof kTexts[0],
                "one text per cause");
  if (failure.fault < FsFault::kReadOnly || failure.fault > FsFault::kInUse) return std::string();
  if (failure.fault == FsFault::kDiskFull && needed != UINT64_MAX && needed != 0)
    return Msg<kMsgFsDiskFullNeed>(ShortSize(needed));
  return MsgFormat(kTexts[int(failure.fault) - int(FsFault::kReadOnly)]);  // texts without conversions
}

std::string AddFsReason(const std::string& reason, const FsFailure& failure, uint64_t needed) {
  std::string cause = FsReasonText(failure, needed);
  return cause.empty() ? reason : Msg<kMsgWithFsReason>(reason, cause);
}

std::string WithFsReason(const std::string& line, uint64_t needed) {
  FsFailure failure = FsLastFailure();
  FsClearFailure();
  return AddFsReason(line, failure, needed);
}

std::string WithFsReasonFor(int result, const std::string& line) {
  bool why = result == kErrWrite || (result == kErrOpen && FsLastFailure().fault == FsFault::kInUse);
  return why ? WithFsReason(line) : line;
}

}  // namespace arc
