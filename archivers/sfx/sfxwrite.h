// The self-extracting commands of the two libraries: writing the stub
// (sfxstub.exe, built into the library) followed by an archive, and taking
// the archive back out of such a program.
//
//   UNLHA32.DLL  u ... -gw2 "a.exe" entries...            compress straight into a program
//                s -gw1 -a1 "a.lzh" "folder\" -gr"a.exe"  LZH archive -> folder\a.exe
//                j "dest.lzh" "a.exe"                     program -> its LZH archive
//   7-zip32.dll  u -sfx [-r|-r0] [-mx=7] "a.exe" entries...  a 7z program
#pragma once
#include "common/frame.h"
#include "sfx/sfxpart.h"

namespace arc {

// The stub program's bytes, built with the library.
const uint8_t* SfxStubData();
size_t SfxStubSize();

// True when the command's archive (its first argument) is an existing
// self-extracting program whose archive part is of the given kind, so that an
// ordinary update of it should keep it a program.
bool SfxIsProgramArchive(const Job& job, SfxKind kind);

// Runs a library's update command (update) on the archive part of the
// program named by the command, and writes the stub followed by the new
// archive: the part of an existing program is updated, other stored entries
// stay. The program replaces the old file only when complete. The switches
// that asked for a program (-gw..., -sfx) are dropped for the inner call; for
// a 7z program the type becomes -t7z.
int SfxUpdate(Job& job, CommandFn update, SfxKind kind);

// s "archive.lzh" "folder\" -gr"name.exe": writes folder\name.exe.
int SfxCmdMakeFromLzh(Job& job);
// j "dest.lzh" "program.exe": writes the program's LZH archive to dest.lzh.
int SfxCmdTakeLzh(Job& job);

}  // namespace arc
