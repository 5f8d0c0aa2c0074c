// One call of a library's command entry, without its Win32 parts: the busy
// flag, the parsing of the command text and the handler's run, with every
// failure (an exception of any kind included) turned into a result and one
// output line, so that nothing leaves the exported call. The Win32 layer
// (glue_win.cpp) gives the parts it owns through CommandHost; the native
// tests give their own. No windows.h.
#pragma once
#include <cstdint>

#include "common/frame.h"

namespace arc {

struct CommandHost {
  // Chooses the language of the call's texts (the user's UI language); may be null.
  void (*chooseLanguage)();
  LeadByteTest isLeadByte;
  // Runs the parsed command: the handler with the progress window, the
  // password dialog and the texts converted.
  int (*run)(const LibrarySpec& lib, void* owner, Job& job);
  // The command text and the output are UTF-8 (ArchiverCommandUtf8): a text
  // that is no UTF-8 is refused, the output is copied in UTF-8.
  bool utf8 = false;
};

int RunCommandWith(const CommandHost& host, const LibrarySpec& lib, void* owner, const char* command, char* output,
                   uint32_t outputSize) noexcept;

}  // namespace arc
