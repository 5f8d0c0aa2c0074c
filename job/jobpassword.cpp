// The password of one compression job: checked, encoded for the command,
// turned into switches, masked in the output and wiped.
#include "job/jobpassword.h"
#include "ui/resource.h"
#include <string.h>

JobPassword::JobPassword() { Wipe(); }
JobPassword::~JobPassword() { Wipe(); }

void JobPassword::Wipe() { SecureZeroMemory(this, sizeof *this); }

// The blanks that end a token of the libraries' command texts outside quotes.
static bool IsCommandBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The password in UTF-8 or in the ANSI code page into out (kPasswordBytes + 1
// bytes, zero-terminated). Returns its length, or -1 when the encoding cannot
// hold it: an ANSI code page without one of its characters (no stand-in
// such as '?' or a look-alike is taken), or a broken surrogate pair.
static int EncodePassword(const WCHAR* text, bool utf8, char* out)
{
    int n;
    if (utf8) {
        n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out, kPasswordBytes + 1, nullptr, nullptr);
    } else {
        BOOL defaulted = FALSE;
        n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, out, kPasswordBytes + 1, nullptr, &defaulted);
        if (n > 0 && defaulted) n = 0;
        if (n > 0) {
            // Read back, for a code page whose conversion maps without saying so.
            WCHAR back[kPasswordLimit + 1];
            const int m = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out, -1, back, kPasswordLimit + 1);
            if (m <= 0 || wcscmp(back, text) != 0) n = 0;
            SecureZeroMemory(back, sizeof back);
        }
    }
    if (n <= 0) {
        SecureZeroMemory(out, kPasswordBytes + 1);
        return -1;
    }
    return n - 1;
}

UINT PasswordProblem(const WCHAR* first, const WCHAR* second, bool utf8)
{
    if (!first[0]) return IDS_PW_EMPTY;
    if (wcscmp(first, second) != 0) return IDS_PW_MISMATCH;
    if (wcschr(first, L'"')) return IDS_PW_QUOTE;
    char encoded[kPasswordBytes + 1];
    const int n = EncodePassword(first, utf8, encoded);
    SecureZeroMemory(encoded, sizeof encoded);
    return n < 0 ? IDS_PW_NOTANSI : 0;
}

int FormPasswordSwitches(JobPassword* password, int format, bool utf8)
{
    password->switches[0] = 0;
    password->switchesLength = 0;
    if (PasswordProblem(password->text, password->text, utf8)) return 0;
    const int n = EncodePassword(password->text, utf8, password->encoded);
    if (n < 0) return 0;
    password->encodedLength = (size_t)n;

    bool quoted = false;
    for (int i = 0; i < n; ++i) quoted = quoted || IsCommandBlank(password->encoded[i]);
    char* at = password->switches;
    memcpy(at, " -p", 3);
    at += 3;
    if (quoted) *at++ = '"';
    memcpy(at, password->encoded, (size_t)n);
    at += n;
    if (quoted) *at++ = '"';
    const char* method = format == 1 ? (password->zipCrypto ? " -mem=ZipCrypto" : "")
                                     : (password->encryptNames ? " -mhe=on" : "");
    const size_t m = strlen(method);
    memcpy(at, method, m + 1);
    at += m;
    password->switchesLength = (size_t)(at - password->switches);
    return 1;
}

void MaskPasswordInOutput(char* output, const JobPassword& password)
{
    const size_t n = password.encodedLength;
    if (!output || !n) return;
    for (char* at = output; (at = strchr(at, '-')) != nullptr; ++at) {
        if (at[1] != 'p' && at[1] != 'P') continue;
        char* start = at + 2;
        if (*start == '"') ++start;
        if (strncmp(start, password.encoded, n) == 0) memset(start, '*', n);
    }
}
