// Helpers for the tests: the real main window in the test process, answers to
// modal dialogs, a scratch area on C:, dropped files, real key input and the
// recording archiver libraries.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "app/appstate.h"

// ---- The main window, hidden, in the test process -------------------------

// Creates the real main window as start-up does, but hidden and without
// reading a state file: settings are the defaults (work folder C:\qbwork\,
// output folder C:\), archiverMask 7. The program path is C:\qbprog\Quorbel.exe,
// so the state file would be C:\qbprog\Quorbel.QBQ. Its caption is
// "  Quorbel (test)", so that no second start hands its paths to it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Destroys the window through WM_DESTROY and swallows the quit message.
    void DestroyMainWindow();
    // The list's entries, in order.
    std::vector<std::string> ListEntries();
    void SetListEntries(const std::vector<std::string>& entries);
    std::vector<int> SelectedIndexes();
    // Dispatches pending messages of this thread (timers, posted commands).
    void Pump(int milliseconds = 0);
};

// Builds the state as above without a test fixture (for tests of their own shape).
void CreateTestMainWindow(unsigned archiverMask = 7);

// ---- Modal dialogs ---------------------------------------------------------

// What a dialog showed when it was answered.
struct DialogSeen {
    bool shown = false;
    std::string title;
    std::string message;                 // text of control 120, or of the edit 112
    std::string messageUtf8;             // the same as UTF-8, read as UTF-16 (real names included)
    bool unicode = false;                // the dialog was opened as a Unicode one
    std::string buttonText[3];           // 121, 122, 123 (or 2 and 3 in the result dialog)
    bool buttonVisible[3] = {};
    RECT rect = {};
    std::string heading;                 // the failed result's heading (116), or empty
    bool warningIcon = false;            // its icon control (115) holds an icon
};

// Answers the next dialog that becomes active on this thread by pressing the
// control with the given id (IDCANCEL cancels; 0 leaves it to `custom`).
// Several answers queue up in order. `seen` receives what it showed.
void AnswerNextDialog(int buttonId, DialogSeen* seen = nullptr);
// Answers with a right click: WM_CONTEXTMENU on the button, as the right button does.
void AnswerNextDialogRight(int buttonId, DialogSeen* seen = nullptr);
// Calls `act` with the dialog's window when it becomes active; act must end it.
void OnNextDialog(void (*act)(HWND dialog, void* data), void* data);
// Drops any answers that were not used; returns how many were left.
int ForgetDialogAnswers();
// Number of dialogs that were answered since the last call.
int DialogsAnswered();

// ---- Scratch files on the prefix's C: drive --------------------------------

bool MakeFolder(const std::string& path);          // with its parents
bool MakeFile(const std::string& path, const std::string& content = "x");
bool RemoveTree(const std::string& path);          // file or folder, quietly
bool Exists(const std::string& path);
std::string ReadWholeFile(const std::string& path);
// The folder of the running test program, with a trailing backslash.
std::string TestProgramFolder();
// The full path of a library of the build (bin\ beside tests\), such as the real 7-zip32.dll.
std::string BuiltLibrary(const char* name);

// ---- Real names (names CP932 may lack) ----------------------------------------

// UTF-8 of a real name, for failure messages and UTF-8 commands.
std::string Utf8Of(const std::wstring& real);
// Makes a file (and its folder) by its real name.
bool MakeWideFile(const std::wstring& path, const std::string& content = "x");
// Removes a folder with everything in it by real names (RemoveTree goes by
// CP932 names, which such files lack).
void RemoveWideTree(const std::wstring& path);
// The CP932 path that opens the same file: each component CP932 lacks by
// the short name the system gives it, worked out here without the program.
std::string ShortFormOf(const std::wstring& real);

// ---- Drag and drop ---------------------------------------------------------

// A drop handle (DROPFILES, ANSI names) for the given paths.
HDROP MakeDrop(const std::vector<std::string>& paths);
// Sends WM_DROPFILES with such a handle to a window (the receiver frees it).
void SendDrop(HWND target, const std::vector<std::string>& paths);

// ---- Real input ------------------------------------------------------------

// Presses (down) or releases a key with SendInput.
void SendKey(WORD key, bool down);
// Holds a set of keys for its lifetime.
struct KeysHeld {
    explicit KeysHeld(std::vector<WORD> keys);
    ~KeysHeld();
    std::vector<WORD> keys;
};
// Moves the mouse to a screen point and clicks a button with SendInput.
void SendMouseClick(int x, int y, bool right);

// ---- The recording archiver libraries --------------------------------------

// Points the state at the recording UNLHA32.DLL and 7-zip32.dll beside the
// test program (recording\), with a fresh log, results 0, not busy.
// With utf8, the recorders with the UTF-8 command entry (recording-utf8\),
// logged as "<library> UTF-8\t<command>".
void UseRecordingArchivers(bool utf8 = false);
// Behaviour of the recorders, read at every call through environment variables.
struct RecorderBehaviour {
    int busy = 0;            // answer of the busy query
    int result = 0;          // result of a main command
    int testResult = 0;      // result of a test command ("t ...")
    bool createOutput = false;  // create the destination a command names
    std::string output;      // text written into the output buffer
    bool pump = false;       // the command runs the caller's messages meanwhile
};
void SetRecorderBehaviour(const RecorderBehaviour& behaviour);
// Commands received since UseRecordingArchivers, in order; each is
// "<library file name>\t<command bytes>".
std::vector<std::string> RecordedCommands();
// Only the command bytes of the last recorded command ("" when none).
std::string LastCommand();

// ---- The clipboard ---------------------------------------------------------

// The clipboard's CF_TEXT, "<none>" when it holds none, "<not opened>".
std::string ClipboardText();
// Puts CP932 bytes on the clipboard as CF_TEXT; none empties it.
void SetClipboardText(const char* text);
// Puts CP932 bytes on the clipboard as CF_UNICODETEXT only.
void SetClipboardUnicode(const std::string& cp932);

// ---- The history combos ----------------------------------------------------

// The entries of combo c (0 destCombo, 1 filterCombo), in order.
std::vector<std::string> History(int c);
// The text of combo c's edit.
std::string EditText(int c);

// ---- Texts -----------------------------------------------------------------

// A CP932 text into a UTF-16 buffer of the state (kPathSize units), and back.
void SetWide(wchar_t* to, const char* cp932);
std::string Cp932Of(const wchar_t* real);

// Entries as "[a][b]" in UTF-8, for failure messages.
std::string Joined(const std::vector<std::string>& v);

// CP932 bytes of a literal in this file's source (the build makes every
// literal CP932), for readable failure messages in UTF-8.
std::string Utf8(const std::string& cp932);
