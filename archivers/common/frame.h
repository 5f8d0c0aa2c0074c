// How a library plugs its formats into the archiver frame.
//
// A library (7-zip32.dll, UNLHA32.DLL) defines one `arc::kLibrary` with a
// table of command handlers, one per command letter, and builds with the
// CMake function add_archiver_dll, which adds the exports (ordinal 1: the
// command entry, ordinal 10: the busy query, and by name ArchiverCommandUtf8:
// the command entry with UTF-8 text). The frame does the rest around
// each call: it refuses a call while another runs, parses the command text,
// converts every path and switch value from the ANSI code page to UTF-8,
// shows the progress window (unless the library's quiet switch is given),
// disables the owner window while it is shown, and copies the output text into
// the caller's buffer. A handler only works on the Job it is given and returns
// a value of results.h; its texts come from the message table (messages.h),
// in the language the frame chose for the call.
#pragma once
#include <cstdint>
#include <string>

#include "common/cmdline.h"
#include "common/fsfailure.h"
#include "common/messages.h"
#include "common/output.h"
#include "common/password.h"
#include "common/results.h"

namespace arc {

// Progress of one command, shown by the Win32 layer; a null object when quiet.
class Progress {
 public:
  virtual ~Progress() {}
  virtual void SetItem(const std::string& utf8Name) = 0;
  // Returns false once the user has cancelled.
  virtual bool Update(uint64_t done, uint64_t total) = 0;
  // Files started of the files the command expects (before SetItem).
  virtual void SetFiles(uint64_t started, uint64_t files) { (void)started, (void)files; }
  // While the command looks for its files (a walk of folders), before the
  // first SetItem or Update: how many it has found. False once the user has
  // cancelled.
  virtual bool Searching(uint64_t found) { return (void)found, true; }
};

struct Job {
  ParsedCommand cmd;  // letter, switches and args, all in UTF-8
  Output out;
  Progress* progress = nullptr;  // never null while a handler runs
  uint64_t total = 0;            // bytes the command expects to handle
  uint64_t done = 0;
  uint64_t files = 0;            // files the command expects to handle (folders not counted)
  uint64_t filesStarted = 0;     // files Item has been called for
  bool cancelled = false;
  PasswordState password;  // for encrypted entries: the -p switch or the dialog

  // A switch may have held a password, and a path may be one typed in the
  // wrong place: none outlives the command.
  ~Job() { WipeTexts(); }
  void WipeTexts() {
    for (std::string& s : cmd.switches) WipeString(&s);
    for (std::string& s : cmd.args) WipeString(&s);
  }

  // Starts work on one file (not a folder): counts it and shows its name.
  void Item(const std::string& name) {
    filesStarted++;
    progress->SetFiles(filesStarted, files);
    progress->SetItem(name);
  }
  // Counts handled bytes; false (and cancelled set) once the user cancelled.
  bool Advance(uint64_t bytes) {
    done += bytes;
    if (!progress->Update(done, total)) cancelled = true;
    return !cancelled;
  }
  // While the command looks for its files: how many it has found so far;
  // false (and cancelled set) once the user cancelled.
  bool Found(uint64_t count) {
    if (!progress->Searching(count)) cancelled = true;
    return !cancelled;
  }
  // Records a failure line and returns its result, for `return job.Fail(...)`.
  // The line goes through WithFsReasonFor (fsfailure.h): a failed create or
  // write says why.
  int Fail(int result, const std::string& line) {
    out.Line(WithFsReasonFor(result, line));
    return result;
  }
};

typedef int (*CommandFn)(Job& job);

struct CommandHandler {
  char letter;  // lower case
  CommandFn run;
  // What the progress window says before the current file's name.
  MsgId progress = kMsgProgressWorking;
};

struct LibrarySpec {
  const char* name;               // for messages: "7-zip32.dll"
  const CommandHandler* handlers;
  int handlerCount;
  const char* quietSwitch;        // switch that hides the progress window: "hide", "n"
  // Switch that carries a password ("p"), or null: taken out of the switches
  // before the handler runs and wiped with the command.
  const char* passwordSwitch;
};

// Defined by each library.
extern const LibrarySpec kLibrary;

// The encoding of a command text and its output: the ANSI code page (the
// ordinal-1 entry, CP932) or UTF-8 (ArchiverCommandUtf8, for names of any kind).
enum class CommandText { kAnsi, kUtf8 };

// Runs one command for a library (glue_win.cpp, over command.h); owner is
// the HWND. Nothing is thrown out of it: every failure is a result and a line.
int RunCommand(const LibrarySpec& lib, void* owner, const char* command, char* output, uint32_t outputSize,
               CommandText form = CommandText::kAnsi);
// Nonzero while a command of this library runs (command.cpp).
int IsBusy();

}  // namespace arc
