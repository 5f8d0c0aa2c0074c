// The command entry behind every library's exports: busy flag, parsing,
// conversion of the command's texts, progress window, output buffer.
#include <windows.h>

#include <new>

#include "common/frame.h"
#include "common/fsys.h"
#include "common/password_win.h"
#include "common/progress_win.h"
#include "common/text.h"

namespace arc {

static volatile LONG gBusy = 0;

// Every conversion of the command's texts uses the ANSI code page, so its
// parsing does too: under another code page than 932 a path that ends in a
// byte CP932 takes for a lead byte (say an e with an accent) keeps its quote.
static bool IsAnsiLeadByte(unsigned char c) { return IsDBCSLeadByteEx(CP_ACP, c) != 0; }
// In UTF-8 no byte of a character is a quote, a blank or a backslash.
static bool NoLeadByte(unsigned char) { return false; }

int IsBusy() { return gBusy != 0; }

namespace {
class QuietProgress : public Progress {
 public:
  void SetItem(const std::string&) override {}
  bool Update(uint64_t, uint64_t) override { return true; }
};
}  // namespace



static int RunParsed(const LibrarySpec& lib, HWND owner, Job& job, CommandText form) {
  const CommandHandler* handler = nullptr;
  for (int i = 0; i < lib.handlerCount; i++)
    if (lib.handlers[i].letter == job.cmd.letter) handler = &lib.handlers[i];
  if (!handler) return job.Fail(kErrCommand, Msg<kMsgUnknownCommand>(std::string(1, job.cmd.letter)));
  // The password leaves the switches before they are converted (a copy
  // nobody wipes); without one, the library's dialog asks when needed.
  bool given = lib.passwordSwitch && TakePasswordSwitch(lib.passwordSwitch, job, form == CommandText::kUtf8);
  if (form == CommandText::kAnsi) {
    for (std::string& s : job.cmd.switches) s = AnsiToUtf8(s);
    for (std::string& s : job.cmd.args) s = AnsiToUtf8(s);
  }
  HWND caller = owner && IsWindow(owner) ? owner : nullptr;
  PasswordDialog dialog(caller, job.cmd.args.empty() ? std::string() : job.cmd.args[0]);
  if (lib.passwordSwitch && !given) job.password.SetPrompt(&dialog);
  QuietProgress quiet;
  if (HasSwitch(job.cmd, lib.quietSwitch)) {
    job.progress = &quiet;
    int r = handler->run(job);
    job.password.SetPrompt(nullptr);
    return r;
  }
  ProgressWindow window(caller, lib.name, MsgFormat(handler->progress));
  job.progress = &window;
  int r = handler->run(job);
  job.progress = &quiet;
  job.password.SetPrompt(nullptr);
  return r;
}

int RunCommand(const LibrarySpec& lib, void* owner, const char* command, char* output, uint32_t outputSize,
               CommandText form) {
  const bool utf8 = form == CommandText::kUtf8;
  if (InterlockedCompareExchange(&gBusy, 1, 0) != 0) {
    if (output && outputSize) {
      ChooseUserLanguage();
      Output out;
      out.Line(Msg<kMsgBusy>(lib.name));
      out.CopyTo(output, outputSize, utf8);
    }
    return kErrBusy;
  }
  // Asked on every call, so that the next command follows a change of the
  // user's UI language.
  ChooseUserLanguage();
  int r;
  Job* job = new (std::nothrow) Job;
  if (!job) {
    r = kErrMemory;
  } else {
    std::string error;
    if (utf8 && command && !IsValidUtf8(command)) {
      // Never a guess at what a name was meant to be.
      r = job->Fail(kErrCommand, Msg<kMsgBadCommand>(Msg<kMsgCommandNotUtf8>()));
    } else if (!ParseCommandText(command, &job->cmd, &error, utf8 ? NoLeadByte : IsAnsiLeadByte)) {
      r = job->Fail(kErrCommand, Msg<kMsgBadCommand>(error));
    } else {
      try {
        r = RunParsed(lib, (HWND)owner, *job, form);
      } catch (const std::bad_alloc&) {
        // The last line of defence: the readers bound what they allocate.
        r = job->Fail(kErrMemory, Msg<kMsgOutOfMemory>());
      }
    }
    if (output && outputSize) job->out.CopyTo(output, outputSize, utf8);
    delete job;
  }
  InterlockedExchange(&gBusy, 0);
  return r;
}

}  // namespace arc
