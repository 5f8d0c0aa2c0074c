// The cause of a failed file system call, kept per thread, and its text.
#include "common/fsfailure.h"

#include <cstdio>

#include "common/messages.h"

namespace arc {

void FsNoteSuccess() { FsClearFailure(); }

std::string ShortSize(uint64_t bytes) {
  if (bytes < 1024) return Msg<kMsgSizeBytes>(unsigned(bytes));
  static const MsgId kUnits[] = {kMsgSizeKB, kMsgSizeMB, kMsgSizeGB, kMsgSizeTB};
  // Tenths of the unit, rounded up: a figure of space still needed never
  // says less than is needed. The units are powers of two: shifts, no division.
  unsigned shift = 10, u = 0;
  while (u + 1 < sizeof kUnits / sizeof kUnits[0] && bytes >> (shift + 10)) shift += 10, u++;
  uint64_t whole = bytes >> shift, rest = bytes & ((uint64_t(1) << shift) - 1);
  // (below 2^24 of the largest unit, so that 32 bits hold the tenths)
  unsigned tenths = unsigned(whole * 10 + ((rest * 10 + (uint64_t(1) << shift) - 1) >> shift));
  char figure[16];
  snprintf(figure, sizeof figure, "%u.%u", tenths / 10, tenths % 10);
  return FormatText(MsgFormat(kUnits[u]), figure);
}

std::string FsReasonText(const FsFailure& failure, uint64_t needed) {
  // In the order of FsFault from kReadOnly on.
  static const MsgId kTexts[] = {kMsgFsReadOnly, kMsgFsAccessDenied, kMsgFsDiskFull, kMsgFsPathTooLong, kMsgFsInUse};
  static_assert(int(FsFault::kInUse) - int(FsFault::kReadOnly) + 1 == sizeof kTexts / sizeof kTexts[0], "one text per cause");
  if (failure.fault < FsFault::kReadOnly || failure.fault > FsFault::kInUse) return std::string();
  if (failure.fault == FsFault::kDiskFull && needed != UINT64_MAX && needed != 0)
    return Msg<kMsgFsDiskFullNeed>(ShortSize(needed));
  return MsgFormat(kTexts[int(failure.fault) - int(FsFault::kReadOnly)]);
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

}  // namespace arc
