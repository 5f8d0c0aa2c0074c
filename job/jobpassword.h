// The password of one compression job: what the password dialog gives, its
// switches in the command's encoding, and the wiping of every copy.
#pragma once
#include <windows.h>
#include <stddef.h>

enum {
    kPasswordLimit = 128,    // UTF-16 units the dialog takes (the libraries take 256 ANSI bytes)
    // The password in UTF-8 (at most three bytes a unit), and its switches:
    // " -p", two quotes, " -mem=ZipCrypto" or " -mhe=on".
    kPasswordBytes = 3 * kPasswordLimit,
    kPasswordSwitchBytes = kPasswordBytes + 24,
};

// One job's password. Lives on the stack of the job and is wiped when it goes.
struct JobPassword {
    WCHAR text[kPasswordLimit + 1];   // as typed; empty: the job has no password
    bool zipCrypto;                   // ZIP: the traditional encryption instead of AES-256
    bool encryptNames;                // 7z: the names as well
    char encoded[kPasswordBytes + 1]; // the password in the command's encoding
    size_t encodedLength;
    char switches[kPasswordSwitchBytes + 1];  // " -p..." and the method switch
    size_t switchesLength;

    JobPassword();
    ~JobPassword();
    JobPassword(const JobPassword&) = delete;
    JobPassword& operator=(const JobPassword&) = delete;
    void Wipe();
};

// Why a password cannot be used (a string id), or 0: an empty one, two that
// differ, one with a double quote (the libraries' command texts cannot carry
// it), one the command's encoding cannot hold (the ANSI code page when
// utf8 is false).
UINT PasswordProblem(const WCHAR* first, const WCHAR* second, bool utf8);

// Encodes password->text for a command in UTF-8 (utf8) or in the ANSI code
// page, and forms its switches for format 1 (ZIP) or 2 (7z):
// " -p<password>" (the password in quotes when it holds a blank),
// " -mem=ZipCrypto" when chosen for ZIP, " -mhe=on" when the names of a 7z
// are encrypted. Returns 0 when PasswordProblem finds one.
int FormPasswordSwitches(JobPassword* password, int format, bool utf8);

// Masks the password where the output echoes its switch ("-p" or "-P" and
// the password, quoted or not): its bytes become '*'. The output is the
// zero-terminated text the library wrote, in the command's encoding.
void MaskPasswordInOutput(char* output, const JobPassword& password);
