// Explorer's right-click verbs of the program: 「Quorbel で圧縮」 for files and
// folders, 「Quorbel で解凍」 for .lzh, .zip and .7z, registered for the user
// alone (HKCU\Software\Classes), only when the user asks.
#pragma once
#include <windows.h>

// Writes every verb key with `program` as the command's program (a full
// path). Returns 1 when all were written; on a failure what was written is
// removed again and 0 is returned.
int RegisterShellVerbs(const wchar_t* program);

// Removes exactly the keys RegisterShellVerbs writes, and the parent keys
// it left empty. Returns 1 when none of them is left.
int RemoveShellVerbs();

// 1 when the verbs are registered (the compress verb of files has its
// command), else 0.
int ShellVerbsRegistered();

// The menu item: registers the verbs for this program when they are not
// there, else removes them; a failure beeps.
void ToggleShellVerbs();

// The verb keys below HKCU (each with its subkey "command").
extern const wchar_t* const kShellVerbKeys[];
extern const int kShellVerbKeyCount;
