// A recording archiver library for tests, built as UNLHA32.DLL and as
// 7-zip32.dll. Every command is appended to the log named by QB_RECORD_LOG as
// "<library>\t<command>\n"; the answers come from environment variables:
// QB_RECORD_BUSY, QB_RECORD_RESULT, QB_RECORD_TEST_RESULT, QB_RECORD_CREATE
// (1: create the archive or folder that the command names) and
// QB_RECORD_OUTPUT_FILE (bytes to put into the output buffer) and
// QB_RECORD_PUMP (1: the command runs the caller's messages while it works,
// as a library's progress window does).
// Built with QB_RECORDER_UTF8 it also has the UTF-8 command entry
// "ArchiverCommandUtf8", whose commands are logged as "<library> UTF-8\t...";
// the plain build lacks it, as libraries other than ours do.
#include <windows.h>
#include <string.h>
#include <string>
#include <vector>

// Logs each archiver command, may create the files that command would have made, fills the
// caller's output buffer and returns a configured code. RecorderCommand runs these steps in that
// order, while RecorderBusy just reports the busy setting. The settings are read from the
// environment again on every call, so a test can change the answers while the library stays
// loaded. The one state kept is this module handle, stored by DllMain on process attach, from
// which Log learns the file name the library was loaded under.
static HMODULE self;

static int EnvNumber(const char* name)
{
    char value[32];
    // For a value that does not fit, n is the size needed, so that case and an unset variable (n =
    // 0) both read as 0.
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? atoi(value) : 0;
}

static std::string EnvText(const char* name)
{
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// The texts between double quotes, in order.
static std::vector<std::string> QuotedTexts(const char* command)
{
    std::vector<std::string> texts;
    const char* p = command;
    while ((p = strchr(p, '"')) != nullptr) {
        const char* end = strchr(p + 1, '"');
        if (!end) break;
        texts.emplace_back(p + 1, end - p - 1);
        // Steps past the closing quote, so that it is not taken for the next opening one: u
        // "a.lzh" "b.txt" gives a.lzh and b.txt.
        p = end + 1;
    }
    return texts;
}

// A path of the command (CP932, or UTF-8 from the UTF-8 entry) as UTF-16.
static std::wstring Wide(const std::string& text, UINT codePage)
{
    wchar_t wide[1024];
    int n = MultiByteToWideChar(codePage, 0, text.c_str(), -1, wide, 1024);
    return n > 0 ? std::wstring(wide) : std::wstring();
}

static void MakeFolders(std::wstring path)
{
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    if (path.size() < 3 || GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) MakeFolders(path.substr(0, slash));
    CreateDirectoryW(path.c_str(), nullptr);
}

static void MakeFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, "recorded", 8, &written, nullptr);
    CloseHandle(file);
}

static void CreateOutputOf(const char* command, UINT codePage)
{
    std::vector<std::string> q = QuotedTexts(command);
    switch (command[0]) {
    case 'u': case 'j':
        if (!q.empty()) MakeFile(Wide(q[0], codePage));
        break;
    case 'x':
        if (q.size() >= 2) MakeFolders(Wide(q[1], codePage));
        break;
    case 's':
        if (q.size() >= 3) { MakeFolders(Wide(q[1], codePage)); MakeFile(Wide(q[1] + q[2], codePage)); }
        break;
    }
}

static void Log(const char* command, const char* entry)
{
    std::string log = EnvText("QB_RECORD_LOG");
    if (log.empty()) return;
    char name[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, name, MAX_PATH);
    std::string library(name, n);
    library = library.substr(library.find_last_of('\\') + 1);
    std::string line = library + entry + "\t" + command + "\n";
    HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
    CloseHandle(file);
}

static int Record(LPCSTR command, LPSTR output, DWORD outputSize, bool utf8)
{
    if (!command) command = "";
    Log(command, utf8 ? " UTF-8" : "");
    if (EnvNumber("QB_RECORD_CREATE") == 1) CreateOutputOf(command, utf8 ? CP_UTF8 : CP_ACP);
    if (EnvNumber("QB_RECORD_PUMP") == 1) {
        for (int i = 0; i < 10; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(10);
        }
    }
    if (output && outputSize > 0) {
        output[0] = 0;
        std::string file = EnvText("QB_RECORD_OUTPUT_FILE");
        HANDLE h = file.empty() ? INVALID_HANDLE_VALUE
                 : CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD n = 0;
            ReadFile(h, output, outputSize - 1, &n, nullptr);
            output[n] = 0;
            CloseHandle(h);
        }
    }
    return command[0] == 't' ? EnvNumber("QB_RECORD_TEST_RESULT") : EnvNumber("QB_RECORD_RESULT");
}

extern "C" int WINAPI RecorderCommand(HWND, LPCSTR command, LPSTR output, DWORD outputSize)
{
    return Record(command, output, outputSize, false);
}

#ifdef QB_RECORDER_UTF8
extern "C" int WINAPI RecorderCommandUtf8(HWND, LPCSTR command, LPSTR output, DWORD outputSize)
{
    return Record(command, output, outputSize, true);
}
#endif

extern "C" BOOL WINAPI RecorderBusy(void)
{
    return EnvNumber("QB_RECORD_BUSY");
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}
