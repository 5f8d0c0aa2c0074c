// 7-zip32.dll: the command table and the commands u, x and t for ZIP and 7z.
#include "common/frame.h"

namespace {

int CmdUpdate(arc::Job& job) { return job.Fail(arc::kErrNotAvailable, "not yet"); }
int CmdExtract(arc::Job& job) { return job.Fail(arc::kErrNotAvailable, "not yet"); }
int CmdTest(arc::Job& job) { return job.Fail(arc::kErrNotAvailable, "not yet"); }

const arc::CommandHandler kHandlers[] = {
    {'u', CmdUpdate}, {'a', CmdUpdate}, {'x', CmdExtract}, {'t', CmdTest}};

}  // namespace

const arc::LibrarySpec arc::kLibrary = {"7-zip32.dll", kHandlers, 4, "hide"};
