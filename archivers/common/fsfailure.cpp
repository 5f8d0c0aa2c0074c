// The cause of a failed file system call, kept per thread, and its text.
#include "common/fsfailure.h"

#include <cstdio>

#include "common/messages.h"

namespace arc {

void FsNoteSuccess() { FsClearFailure(); }

std::string ShortSize(uint64_t bytes) {
  if (bytes < 1024) return Msg<kMsgSizeBytes>(unsigned(bytes));
  static const MsgId kUnits[] = {kMsgSizeKB, kMsgSizeMB, kMsgSizeGB, kMsgSizeTB};
  // Tenths of the unit, rounded up: a figure of space still needed never says less than is needed.
  uint64_t unit = 1024;
  size_t u = 0;
  while (u + 1 < sizeof kUnits / sizeof kUnits[0] && bytes >= unit * 1024) unit *= 1024, u++;
  uint64_t tenths = bytes / unit * 10 + ((bytes % unit) * 10 + unit - 1) / unit;
  char figure[32];
  snprintf(figure, sizeof figure, "%llu.%u", (unsigned long long)(tenths / 10), unsigned(tenths % 10));
  return FormatText(MsgFormat(kUnits[u]), figure);
}

std::string FsReasonText(const FsFailure& failure, uint64_t needed) {
  switch (failure.fault) {
    case FsFault::kReadOnly:
      return Msg<kMsgFsReadOnly>();
    case FsFault::kAccessDenied:
      return Msg<kMsgFsAccessDenied>();
    case FsFault::kDiskFull:
      return needed == UINT64_MAX || needed == 0 ? Msg<kMsgFsDiskFull>() : Msg<kMsgFsDiskFullNeed>(ShortSize(needed));
    case FsFault::kPathTooLong:
      return Msg<kMsgFsPathTooLong>();
    case FsFault::kInUse:
      return Msg<kMsgFsInUse>();
    default:
      return std::string();
  }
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
