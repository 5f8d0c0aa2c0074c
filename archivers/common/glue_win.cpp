// The command entry behind every library's exports: busy flag, parsing,
// conversion of the command's texts, progress window, output buffer.
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/frame.h"
#include "common/fsys.h"
#include "common/password_win.h"
#include "common/progress_win.h"

namespace arc {

// Every conversion of the command's texts uses the ANSI code page, so its
// parsing does too: under another code page than 932 a path that ends in a
// byte CP932 takes for a lead byte (say an e with an accent) keeps its quote.
static bool IsAnsiLeadByte(unsigned char c) { return IsDBCSLeadByteEx(CP_ACP, c) != 0; }
// In UTF-8 no byte of a character is a quote, a blank or a backslash.
static bool NoLeadByte(unsigned char) { return false; }

namespace {
class QuietProgress : public Progress {
 public:
  void SetItem(const std::string&) override {}
  bool Update(uint64_t, uint64_t) override { return true; }
};

// The job's progress, asked by work that has no Job at hand.
class JobCancelPoll : public CancelPoll {
 public:
  explicit JobCancelPoll(Job& job) : job_(job) {}
  bool Cancelled() override {
    if (!job_.cancelled && job_.progress && !job_.progress->Update(job_.done, job_.total)) job_.cancelled = true;
    return job_.cancelled;
  }

 private:
  Job& job_;
};
}  // namespace

// Runs on the command's thread; whatever it throws RunCommandWith turns into
// a result and a line.
static int RunParsed(const LibrarySpec& lib, HWND owner, Job& job, CommandText form) {
  const CommandHandler* handler = nullptr;
  for (int i = 0; i < lib.handlerCount; i++)
    if (lib.handlers[i].letter == job.cmd.letter) handler = &lib.handlers[i];
  if (!handler) return job.Fail(kErrCommand, Msg<kMsgUnknownCommand>(std::string(1, job.cmd.letter)));
  // The password leaves the switches before they are converted (a copy
  // nobody wipes); without one, the library's dialog asks when needed.
  bool given = lib.passwordSwitch && TakePasswordSwitch(lib.passwordSwitch, job, form == CommandText::kUtf8);
  SetRandomSource(SystemRandom);
  // Each text is wiped before its buffer goes: a path may have been typed
  // where the password belonged. UTF-8 texts stay as they are.
  if (form == CommandText::kAnsi) {
    for (std::vector<std::string>* list : {&job.cmd.switches, &job.cmd.args})
      for (std::string& s : *list) {
        std::string utf8 = AnsiToUtf8(s);
        WipeString(&s);
        s.swap(utf8);
      }
  }
  HWND caller = owner && IsWindow(owner) ? owner : nullptr;
  PasswordDialog dialog(caller, job.cmd.args.empty() ? std::string() : job.cmd.args[0]);
  if (lib.passwordSwitch && !given) job.password.SetPrompt(&dialog);
  QuietProgress quiet;
  JobCancelPoll poll(job);
  CancelPollScope pollScope(&poll);
  if (HasSwitch(job.cmd, lib.quietSwitch)) {
    job.progress = &quiet;
    int r = handler->run(job);
    job.password.SetPrompt(nullptr);
    return r;
  }
  ProgressWindow window(caller, handler->progress, job.cmd.args.empty() ? std::string() : job.cmd.args[0]);
  job.progress = &window;
  int r = handler->run(job);
  job.progress = &quiet;
  job.password.SetPrompt(nullptr);
  return r;
}

int RunCommand(const LibrarySpec& lib, void* owner, const char* command, char* output, uint32_t outputSize,
               CommandText form) {
  static const CommandHost ansi = {
      ChooseUserLanguage, IsAnsiLeadByte,
      [](const LibrarySpec& l, void* o, Job& job) { return RunParsed(l, (HWND)o, job, CommandText::kAnsi); }, false};
  static const CommandHost utf8 = {
      ChooseUserLanguage, NoLeadByte,
      [](const LibrarySpec& l, void* o, Job& job) { return RunParsed(l, (HWND)o, job, CommandText::kUtf8); }, true};
  return RunCommandWith(form == CommandText::kUtf8 ? utf8 : ansi, lib, owner, command, output, outputSize);
}

}  // namespace arc
