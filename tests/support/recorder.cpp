// A recording archiver library for tests, built as UNLHA32.DLL and as
// 7-zip32.dll. Every command is appended to the log named by QB_RECORD_LOG as
// "<library>\t<command>\n"; the answers come from environment variables:
// QB_RECORD_BUSY, QB_RECORD_RESULT, QB_RECORD_TEST_RESULT, QB_RECORD_CREATE
// (1: create the archive or folder that the command names) and
// QB_RECORD_OUTPUT_FILE (bytes to put into the output buffer).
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

static void MakeFolders(std::string path)
{
    while (!path.empty() && path.back() == '\\') path.pop_back();
    // Ends the recursion at a drive such as C: or at the nearest folder that exists. Parents are
    // made first because CreateDirectoryA creates only the last level.
    if (path.size() < 3 || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    size_t slash = path.find_last_of('\\');
    if (slash != std::string::npos) MakeFolders(path.substr(0, slash));
    CreateDirectoryA(path.c_str(), nullptr);
}

static void MakeFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, "recorded", 8, &written, nullptr);
    CloseHandle(file);
}

static void CreateOutputOf(const char* command)
{
    std::vector<std::string> q = QuotedTexts(command);
    switch (command[0]) {
    case 'u': case 'j':
        if (!q.empty()) MakeFile(q[0]);
        break;
    case 'x':
        if (q.size() >= 2) MakeFolders(q[1]);
        break;
    case 's':
        if (q.size() >= 3) { MakeFolders(q[1]); MakeFile(q[1] + q[2]); }
        break;
    }
}

static void Log(const char* command)
{
    std::string log = EnvText("QB_RECORD_LOG");
    if (log.empty()) return;
    char name[MAX_PATH];
    // A null handle would name the test program instead of this library.
    DWORD n = GetModuleFileNameA(self, name, MAX_PATH);
    std::string library(name, n);
    library = library.substr(library.find_last_of('\\') + 1);
    std::string line = library + "\t" + command + "\n";
    HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
    CloseHandle(file);
}

extern "C" int WINAPI RecorderCommand(HWND, LPCSTR command, LPSTR output, DWORD outputSize)
{
    if (!command) command = "";
    Log(command);
    if (EnvNumber("QB_RECORD_CREATE") == 1) CreateOutputOf(command);
    if (output && outputSize > 0) {
        output[0] = 0;
        std::string file = EnvText("QB_RECORD_OUTPUT_FILE");
        HANDLE h = file.empty() ? INVALID_HANDLE_VALUE
                 : CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD n = 0;
            // One byte is held back for the terminator written at output[n].
            ReadFile(h, output, outputSize - 1, &n, nullptr);
            output[n] = 0;
            CloseHandle(h);
        }
    }
    return command[0] == 't' ? EnvNumber("QB_RECORD_TEST_RESULT") : EnvNumber("QB_RECORD_RESULT");
}

extern "C" BOOL WINAPI RecorderBusy(void)
{
    return EnvNumber("QB_RECORD_BUSY");
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}
