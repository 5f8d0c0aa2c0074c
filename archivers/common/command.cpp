// The guarded run of one command; see command.h.
#include "common/command.h"
#include "common/text.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

namespace arc {

static std::atomic<int> gBusy(0);

int IsBusy() { return gBusy.load() != 0; }

namespace {

// Clears the busy flag however the call ends.
struct BusyScope {
  ~BusyScope() { gBusy.store(0); }
};

// The last resort when even the failure's line cannot be made (no memory
// left): the English text, copied as it is.
void CopyPlain(const char* text, char* output, uint32_t outputSize) {
  if (!output || !outputSize) return;
  size_t n = strlen(text);
  if (n + 3 > outputSize) n = outputSize > 3 ? outputSize - 3 : 0;
  memcpy(output, text, n);
  if (n) {
    output[n++] = '\r';
    output[n++] = '\n';
  }
  output[n] = 0;
}

// The result and the line of a failure that left the handler as an
// exception. Failed allocations and sizes beyond what a container holds are
// what the readers' limits should have stopped: out of memory. Threads or
// locks the system would not give are resources too. Anything else is a
// fault of the library, said as such.
int Classify(std::exception_ptr e, std::string* detail) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return kErrMemory;
  } catch (const std::length_error&) {
    return kErrMemory;
  } catch (const std::system_error& x) {
    *detail = x.what();
    return kErrMemory;
  } catch (const std::exception& x) {
    *detail = x.what();
    return kErrInternal;
  } catch (...) {
    return kErrInternal;
  }
}

}  // namespace

int RunCommandWith(const CommandHost& host, const LibrarySpec& lib, void* owner, const char* command, char* output,
                   uint32_t outputSize) noexcept {
  int expected = 0;
  if (!gBusy.compare_exchange_strong(expected, 1)) {
    try {
      if (output && outputSize) {
        if (host.chooseLanguage) host.chooseLanguage();
        Output out;
        out.Line(Msg<kMsgBusy>(lib.name));
        out.CopyTo(output, outputSize, host.utf8);
      }
    } catch (...) {
      CopyPlain(MsgTableRow(kMsgOutOfMemory).english, output, outputSize);
    }
    return kErrBusy;
  }
  BusyScope busy;
  FsClearFailure();  // a cause an earlier command on this thread noted is not this one's
  // The job's constructor allocates too (the password's room).
  std::unique_ptr<Job> job;
  try {
    // Asked on every call, so that the next command follows a change of the
    // user's UI language.
    if (host.chooseLanguage) host.chooseLanguage();
    job.reset(new Job);
  } catch (...) {
    CopyPlain(MsgTableRow(kMsgOutOfMemory).english, output, outputSize);
    return kErrMemory;
  }
  int r = kErrInternal;
  std::exception_ptr failure;
  try {
    std::string error;
    if (host.utf8 && command && !IsValidUtf8(command)) {
      // Never a guess at what a name was meant to be.
      r = job->Fail(kErrCommand, Msg<kMsgBadCommand>(Msg<kMsgCommandNotUtf8>()));
    } else if (!ParseCommandText(command, &job->cmd, &error, host.isLeadByte, lib.passwordSwitch)) {
      r = job->Fail(kErrCommand, Msg<kMsgBadCommand>(error));
    } else {
      r = host.run(lib, owner, *job);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  bool copied = false;
  try {
    if (failure) {
      std::string detail;
      r = Classify(failure, &detail);
      failure = nullptr;
      if (r == kErrMemory && detail.empty()) job->out.Line(Msg<kMsgOutOfMemory>());
      else if (r == kErrMemory) job->out.Line(Msg<kMsgOutOfResources>(detail));
      else job->out.Line(Msg<kMsgInternalFault>(detail.empty() ? std::string("?") : detail));
    }
    if (output && outputSize) job->out.CopyTo(output, outputSize, host.utf8);
    copied = true;
  } catch (...) {
    r = kErrMemory;  // only the line's allocation can fail here
  }
  if (!copied) CopyPlain(MsgTableRow(kMsgOutOfMemory).english, output, outputSize);
  return r;
}

}  // namespace arc
