// The dispatcher: every row of the command table given as a WM_COMMAND, with
// Ctrl and Shift pressed for real where the row reads them; the messages of
// the main window procedure; the right click on the execute button.
#include "tests/support/testsupport.h"
#include "app/startup.h"
#include "job/explorer.h"
#include "lists/entries.h"
#include "lists/filelist.h"
#include "ui/dispatch.h"
#include "ui/resource.h"
#include "util/widepath.h"
#include "workfile/workfile.h"
#include "workfile/worklist.h"
#include <algorithm>
#include <string.h>

namespace {

// Where the tests show the main window: away from the top-left corner, where
// the hidden windows of other tests stand and their dialogs open.
const int kShownX = 700, kShownY = 480;

// Each test of the fixture works inside this folder. SetUp and TearDown both remove it, so files
// left behind by an aborted run cannot satisfy a check such as "no state file".
const char kScratch[] = "C:\\qbdispatch";
// Written as a command line, quotes included, because SetUp passes it through SplitCommandLine to
// get the program path. The state file and the help file of the rows are then expected in this
// prog folder.
const char kProgram[] = "\"C:\\qbdispatch\\prog\\Quorbel.exe\"";
// Ends in a backslash, as the folder settings do here. The Explorer row expects the same folder
// quoted and without that backslash.
const char kWorkFolder[] = "C:\\qbdispatch\\work\\";
const char kSource[] = "C:\\qbdispatch\\src\\a.txt";
const char kSourceB[] = "C:\\qbdispatch\\src\\b.txt";
const char kSourceC[] = "C:\\qbdispatch\\src\\c.txt";

// ---- What the rows did, seen through the seams and the windows ----

// "file [parameters]" of every ShellExecuteA, and "(W) file [parameters]" in
// UTF-8 of every ShellExecuteW.
std::vector<std::string> shellCalls;
// The kind of every beep, in order. Checks compare the whole vector, so a second beep fails a row
// just as a missing one does.
std::vector<UINT> beeps;
std::vector<std::string> helpTopics;   // what HtmlHelp was asked to show, in UTF-8
// Makes RecordHelp report failure, which sends the program down its other route: opening the help
// file through the shell.
bool htmlHelpMissing;

// A program in a folder CP932 lacks, for the help file beside it.
const wchar_t kFolderOutsideCp932[] = L"C:\\qbdispatch\\Séance-자동";
// The setups that need it put this pointer into app.programPathW. Reset sets that back to null,
// and the program then goes by the narrow path from the command line.
const wchar_t kProgramOutsideCp932[] = L"C:\\qbdispatch\\Séance-자동\\Quorbel.exe";

// The folder with its own short name as the volume gives it (the folders
// above it keep their names, which CP932 holds).
std::string ShortFolderOutsideCp932()
{
    // The folder has to exist for this call, so the row's setup creates it and the check calls
    // this function only afterwards. With no backslash in the buffer the result ends in "?", which
    // can match no real path, and the row fails with a readable text.
    wchar_t shortPath[MAX_PATH] = L"";
    GetShortPathNameW(kFolderOutsideCp932, shortPath, MAX_PATH);
    // The pointer is to the last backslash itself, so the name is appended with its separator: a
    // short path ending in \NAME~1 gives C:\qbdispatch\NAME~1.
    const wchar_t* name = wcsrchr(shortPath, L'\\');
    return "C:\\qbdispatch" + Utf8Of(name ? name : L"?");
}

// A volume without short names.
DWORD WINAPI NoShortNames(LPCWSTR, LPWSTR, DWORD) { return 0; }

// Takes the place of HtmlHelp. The number in brackets is the command it was called with; the
// checks here expect 0 throughout.
HWND WINAPI RecordHelp(HWND, LPCWSTR file, UINT command, DWORD_PTR)
{
    // Recorded before the success or failure is chosen, so a failed attempt is counted too. The F1
    // test relies on this when it expects one topic with htmlHelpMissing set.
    helpTopics.push_back(Utf8Of(file) + " [" + std::to_string(command) + "]");
    return htmlHelpMissing ? nullptr : (HWND)42;
}

// Null parameters are recorded as "[]", the same as empty ones, so the checks do not tell the two
// apart.
HINSTANCE WINAPI RecordShell(HWND, LPCSTR, LPCSTR file, LPCSTR parameters, LPCSTR, INT)
{
    shellCalls.push_back(std::string(file) + " [" + (parameters ? parameters : "") + "]");
    // ShellExecute reports success with a value above 32. 42 therefore makes the caller go on as
    // if the program had started.
    return (HINSTANCE)42;
}

// The "(W)" prefix keeps the wide calls apart from the narrow ones in the shared vector, so a
// check also fails when the right file was opened through the wrong function.
HINSTANCE WINAPI RecordShellW(HWND, LPCWSTR, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT)
{
    shellCalls.push_back("(W) " + Utf8Of(file) + " [" + (parameters ? Utf8Of(parameters) : "") + "]");
    return (HINSTANCE)42;
}

// Records instead of sounding, which lets a check tell a refusal with MB_ICONHAND from a command
// that silently did nothing.
BOOL WINAPI RecordBeep(UINT kind)
{
    beeps.push_back(kind);
    return TRUE;
}

// NoSleep takes the waiting out of the Explorer code. NoExplorerWindows answers every window
// search with null, so the result does not depend on which folders happen to be open on the
// desktop.
void WINAPI NoSleep(DWORD) {}
HWND WINAPI NoExplorerWindows(HWND, HWND, LPCSTR, LPCSTR) { return nullptr; }

// TTM_ACTIVATE as the tooltip received it (-1 none).
WNDPROC tooltipProc;
int tooltipActivated = -1;
// The window procedure SetUp puts in front of the tooltip's own. It notes the last TTM_ACTIVATE
// and hands each message on, so the tooltip goes on working.
LRESULT CALLBACK RecordTooltip(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TTM_ACTIVATE) tooltipActivated = (int)wParam;
    return CallWindowProcA(tooltipProc, window, message, wParam, lParam);
}

// Static and writable: app.commandLine is set to this buffer, and SplitCommandLine receives it
// without const along with the places for path, extension and arguments. A local array in SetUp
// would be gone before the test body runs.
char commandLine[kPathSize];
// What the answered dialogs showed. The first dialog of a row goes to index 0 and a second one,
// such as the file dialog after a question, to index 1. Reset clears both, so shown is true only
// for a dialog of the current row.
DialogSeen seen[2];

// The text in CP932 bytes, as the comparisons with narrow literals need it. Failure messages pass
// it through Utf8 where Japanese text may occur.
std::string Text(HWND window)
{
    char text[kMessageSize] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Index 0 is the combo with the destination edit, index 1 the one with the wildcard edit, the same
// numbers as in app.activeCombo.
std::vector<std::string> ComboEntries(int combo)
{
    std::vector<std::string> entries;
    int n = (int)SendMessageA(app.combo[combo], CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        char text[kPathSize] = "";
        // CB_GETLBTEXT is given no buffer size, so the entries a test puts into a combo must be
        // shorter than kPathSize.
        SendMessageA(app.combo[combo], CB_GETLBTEXT, i, (LPARAM)text);
        entries.push_back(text);
    }
    return entries;
}

// Resetting a combo can empty its edit as well. Setups that need an edit text therefore call
// SetWindowTextA after this function, and Reset follows the same order. An empty vector just
// clears the history.
void SetComboEntries(int combo, const std::vector<std::string>& entries)
{
    SendMessageA(app.combo[combo], CB_RESETCONTENT, 0, 0);
    for (const std::string& e : entries) SendMessageA(app.combo[combo], CB_ADDSTRING, 0, (LPARAM)e.c_str());
}

// The list as given, with the entries at the indexes in `selected` selected.
void List(const std::vector<std::string>& entries, const std::vector<int>& selected = {})
{
    SendMessageA(app.fileList, LB_RESETCONTENT, 0, 0);
    for (const std::string& e : entries) SendMessageA(app.fileList, LB_ADDSTRING, 0, (LPARAM)e.c_str());
    for (int i : selected) SendMessageA(app.fileList, LB_SETSEL, TRUE, i);
    // The entries went straight to the list box, past the program's own functions, so the count
    // has to be set by hand to agree with them. The count label is not touched; Reset calls
    // RefreshList for that.
    app.listCount = (int)entries.size();
}

// Reads the control and not the program's own count, so a check sees what a user would see in the
// list, in its order.
std::vector<std::string> Entries()
{
    std::vector<std::string> entries;
    int n = (int)SendMessageA(app.fileList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        char text[kPathSize] = "";
        SendMessageA(app.fileList, LB_GETTEXT, i, (LPARAM)text);
        entries.push_back(text);
    }
    return entries;
}

// LB_GETSEL gives a positive value for a selected entry, 0 for an unselected one and -1 on error.
// The test for "greater than 0" keeps an error from counting as selected.
std::vector<int> Selected()
{
    std::vector<int> result;
    int n = (int)SendMessageA(app.fileList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i)
        if (SendMessageA(app.fileList, LB_GETSEL, i, 0) > 0) result.push_back(i);
    return result;
}

// For failure texts: two entries a and b become "[a | b]" and no entries become "[]". The
// comparisons themselves are made on the vectors, so this format decides nothing.
std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v) s += (s.empty() ? "" : " | ") + e;
    return "[" + s + "]";
}

// Each check returns "" when the row did what it says, else what it saw.
std::string Expect(bool ok, const std::string& got) { return ok ? std::string() : got; }
// Compares the full list in order, so the sort rows and the remove rows can share it. Like the
// other checks it returns an empty string on success, which lets a row join several checks with +
// and still get "" when all of them hold.
std::string ExpectList(const std::vector<std::string>& expected)
{
    return Expect(Entries() == expected, "list " + Utf8(Join(Entries())));
}
// Separates a dialog with the wrong title from no dialog at all. The title is compared in CP932
// and turned into UTF-8 only for the message.
std::string ExpectDialogTitle(const char* title)
{
    return Expect(seen[0].shown && seen[0].title == title,
                  seen[0].shown ? "dialog titled " + Utf8(seen[0].title) : "no dialog");
}
// For commands that must not ask anything. The seen dialog is filled only by a prepared answer.
std::string ExpectNoDialog()
{
    return Expect(!seen[0].shown, "dialog " + Utf8(seen[0].title));
}

// Waits until GetAsyncKeyState shows the keys down (or up): under load the
// input from SendInput can take a while to arrive.
bool KeysSeen(const std::vector<WORD>& keys, bool down)
{
    // 600 tries of 5 ms make 3 seconds of waiting at most. With no keys in the list the first
    // round already succeeds, so rows without keys lose no time.
    for (int waited = 0; waited < 3000; waited += 5) {
        bool all = true;
        // Only the top bit says that a key is down now. For several keys all of them must be in
        // the wanted state in the same round.
        for (WORD key : keys) all = all && (((GetAsyncKeyState(key) & 0x8000) != 0) == down);
        if (all) return true;
        Sleep(5);
    }
    return false;
}

// Writes a work file w1.QBQ in the work folder whose list holds kSource.
void WriteWorkFile()
{
    // Goes into the list first because the file is written from the program's current state. Rows
    // that use this function put kSourceB into the list afterwards: opening the file then leaves
    // only kSource, while adding it gives kSourceB and kSource.
    List({ kSource });
    TransferWorkFile("C:\\qbdispatch\\work\\w1.QBQ", 0);
    strcpy(app.settings.workFolder, kWorkFolder);
    // Comes last, since the work folder must be set and the file be there before the menu is
    // filled. IDM_WORKLIST_FIRST is then the item for w1, and the item seven places on has no
    // text.
    FillWorkListMenu();
}

// One row of the command table. EveryRowDoesWhatItSays runs setup after Reset and before the keys
// go down, and check after they are up again. Both are plain function pointers, so the lambdas can
// capture nothing and talk through app, seen and the recorded vectors.
struct CommandCase {
    const char* what;
    // The whole wParam of the WM_COMMAND: the id in the low word and, for combos and buttons, the
    // notification code in the high word. A plain id has notification code 0.
    uint32_t command;
    std::vector<WORD> keys;     // held with SendInput while the command runs
    void (*setup)();
    std::string (*check)();
};

// clang-format off
const CommandCase kCommandCases[] = {
    // ---- Work-list items ----
    { "work-list item opens the work file", IDM_WORKLIST_FIRST, {},
      [] { WriteWorkFile(); List({ kSourceB }); },
      [] { return ExpectList({ kSource }) + Expect(Text(app.mainWindow) == "  Quorbel  w1", Text(app.mainWindow)); } },
    { "work-list item with Ctrl adds its lists", IDM_WORKLIST_FIRST, { VK_CONTROL },
      [] { WriteWorkFile(); List({ kSourceB }); },
      [] { return ExpectList({ kSourceB, kSource }); } },
    { "work-list item without text does nothing", IDM_WORKLIST_FIRST + 7, {},
      [] { WriteWorkFile(); List({ kSourceB }); },
      [] { return ExpectList({ kSourceB }); } },

    // ---- File menu ----
    { "save the state now", IDM_SAVESTATE, {},
      [] { app.stateSaveSuppressed = 0; },
      [] { return Expect(Exists("C:\\qbdispatch\\prog\\Quorbel.QBQ"), "no state file")
                + Expect(app.stateSaveSuppressed == 1, "suppressed " + std::to_string(app.stateSaveSuppressed)); } },
    { "save the state now with Ctrl saves again at exit", IDM_SAVESTATE, { VK_CONTROL },
      [] { app.stateSaveSuppressed = 1; },
      [] { return Expect(Exists("C:\\qbdispatch\\prog\\Quorbel.QBQ"), "no state file")
                + Expect(app.stateSaveSuppressed == 0, "suppressed " + std::to_string(app.stateSaveSuppressed)); } },
    { "save the work file in place", IDM_SAVEWORK, {},
      [] { strcpy(app.workName, "w2"); List({ kSourceC }); },
      [] { return Expect(Exists("C:\\qbdispatch\\work\\w2.QBQ"), "no w2.QBQ"); } },
    { "save the work file as", IDM_SAVEWORKAS, {},
      [] { AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle(" ワーク を保存"); } },
    { "open a work file", IDM_OPENWORK, {},
      [] { AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle(" ワーク を開く"); } },
    { "open a work file with Ctrl adds it", IDM_OPENWORK, { VK_CONTROL },
      [] { AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle(" ワーク の追加"); } },

    // ---- Help and settings menus ----
    { "help file beside the program", IDM_HELP, {}, [] {},
      [] { return Expect(shellCalls == std::vector<std::string>{ "(W) C:\\qbdispatch\\prog\\Quorbel.chm []" },
                         Join(shellCalls)); } },
    { "help file beside a program in a folder CP932 lacks: the viewer gets its short name", IDM_HELP, {},
      [] { CreateDirectoryW(kFolderOutsideCp932, nullptr); app.programPathW = kProgramOutsideCp932; },
      [] { return Expect(shellCalls == std::vector<std::string>{ "(W) " + ShortFolderOutsideCp932() + "\\Quorbel.chm []" },
                         Join(shellCalls)) + Expect(helpTopics.empty(), Join(helpTopics)); } },
    { "help file beside a program in a folder CP932 lacks, no short names: HTML Help shows it", IDM_HELP, {},
      [] { CreateDirectoryW(kFolderOutsideCp932, nullptr); app.programPathW = kProgramOutsideCp932;
           // Set after the folder exists, so the missing short name is the only difference from
           // the row before. Reset puts the real function back ahead of the next row.
           shortPathName = NoShortNames; },
      [] { return Expect(helpTopics == std::vector<std::string>{ u8"C:\\qbdispatch\\Séance-자동\\Quorbel.chm [0]" },
                         Join(helpTopics)) + Expect(shellCalls.empty(), Join(shellCalls)); } },
    { "output folder browser", IDM_OUTPUTFOLDER, {},
      [] { AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return Expect(seen[0].shown, "no browser")
                + Expect(strcmp(app.settings.outputFolder, "C:\\") == 0, app.settings.outputFolder); } },
    { "work path shown", IDM_WORKPATH, {},
      [] { AnswerNextDialog(IDC_ANSWER0, &seen[0]); },
      [] { return Expect(seen[0].message == std::string("現在\r\n") + kWorkFolder + "\r\n  で作業中です。",
                         Utf8(seen[0].message)); } },
    { "work path with Shift browses for the work folder", IDM_WORKPATH, { VK_SHIFT },
      [] { AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return Expect(seen[0].shown && seen[0].title != "  Quorbel", "dialog " + Utf8(seen[0].title))
                + Expect(strcmp(app.settings.workFolder, kWorkFolder) == 0, app.settings.workFolder); } },
    { "work path with Ctrl opens Explorer there, quoted", IDM_WORKPATH, { VK_CONTROL }, [] {},
      [] { return Expect(shellCalls == std::vector<std::string>{ "EXPLORER [\"C:\\qbdispatch\\work\"]" },
                         Join(shellCalls)); } },
    { "work path with Ctrl on a missing folder beeps", IDM_WORKPATH, { VK_CONTROL },
      [] { strcpy(app.settings.workFolder, "C:\\qbdispatch\\missing\\"); },
      [] { return Expect(shellCalls.empty() && beeps == std::vector<UINT>{ MB_ICONHAND }, Join(shellCalls)); } },
    { "work path with Ctrl on a program does not run it", IDM_WORKPATH, { VK_CONTROL },
      [] { strcpy(app.settings.workFolder, kSource); },
      [] { return Expect(shellCalls.empty() && beeps == std::vector<UINT>{ MB_ICONHAND }, Join(shellCalls)); } },

    // ---- Buttons of the main window ----
    { "format radio ZIP keeps the action and completes the destination", IDC_FORMAT_FIRST + 1, {},
      [] { List({ kSource }); app.settings.modeFlags = 16; },
      [] { return Expect(app.settings.modeFlags == 17, "modeFlags " + std::to_string(app.settings.modeFlags))
                + Expect(Text(app.destEdit) == "C:\\a.exe", "destination " + Text(app.destEdit)); } },
    { "format radio 7z", IDC_FORMAT_FIRST + 2, {},
      [] { List({ kSource }); app.settings.modeFlags = 1; },
      [] { return Expect(app.settings.modeFlags == 2, "modeFlags " + std::to_string(app.settings.modeFlags))
                + Expect(Text(app.destEdit) == "C:\\a.7z", "destination " + Text(app.destEdit)); } },
    { "format radio LZH", IDC_FORMAT_FIRST + 0, {},
      [] { List({ kSource }); app.settings.modeFlags = 2; },
      [] { return Expect(app.settings.modeFlags == 0, "modeFlags " + std::to_string(app.settings.modeFlags))
                + Expect(Text(app.destEdit) == "C:\\a.lzh", "destination " + Text(app.destEdit)); } },
    { "action button: compress to extract", IDC_ACTION, {},
      [] { app.settings.modeFlags = 2; },
      [] { return Expect(app.settings.modeFlags == 10, "modeFlags " + std::to_string(app.settings.modeFlags))
                + Expect(Text(app.actionButton) == "解 凍", Utf8(Text(app.actionButton))); } },
    { "action button: extract to self-extracting", IDC_ACTION, {},
      [] { app.settings.modeFlags = 10; },
      [] { return Expect(app.settings.modeFlags == 18, "modeFlags " + std::to_string(app.settings.modeFlags))
                + Expect(Text(app.actionButton) == "SFX圧縮", Utf8(Text(app.actionButton))); } },
    { "action button: self-extracting to compress", IDC_ACTION, {},
      [] { app.settings.modeFlags = 18; },
      [] { return Expect(app.settings.modeFlags == 2, "modeFlags " + std::to_string(app.settings.modeFlags))
                + Expect(Text(app.actionButton) == "圧 縮", Utf8(Text(app.actionButton))); } },
    { "destination button cancelled", IDC_DESTBUTTON, {},
      [] { SetWindowTextA(app.destEdit, "C:\\qbdispatch\\kept.lzh"); AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return Expect(seen[0].shown, "no picker")
                + Expect(Text(app.destEdit) == "C:\\qbdispatch\\kept.lzh", Text(app.destEdit)); } },
    { "select files button", IDC_SELECTFILES, {},
      [] { AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle("　ソースファイルの選択"); } },
    { "execute runs the job", IDC_EXECUTE, {},
      [] { List({ kSource }); app.settings.modeFlags = 1;
           // The hover index starts at 5 so that the check can see it change: after the job it
           // must be 0x20000, the value for the mouse being on no entry.
           SetWindowTextA(app.destEdit, "C:\\qbdispatch\\out\\a.zip"); app.hoverIndex = 5; },
      [] { return Expect(RecordedCommands().size() == 1, "commands " + Join(RecordedCommands()))
                + Expect(app.hoverIndex == 0x20000, "hoverIndex " + std::to_string(app.hoverIndex))
                + Expect(app.rightClickLevel == 0, "level " + std::to_string(app.rightClickLevel)); } },
    { "execute with Shift only completes the destination", IDC_EXECUTE, { VK_SHIFT },
      [] { List({ kSource }); app.settings.modeFlags = 1; SetWindowTextA(app.destEdit, "C:\\qbdispatch\\out\\"); },
      [] { return Expect(RecordedCommands().empty(), "commands " + Join(RecordedCommands()))
                + Expect(Text(app.destEdit) == "C:\\qbdispatch\\out\\a.zip", Text(app.destEdit)); } },

    // ---- Combo notifications and the history menu ----
    { "drop-down of the wildcard combo", MAKEWPARAM(IDC_FILTERCOMBO, CBN_DROPDOWN), {},
      [] { SetWindowTextA(app.filterEdit, "*.keep"); },
      [] { return Expect(app.activeCombo == 1, "activeCombo " + std::to_string(app.activeCombo))
                + Expect((app.comboEditState >> 28) == 1, "state " + std::to_string(app.comboEditState))
                + Expect(Cp932Of(app.comboEditText) == "*.keep", Cp932Of(app.comboEditText)); } },
    { "cancelled drop-down of the destination combo restores the edit", MAKEWPARAM(IDC_DESTCOMBO, CBN_SELENDCANCEL), {},
      [] { SetWindowTextA(app.destEdit, "C:\\keep.lzh");
           // The drop-down has to come before the cancel, as it is what keeps the edit text.
           // C:\keep.lzh is kept here, C:\typed.lzh then replaces it in the edit, and the row's
           // cancel must bring the first one back.
           SendMessageA(app.mainWindow, WM_COMMAND, MAKEWPARAM(IDC_DESTCOMBO, CBN_DROPDOWN), 0);
           // Stands for what the edit holds after the user moved through the open list. Without
           // this change the check on C:\keep.lzh would hold even if nothing were restored.
           SetWindowTextA(app.destEdit, "C:\\typed.lzh"); },
      [] { MSG msg;
           while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
           // The loop before this has emptied the thread's message queue, so a restore that was
           // posted and not done at once has taken place by the time the edit is read.
           return Expect(app.activeCombo == 0, "activeCombo " + std::to_string(app.activeCombo))
                + Expect(Text(app.destEdit) == "C:\\keep.lzh", Text(app.destEdit)); } },
    { "add the edit text to the history", IDM_COMBO_ADD, {},
      [] { app.activeCombo = 0; SetWindowTextA(app.destEdit, "C:\\qbdispatch\\x.lzh"); },
      [] { return Expect(ComboEntries(0) == std::vector<std::string>{ "C:\\qbdispatch\\x.lzh" }, Join(ComboEntries(0))); } },
    { "delete the edit text from the history", IDM_COMBO_DELETE, {},
      [] { app.activeCombo = 1; SetComboEntries(1, { "*.a", "*.b" }); SetWindowTextA(app.filterEdit, "*.a"); },
      [] { return Expect(ComboEntries(1) == std::vector<std::string>{ "*.b" }, Join(ComboEntries(1))); } },
    { "sort the history", IDM_COMBO_SORT, {},
      [] { app.activeCombo = 1; SetComboEntries(1, { "*.b", "*.c", "*.a" }); },
      [] { return Expect(ComboEntries(1) == std::vector<std::string>{ "*.a", "*.b", "*.c" }, Join(ComboEntries(1))); } },
    { "sort the history with Shift descends", IDM_COMBO_SORT, { VK_SHIFT },
      [] { app.activeCombo = 1; SetComboEntries(1, { "*.b", "*.c", "*.a" }); },
      [] { return Expect(ComboEntries(1) == std::vector<std::string>{ "*.c", "*.b", "*.a" }, Join(ComboEntries(1))); } },
    { "copy the history", IDM_COMBO_COPY, {},
      [] { app.activeCombo = 0; SetComboEntries(0, { "C:\\a.lzh", "C:\\b.zip" }); },
      [] { return Expect(ClipboardText() == "C:\\a.lzh\r\nC:\\b.zip", ClipboardText()); } },
    { "copy the history with Shift saves it", IDM_COMBO_COPY, { VK_SHIFT },
      [] { app.activeCombo = 0; SetComboEntries(0, { "C:\\a.lzh" }); AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle("リストの保存"); } },
    { "paste into the history", IDM_COMBO_PASTE, {},
      [] { app.activeCombo = 0; SetClipboardText("C:\\p1.lzh\r\nC:\\p2.lzh"); },
      [] { return Expect(ComboEntries(0) == std::vector<std::string>{ "C:\\p1.lzh", "C:\\p2.lzh" }, Join(ComboEntries(0))); } },
    { "paste into the history with Shift reads a list text", IDM_COMBO_PASTE, { VK_SHIFT },
      [] { app.activeCombo = 0; AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle("リストの追加"); } },
    { "clear the history after the question", IDM_COMBO_CLEAR, {},
      [] { app.activeCombo = 0; SetComboEntries(0, { "C:\\a.lzh" }); SetWindowTextA(app.destEdit, "C:\\e.lzh");
           // Answer 0 is the one that clears the history. The edit text differs from the entry, so
           // the check can show that clearing the history leaves the edit as it was.
           AnswerNextDialog(IDC_ANSWER0, &seen[0]); },
      [] { return Expect(ComboEntries(0).empty(), Join(ComboEntries(0)))
                + Expect(seen[0].message.find("出力先") != std::string::npos, Utf8(seen[0].message))
                + Expect(Text(app.destEdit) == "C:\\e.lzh", Text(app.destEdit)); } },
    { "clear the history with Ctrl asks nothing", IDM_COMBO_CLEAR, { VK_CONTROL },
      [] { app.activeCombo = 1; SetComboEntries(1, { "*.a" }); },
      [] { return Expect(ComboEntries(1).empty(), Join(ComboEntries(1))) + ExpectNoDialog(); } },
    { "history command without an active combo does nothing", IDM_COMBO_CLEAR, { VK_CONTROL },
      [] { app.activeCombo = -1; SetComboEntries(0, { "C:\\a.lzh" }); List({ kSource }); },
      [] { return Expect(ComboEntries(0).size() == 1, Join(ComboEntries(0))) + ExpectList({ kSource }); } },
    { "open the destination in Explorer", IDM_COMBO_OPEN, {},
      [] { SetWide(app.comboMenuText, kSource); },
      [] { return Expect(shellCalls == std::vector<std::string>{
                             std::string("EXPLORER [/N, /SELECT,") + kSource + "]" }, Join(shellCalls))
                + Expect(beeps.empty(), "beeped"); } },
    { "open a destination CP932 lacks in Explorer by its real path", IDM_COMBO_OPEN, {},
      [] { MakeWideFile(L"C:\\qbdispatch\\Séance-자동\\a.lzh");
           // Copied as wide text, since SetWide starts from a narrow string and this name has no
           // narrow form. The file was created just before because a missing destination only
           // beeps, as the next row shows.
           wcscpy(app.comboMenuText, L"C:\\qbdispatch\\Séance-자동\\a.lzh"); },
      [] { return Expect(shellCalls == std::vector<std::string>{
                             u8"(W) EXPLORER [/N, /SELECT,C:\\qbdispatch\\Séance-자동\\a.lzh]" }, Join(shellCalls))
                + Expect(beeps.empty(), "beeped"); } },
    { "open a missing destination beeps", IDM_COMBO_OPEN, {},
      [] { SetWide(app.comboMenuText, "C:\\qbdispatch\\missing.lzh"); },
      [] { return Expect(shellCalls.empty() && beeps == std::vector<UINT>{ MB_ICONHAND }, Join(shellCalls)); } },
    { "restore the combo edit", IDM_RESTORECOMBO, {},
      [] { app.activeCombo = 1; SetWide(app.comboEditText, "*.back"); app.comboEditState = (1u << 28) | (2u << 16) | 1; },
      [] { return Expect(Text(app.filterEdit) == "*.back", Text(app.filterEdit))
                + Expect(app.comboEditState >> 28 == 0, "count " + std::to_string(app.comboEditState >> 28)); } },

    // ---- Edit menu, the list's popup and the clear button ----
    { "invert the selection", IDM_INVERT, {},
      [] { List({ "C:\\a", "C:\\b", "C:\\c" }, { 1 }); },
      [] { return Expect(Selected() == std::vector<int>{ 0, 2 }, "selection"); } },
    { "remove the selected entries", IDM_REMOVESEL, {},
      [] { List({ "C:\\a", "C:\\b", "C:\\c" }, { 1 }); },
      [] { return ExpectList({ "C:\\a", "C:\\c" }); } },
    { "remove the unselected entries with Shift", IDM_REMOVESEL, { VK_SHIFT },
      [] { List({ "C:\\a", "C:\\b", "C:\\c" }, { 1 }); },
      [] { return ExpectList({ "C:\\b" }); } },
    { "copy the list", IDM_COPY, {},
      [] { List({ "C:\\a", "C:\\b" }, { 1 }); },
      [] { return Expect(ClipboardText() == "C:\\a\r\nC:\\b", ClipboardText()) + ExpectNoDialog(); } },
    { "copy the selection with Ctrl", IDM_COPY, { VK_CONTROL },
      [] { List({ "C:\\a", "C:\\b" }, { 1 }); },
      [] { return Expect(ClipboardText() == "C:\\b", ClipboardText()) + ExpectNoDialog(); } },
    { "copy with Ctrl and nothing selected: take the whole list", IDM_COPY, { VK_CONTROL },
      [] { List({ "C:\\a", "C:\\b" }); SetClipboardText("untouched"); AnswerNextDialog(IDC_ANSWER2, &seen[0]); },
      [] { return Expect(ClipboardText() == "C:\\a\r\nC:\\b", ClipboardText())
                + Expect(seen[0].buttonText[2] == "全てのリストを対象にする", Utf8(seen[0].buttonText[2])); } },
    { "copy with Ctrl and nothing selected: declined", IDM_COPY, { VK_CONTROL },
      [] { List({ "C:\\a", "C:\\b" }); SetClipboardText("untouched"); AnswerNextDialog(IDC_ANSWER0, &seen[0]); },
      [] { return Expect(ClipboardText() == "untouched", ClipboardText()) + Expect(seen[0].shown, "no question"); } },
    { "paste into the list", IDM_PASTE, {},
      [] { List({ "C:\\a" }); SetClipboardText("C:\\p"); },
      [] { return ExpectList({ "C:\\a", "C:\\p" }); } },
    { "sort the list", IDM_SORT, {},
      [] { List({ "D:\\a.txt", "C:\\y\\b.txt", "C:\\c.txt" }); },
      [] { return ExpectList({ "C:\\c.txt", "C:\\y\\b.txt", "D:\\a.txt" }); } },
    { "sort the list with Shift descends", IDM_SORT, { VK_SHIFT },
      [] { List({ "D:\\a.txt", "C:\\y\\b.txt", "C:\\c.txt" }); },
      [] { return ExpectList({ "D:\\a.txt", "C:\\y\\b.txt", "C:\\c.txt" }); } },
    { "sort the list with Ctrl by file name", IDM_SORT, { VK_CONTROL },
      [] { List({ "D:\\a.txt", "C:\\y\\b.txt", "C:\\c.txt" }); },
      [] { return ExpectList({ "D:\\a.txt", "C:\\y\\b.txt", "C:\\c.txt" }); } },
    { "sort the list with Ctrl and Shift by file name, descending", IDM_SORT, { VK_CONTROL, VK_SHIFT },
      [] { List({ "D:\\a.txt", "C:\\y\\b.txt", "C:\\c.txt" }); },
      [] { return ExpectList({ "C:\\c.txt", "C:\\y\\b.txt", "D:\\a.txt" }); } },
    { "save the list", IDM_SAVELIST, {},
      [] { List({ "C:\\a" }); AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle("リストの保存"); } },
    { "save the selection with Ctrl", IDM_SAVELIST, { VK_CONTROL },
      [] { List({ "C:\\a", "C:\\b" }, { 0 }); AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle("選択リストの保存"); } },
    { "save with Ctrl and nothing selected: the whole list", IDM_SAVELIST, { VK_CONTROL },
      [] { List({ "C:\\a" }); AnswerNextDialog(IDC_ANSWER2, &seen[0]); AnswerNextDialog(IDCANCEL, &seen[1]); },
      [] { return Expect(seen[1].shown && seen[1].title == "リストの保存", "second dialog " + Utf8(seen[1].title)); } },
    { "save with Ctrl and nothing selected: declined", IDM_SAVELIST, { VK_CONTROL },
      [] { List({ "C:\\a" }); AnswerNextDialog(IDC_ANSWER0, &seen[0]); },
      [] { return Expect(seen[0].shown, "no question") + Expect(DialogsAnswered() == 1, "a file dialog followed"); } },
    { "open a list text", IDM_OPENLIST, {},
      [] { AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle("リストの追加"); } },
    { "open a list text with Ctrl replaces", IDM_OPENLIST, { VK_CONTROL },
      [] { AnswerNextDialog(IDCANCEL, &seen[0]); },
      [] { return ExpectDialogTitle("リストの更新"); } },
    { "remove the entry of the popup", IDM_REMOVEONE, {},
      [] { List({ "C:\\a", "C:\\b", "C:\\c" }); app.popupContext = 2; },
      [] { return ExpectList({ "C:\\a", "C:\\c" }); } },
    { "clear the list", IDM_CLEARLIST, {},
      [] { List({ "C:\\a", "C:\\b" }, { 1 }); },
      [] { return ExpectList({}) + Expect(app.listCount == 0, "count " + std::to_string(app.listCount))
                + Expect(Text(app.countLabel) == "No List", Text(app.countLabel)); } },
    { "clear with Ctrl removes the selected", IDM_CLEARLIST, { VK_CONTROL },
      [] { List({ "C:\\a", "C:\\b" }, { 1 }); },
      [] { return ExpectList({ "C:\\a" }); } },
    { "clear with Shift removes the unselected", IDM_CLEARLIST, { VK_SHIFT },
      [] { List({ "C:\\a", "C:\\b" }, { 1 }); },
      [] { return ExpectList({ "C:\\b" }); } },
    { "clear button click", MAKEWPARAM(IDM_CLEARLIST, BN_CLICKED), {},
      [] { List({ "C:\\a" }); },
      [] { return ExpectList({}); } },
    { "popup cancel does nothing", IDM_POPUPCANCEL, {},
      [] { List({ "C:\\a" }, { 0 }); },
      [] { return ExpectList({ "C:\\a" }); } },
};
// clang-format on

}  // namespace

// Runs commands against the real main window while the calls that would leave the program are
// recorded. SetUp installs the recorders and the scratch files once for each test; Reset brings
// the window and app back to a known state between the rows of one test.
class Commands : public MainWindowTest {
protected:
    void SetUp() override
    {
        // Goes first: the tooltip that is given its recording procedure below has to exist by
        // then.
        MainWindowTest::SetUp();
        // A program path of this test's own, so that the state and help files land in its scratch folder.
        strcpy(commandLine, kProgram);
        app.commandLine = commandLine;
        // Fills app.programPath, from which the places of the state file and the help file follow.
        // The copy into the buffer must come first.
        SplitCommandLine(commandLine, &app.programPath, &app.programExt, &app.argText);
        // This folder lies inside the scratch folder, but its name does not fit into CP932. It is
        // therefore removed with the wide function, ahead of its parent.
        RemoveWideTree(kFolderOutsideCp932);
        RemoveTree(kScratch);
        MakeFolder("C:\\qbdispatch\\prog");
        MakeFolder("C:\\qbdispatch\\work");
        MakeFolder("C:\\qbdispatch\\out");
        MakeFile(kSource);
        MakeFile(kSourceB);
        MakeFile(kSourceC);
        // Jobs are recorded and no archiver is run. The rows for the execute button read the
        // result through RecordedCommands.
        UseRecordingArchivers();
        // Filled by position: shell, beep, HTML Help, wide shell. The order must follow the
        // members of the structure.
        dispatchCalls = { RecordShell, RecordBeep, RecordHelp, RecordShellW };
        helpTopics.clear();
        htmlHelpMissing = false;
        // The Explorer code has its own set of calls, filled by position as well. It shares the
        // shell recorders with the dispatcher, so both report into shellCalls. PostMessageA stays
        // the real function.
        explorerCalls = { RecordShell, NoSleep, PostMessageA, NoExplorerWindows, RecordShellW };
        // The old procedure is kept in tooltipProc because RecordTooltip needs it to pass messages
        // on.
        tooltipProc = (WNDPROC)SetWindowLongPtrA(app.tooltip, GWLP_WNDPROC, (LONG_PTR)RecordTooltip);
    }
    void TearDown() override
    {
        // The calls are global, so they must go back to the real ones here; otherwise a later test
        // in the same process would run with these recorders.
        dispatchCalls = kRealDispatchCalls;
        explorerCalls = kRealExplorerCalls;
        // Needed because one row puts NoShortNames here, and no Reset follows the last row of a
        // test.
        shortPathName = GetShortPathNameW;
        MainWindowTest::TearDown();
        RemoveWideTree(kFolderOutsideCp932);
        RemoveTree(kScratch);
    }
    // The window shown and in the foreground: keys from SendInput reach the
    // key state only while some window of the desktop has the foreground, and
    // a closed dialog of the hidden window leaves none.
    void ShowInForeground()
    {
        // Places and shows the window in one call; SWP_NOSIZE makes the two zeros for width and
        // height ignored.
        SetWindowPos(app.mainWindow, HWND_TOP, kShownX, kShownY, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(app.mainWindow);
        // Gives the window time to handle its activation messages before a test sets the focus or
        // sends keys.
        Pump(20);
    }
    // The state each row starts from.
    void Reset()
    {
        app.programPathW = nullptr;
        shortPathName = GetShortPathNameW;
        // The list is emptied by direct messages, and RefreshList then brings what the program
        // derives from the list into line with it.
        List({});
        RefreshList();
        SetComboEntries(0, {});
        SetComboEntries(1, {});
        SetWindowTextA(app.destEdit, "");
        SetWindowTextA(app.filterEdit, "");
        // Opening a work file adds its name to this title, as in "  Quorbel  w1", so it has to be
        // put back for the rows after it.
        SetWindowTextA(app.mainWindow, "  Quorbel");
        memset(app.settings.options, 0, sizeof app.settings.options);
        // 0 is LZH with the compress action. The low part holds the format (0 LZH, 1 ZIP, 2 7z); 8
        // added means extract and 16 self-extracting.
        app.settings.modeFlags = 0;
        strcpy(app.settings.workFolder, kWorkFolder);
        // This folder is why the format rows expect destinations such as C:\a.7z: they have the
        // source a.txt and an empty destination edit. The output folder row also checks that
        // cancelling leaves the value alone.
        strcpy(app.settings.outputFolder, "C:\\");
        strcpy(app.workName, "Quorbel");
        // -1 means that no combo is active, and history commands then do nothing. Rows about a
        // history set 0 or 1 themselves.
        app.activeCombo = -1;
        app.popupContext = 0;
        app.comboEditState = 0;
        // The plain save row sets this to 0 and expects 1, and the Ctrl row sets it to 1 and
        // expects 0. Each of them starts from the opposite value, so the check sees a change and
        // not a leftover.
        app.stateSaveSuppressed = 1;
        app.rightClickLevel = 0;
        // Removed so that a state file found by a check was written by the row itself and not by
        // an earlier one.
        DeleteFileA("C:\\qbdispatch\\prog\\Quorbel.QBQ");
        // Repeated here so that each row starts without recorded commands. The row for execute
        // with Shift expects none, although the row before it has just run a job.
        UseRecordingArchivers();
        shellCalls.clear();
        helpTopics.clear();
        beeps.clear();
        seen[0] = seen[1] = DialogSeen();
        // The result is dropped on purpose: the call is made for its effect on the count. The row
        // that declines to save compares the count with 1 and must not see dialogs of earlier
        // rows.
        DialogsAnswered();
    }
};

// Runs the table row by row in a fixed order: reset, foreground, setup, keys down, command, keys
// up, check. A row that fails its check is reported and the next one still runs; keys that do not
// arrive end the test.
TEST_F(Commands, EveryRowDoesWhatItSays)
{
    for (const CommandCase& c : kCommandCases) {
        Reset();
        ShowInForeground();
        c.setup();
        {
            // The keys are down for the life of this object. The block ends it right after the
            // command, and it is also destroyed when the assertion below leaves the function, so
            // no key stays down.
            KeysHeld keys(c.keys);
            // Without this wait the command could run before the keys have arrived and take its
            // plain branch, and the row would fail for no fault of the dispatcher.
            ASSERT_TRUE(KeysSeen(c.keys, true)) << c.what;
            // SendMessageA returns only when the command is finished, including the dialogs it
            // opened. The keys are thus held for all of the command's work.
            SendMessageA(app.mainWindow, WM_COMMAND, c.command, 0);
        }
        // A key that still counted as down would turn the next row into its Ctrl or Shift variant.
        ASSERT_TRUE(KeysSeen(c.keys, false)) << c.what;
        std::string problem = c.check();
        EXPECT_EQ("", problem) << c.what;
        // An unused answer means that an expected dialog did not open. Taking it back also keeps
        // it from answering a dialog of a later row.
        EXPECT_EQ(0, ForgetDialogAnswers()) << c.what << ": a prepared answer found no dialog";
    }
}

// Toggles each option from both starting values. The check covers all options, so a command that
// changes a neighbour is caught, and it looks at the window and the tooltip to see that the change
// takes effect at once.
TEST_F(Commands, OptionTogglesActAtOnce)
{
    for (int i = 0; i < kOptionCount; ++i) {
        for (int round = 0; round < 2; ++round) {
            Reset();
            // The round is the starting value: round 0 must end at 1 and round 1 at 0. Reset has
            // set the other options to 0, where they have to stay.
            app.settings.options[i] = round;
            tooltipActivated = -1;
            SendMessageA(app.mainWindow, WM_COMMAND, IDM_OPTION_FIRST + i, 0);
            int now = 1 - round;
            for (int k = 0; k < kOptionCount; ++k)
                EXPECT_EQ(k == i ? now : 0, app.settings.options[k]) << "toggling " << i << ", option " << k;
            // Read from the window's extended style and not from the option, since the option
            // alone would not prove that the window changed.
            bool topmost = (GetWindowLongA(app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            if (i == AlwaysOnTop) {
                EXPECT_EQ(now == 1, topmost) << "round " << round;
                EXPECT_TRUE(IsWindowVisible(app.mainWindow));
            }
            // Only the ListTips option may send TTM_ACTIVATE, and it must carry the new value. For
            // any other option the marker stays at the -1 set before the command.
            EXPECT_EQ(i == ListTips ? now : -1, tooltipActivated) << "toggling " << i;
        }
    }
    // Leaves the window in its normal place in the order, whatever the rounds above ended in, so
    // that it does not cover other windows.
    SetTopmost(app.mainWindow, 0);
}

// Calls HandleCommand directly, because its return value is part of what is checked. Sampling the
// keys and halving the level must happen for ids without a row as well, such as 999.
TEST_F(Commands, KeysAreSampledAndTheRightClickLevelHalvedForEveryCommand)
{
    // level is the right-click level before the command and result the value HandleCommand must
    // return. The starting levels 2, 1 and 0 must become 1, 0 and 0.
    struct { uint32_t command; std::vector<WORD> keys; int level; int result; } cases[] = {
        { 0, {}, 2, 0 },
        { 0, { VK_CONTROL }, 2, 0 },
        { 0, { VK_SHIFT }, 1, 0 },
        { 0, { VK_CONTROL, VK_SHIFT }, 0, 0 },
        { IDM_POPUPCANCEL, { VK_SHIFT }, 2, 0 },
        { 33623, {}, 2, 0 },
        { 33631, {}, 2, 0 },
        { 33640, { VK_CONTROL }, 2, 0 },
        { IDC_ACTIONGROUP, {}, 2, 0 },
        { 32776, {}, 2, 0 },
        { 32791, {}, 2, 0 },
        { 999, {}, 2, 0 },
        { IDM_INVERT, { VK_CONTROL }, 2, 1 },
        { IDM_RESTORECOMBO, {}, 2, 1 },
        { MAKEWPARAM(IDC_DESTCOMBO, CBN_EDITCHANGE), {}, 2, 1 },
    };
    ShowInForeground();
    for (const auto& c : cases) {
        Reset();
        // One selected entry, so that a command meant to do nothing would be noticed if it changed
        // the selection.
        List({ "C:\\a" }, { 0 });
        app.rightClickLevel = c.level;
        // Gives the combo commands a combo to work on, as Reset leaves none active.
        app.activeCombo = 1;
        std::string row = "command " + std::to_string(c.command) + " keys " + std::to_string(c.keys.size());
        int result;
        {
            KeysHeld keys(c.keys);
            ASSERT_TRUE(KeysSeen(c.keys, true)) << row;
            result = HandleCommand(c.command);
        }
        // The keys are already up when ctrlHeld and shiftHeld are compared below. The values must
        // therefore be the ones sampled during the command, not the present state of the keyboard.
        ASSERT_TRUE(KeysSeen(c.keys, false)) << row;
        bool ctrl = std::find(c.keys.begin(), c.keys.end(), VK_CONTROL) != c.keys.end();
        bool shift = std::find(c.keys.begin(), c.keys.end(), VK_SHIFT) != c.keys.end();
        EXPECT_EQ(c.result, result) << row;
        EXPECT_EQ(ctrl ? 1 : 0, app.ctrlHeld) << row;
        EXPECT_EQ(shift ? 1 : 0, app.shiftHeld) << row;
        // Integer division: a right click sets 2, the command it posts runs with 1, and the next
        // command is back at 0.
        EXPECT_EQ(c.level / 2, app.rightClickLevel) << row;
        // Inverting takes the only entry out of the selection, so this command is left out of the
        // check.
        if (c.command != IDM_INVERT) {
            EXPECT_EQ(std::vector<int>{ 0 }, Selected()) << row;
        }
    }
}

// The box is opened through its menu command and closed with answer 0. What it showed is then read
// from seen[0].
TEST_F(Commands, AboutBoxIsCaptionedWithTheVersion)
{
    Reset();
    AnswerNextDialog(IDC_ANSWER0, &seen[0]);
    SendMessageA(app.mainWindow, WM_COMMAND, IDM_ABOUT, 0);
    ASSERT_TRUE(seen[0].shown);
    EXPECT_EQ(std::string("  Quorbel   ") + QUORBEL_VERSION, seen[0].title);
    // Position 0, so the message has to begin with this text; what follows it is left open. The
    // compared text is CP932, like the message.
    EXPECT_EQ(0u, seen[0].message.find("\r\nファイルを圧縮 解凍 します。\r\n")) << Utf8(seen[0].message);
    // No mail address: an '@' that is a character (not the second byte of a double-byte one).
    bool address = false;
    for (size_t i = 0; i < seen[0].message.size(); ++i) {
        // In CP932 a trail byte can have the value of an ASCII character: ァ is 0x83 0x40, and 0x40
        // is '@'. After a lead byte the index is moved on once more, so the trail byte is not
        // looked at.
        if (IsDBCSLeadByteEx(932, (BYTE)seen[0].message[i])) ++i;
        else if (seen[0].message[i] == '@') address = true;
    }
    EXPECT_FALSE(address) << Utf8(seen[0].message);
    // With the second and third button hidden, the box offers only the first one, which is the
    // answer given above.
    EXPECT_FALSE(seen[0].buttonVisible[1]);
    EXPECT_FALSE(seen[0].buttonVisible[2]);
    // The title text is whole again afterwards.
    EXPECT_STREQ("  Quorbel", app.title);
    // The buffer of app.title holds a second string behind the first terminator: two spaces and
    // the version. strlen plus 1 reaches it, so this fails if the caption was put together in the
    // buffer and the terminator not put back.
    EXPECT_EQ(std::string("  ") + QUORBEL_VERSION, std::string(app.title + strlen(app.title) + 1));
}

// F1 opens the help page of the window in front: the main window's own page,
// in a question the page on jobs, in the result dialog the one on failures;
// without HTML Help the help file opens at its first page.
TEST_F(Commands, F1OpensThePageOfTheWindowInFront)
{
    // The key below is real input, which goes to the window in the foreground. Sent messages would
    // not need this step.
    ShowInForeground();
    Reset();
    SetFocus(app.fileList);
    // Down and up are sent as keyboard input and not as WM_HELP, so the way from the key to the
    // help call is covered too. The later parts send WM_HELP directly.
    SendKey(VK_F1, true);
    SendKey(VK_F1, false);
    // Real input: it can take seconds to arrive on a loaded machine.
    for (int waited = 0; waited < 15000 && helpTopics.empty(); waited += 20) Pump(20);
    // Goes on a little after the first topic, so that a second help call for the same key press
    // would be in the vector and fail the comparison.
    Pump(50);
    // The part after "::" is the page inside the help file; the number in brackets is the command
    // passed with it.
    EXPECT_EQ(std::vector<std::string>{ "C:\\qbdispatch\\prog\\Quorbel.chm::/window.html [0]" }, helpTopics)
        << "F1 with the list focused";

    // Describes one dialog: the command that opens it and the help page it must lead to.
    struct Row {
        const char* name;
        uint32_t command;
        const char* topic;
    };
    const Row rows[] = {
        { "a question", IDM_ABOUT, "C:\\qbdispatch\\prog\\Quorbel.chm::/actions.html [0]" },
    };
    for (const Row& r : rows) {
        helpTopics.clear();
        // Has to be set before the command is sent, because SendMessageA does not return until the
        // dialog is closed.
        OnNextDialog(
            [](HWND dialog, void*) {
                // Sent, so the topic is recorded while the dialog is still open. The closing
                // command after it is posted, which lets this callback return before the dialog
                // goes away.
                SendMessageA(dialog, WM_HELP, 0, 0);
                PostMessageA(dialog, WM_COMMAND, IDC_ANSWER0, 0);
            },
            nullptr);
        // Returns after the callback has asked for help and closed the dialog, so helpTopics is
        // complete here.
        SendMessageA(app.mainWindow, WM_COMMAND, r.command, 0);
        EXPECT_EQ(std::vector<std::string>{ r.topic }, helpTopics) << r.name;
    }

    helpTopics.clear();
    htmlHelpMissing = true;
    shellCalls.clear();
    SendMessageA(app.mainWindow, WM_HELP, 0, 0);
    // HTML Help has to be tried first and fail; only then does the shell open the file. The call
    // is recorded even though it returned null.
    EXPECT_EQ(1u, helpTopics.size());
    EXPECT_EQ(std::vector<std::string>{ "(W) C:\\qbdispatch\\prog\\Quorbel.chm []" }, shellCalls)
        << "without HTML Help the help file opens";

    // A program in a folder CP932 lacks: the help file by its real path.
    RemoveWideTree(kFolderOutsideCp932);
    // The folder has just been removed, so no short name can be found for it. The shell call
    // further down therefore gets the long path, unlike the table row where the folder exists and
    // the short name is used.
    app.programPathW = kProgramOutsideCp932;
    htmlHelpMissing = false;
    helpTopics.clear();
    SendMessageA(app.mainWindow, WM_HELP, 0, 0);
    const std::vector<std::string> outsideTopic{ u8"C:\\qbdispatch\\Séance-자동\\Quorbel.chm::/window.html [0]" };
    // Even with no folder on the disk, HTML Help is given the path as wide text, with the page for
    // the main window attached.
    EXPECT_EQ(outsideTopic, helpTopics) << Join(helpTopics);
    helpTopics.clear();
    htmlHelpMissing = true;
    shellCalls.clear();
    SendMessageA(app.mainWindow, WM_HELP, 0, 0);
    const std::vector<std::string> outsideFile{ u8"(W) C:\\qbdispatch\\Séance-자동\\Quorbel.chm []" };
    EXPECT_EQ(outsideFile, shellCalls) << Join(shellCalls);
    // The other parts of the program take the narrow path again. No Reset follows in this test
    // that would do it.
    app.programPathW = nullptr;
}

// After an ordinary command the focus returns to the control that app.lastFocus names, or to the
// main window if that control is disabled.
TEST_F(Commands, FocusGoesBackToTheLastFocusedControl)
{
    ShowInForeground();
    Reset();
    SetFocus(app.destEdit);
    ASSERT_EQ(app.destEdit, app.lastFocus);
    // The button takes the focus without becoming the last focused control: the check below still
    // expects the destination edit. It stands for a user clicking a button in between.
    SetFocus(app.actionButton);
    SendMessageA(app.mainWindow, WM_COMMAND, IDM_INVERT, 0);
    EXPECT_EQ(app.destEdit, GetFocus()) << "enabled last focus";

    // A disabled control cannot take the focus, so the command has to fall back to the main
    // window.
    EnableWindow(app.destEdit, FALSE);
    SetFocus(app.actionButton);
    SendMessageA(app.mainWindow, WM_COMMAND, IDM_INVERT, 0);
    EXPECT_EQ(app.mainWindow, GetFocus()) << "disabled last focus";
    EnableWindow(app.destEdit, TRUE);

    // Rows that return at once, and ids of no row, leave the focus alone.
    const uint32_t untouched[] = { MAKEWPARAM(IDC_DESTCOMBO, CBN_EDITCHANGE), IDM_RESTORECOMBO, 33640 };
    // The list has the focus here, and is expected to keep it. Each command gets the focus set
    // afresh, so one failure does not affect the next.
    for (uint32_t command : untouched) {
        SetFocus(app.fileList);
        SendMessageA(app.mainWindow, WM_COMMAND, command, 0);
        EXPECT_EQ(app.fileList, GetFocus()) << "command " << command;
    }
}

// The window can be destroyed only once in a test. The refusals for both messages therefore come
// first, and the close that succeeds is the last step.
TEST_F(Commands, ExitAndCloseDestroyTheWindowUnlessAClickIsPending)
{
    for (UINT message : { (UINT)WM_COMMAND, (UINT)WM_CLOSE }) {
        Reset();
        // A value other than 0 stands for a pending click. Both ways out must then be refused with
        // a beep and leave the window in place.
        app.clickRegionState = 1;
        SendMessageA(app.mainWindow, message, message == WM_COMMAND ? IDM_EXIT : 0, 0);
        EXPECT_TRUE(IsWindow(app.mainWindow)) << message;
        EXPECT_EQ(std::vector<UINT>{ MB_ICONHAND }, beeps) << message;
        app.clickRegionState = 0;
    }
    // The same message that was refused above now goes through, since clickRegionState is 0 again.
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(app.mainWindow));
}

// ---- Messages of the main window procedure --------------------------------------

TEST_F(Commands, DoubleClickOnAnEntryShowsItInExplorer)
{
    // 14 characters of folder and 260 of name give 274, more than MAX_PATH allows. A double click
    // on this entry must start nothing.
    std::string longEntry = "C:\\qbdispatch\\" + std::string(260, 'x');
    // hover is the value of app.hoverIndex, which picks the entry. Indexes 0 to 2 are the three
    // entries given to List, and 3 is the wide one added after them.
    struct { int hover; std::vector<std::string> expected; } cases[] = {
        { 1, { std::string("EXPLORER [/N, /SELECT,") + kSourceB + "]" } },
        { 0, { std::string("EXPLORER [/N, /SELECT,") + kSource + "]" } },
        { 0x20000, {} },      // the mouse is on no entry
        { -1, {} },           // a job is running
        { 2, {} },            // an entry longer than a path
        // an entry with names CP932 lacks, by its real path
        { 3, { u8"(W) EXPLORER [/N, /SELECT,C:\\qbdispatch\\Séance-자동\\a.lzh]" } },
    };
    const wchar_t outside[] = L"C:\\qbdispatch\\Séance-자동\\a.lzh";
    // Created once before the loop, because Reset does not touch this file. The case with index 3
    // depends on it.
    ASSERT_TRUE(MakeWideFile(outside));
    for (const auto& c : cases) {
        Reset();
        List({ kSource, kSourceB, longEntry });
        // Added through the program's own function, since LB_ADDSTRING with narrow text could not
        // carry this name.
        AddEntryW(outside);
        app.hoverIndex = c.hover;
        // Sent the way a list box reports a double click. The message carries no index, so the
        // handler has to rely on the hover index set above.
        SendMessageA(app.mainWindow, WM_COMMAND, MAKEWPARAM(IDC_FILELIST, LBN_DBLCLK), (LPARAM)app.fileList);
        EXPECT_EQ(c.expected, shellCalls) << "hover " << c.hover;
    }
}

// Covers the first half of a right click on execute: the level is raised and the command is
// posted. RealRightClickOnExecuteReplacesAnExistingArchiveWithoutAQuestion runs the whole way with
// the real mouse.
TEST_F(Commands, ContextMenuOnTheExecuteButtonPostsTheCommand)
{
    Reset();
    SendMessageA(app.mainWindow, WM_CONTEXTMENU, (WPARAM)app.executeButton, MAKELPARAM(-1, -1));
    // 2 and not 1, because HandleCommand halves the level for every command: the posted execute
    // command then runs with 1.
    EXPECT_EQ(2, app.rightClickLevel);
    MSG msg;
    // Taking the message off the queue proves that it was posted, and also keeps the job from
    // running in this test.
    ASSERT_TRUE(PeekMessageA(&msg, app.mainWindow, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ((WPARAM)IDC_EXECUTE, msg.wParam);
    EXPECT_EQ((LPARAM)app.executeButton, msg.lParam);

    // Any other window: nothing of the program's own.
    app.rightClickLevel = 0;
    SendMessageA(app.mainWindow, WM_CONTEXTMENU, (WPARAM)app.actionButton, MAKELPARAM(-1, -1));
    EXPECT_EQ(0, app.rightClickLevel);
    // The action button must not leave a command behind either; the first one was already removed
    // above.
    EXPECT_FALSE(PeekMessageA(&msg, app.mainWindow, WM_COMMAND, WM_COMMAND, PM_REMOVE));
}

TEST_F(Commands, RealRightClickOnExecuteReplacesAnExistingArchiveWithoutAQuestion)
{
    // The job runs with level 1: the existing destination is deleted without
    // the question, and the output is shown although ShowWorkMessages is off.
    ShowInForeground();
    Reset();
    List({ kSource });
    RefreshList();
    // ZIP with the compress action, matching the .zip destination below.
    app.settings.modeFlags = 1;
    const char* dest = "C:\\qbdispatch\\out\\a.zip";
    MakeFile(dest, "old archive");
    SetWindowTextA(app.destEdit, dest);
    // The recorder returns this output for the job. It is the text that the result dialog must
    // show, although Reset has switched all options off.
    RecorderBehaviour behaviour;
    behaviour.output = "recorded output";
    SetRecorderBehaviour(behaviour);
    AnswerNextDialog(IDCANCEL, &seen[0]);   // the result dialog: "O K"
    AnswerNextDialog(IDCANCEL, &seen[1]);   // a second dialog would be the question: cancel it

    RECT r;
    GetWindowRect(app.executeButton, &r);
    // Clicks the middle of the button in screen coordinates; the last argument chooses the right
    // button. The window must be visible and in front for this to reach it.
    SendMouseClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
    // At most 250 rounds of 20 ms, so 5 seconds, for the input to arrive and the job to start.
    for (int i = 0; i < 250 && RecordedCommands().empty(); ++i) Pump(20);
    Pump(50);

    std::vector<std::string> commands = RecordedCommands();
    ASSERT_EQ(1u, commands.size()) << Join(commands);
    EXPECT_NE(std::string::npos, commands[0].find(dest)) << commands[0];
    // The recorder writes no archive, so a file still there could only be the old one. Its absence
    // shows that it was deleted before the archiver was called.
    EXPECT_FALSE(Exists(dest)) << "the old archive was kept";
    EXPECT_TRUE(seen[0].shown);
    EXPECT_EQ("recorded output", seen[0].message);
    EXPECT_FALSE(seen[1].shown) << "asked: " << Utf8(seen[1].message);
    // Exactly the second answer must be left over, which shows that the question did not come up.
    EXPECT_EQ(1, ForgetDialogAnswers());
    // The level was 2 on the click and 1 during the job. It must be 0 now, or the next ordinary
    // click would also skip the question.
    EXPECT_EQ(0, app.rightClickLevel);
}

// The stored rectangle has to follow the window while it is in its normal state, and keep its last
// value while it is minimised.
TEST_F(Commands, MovesAreRecordedUnlessMinimised)
{
    Reset();
    SetWindowPos(app.mainWindow, nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(app.mainWindow, &r);
    EXPECT_EQ(100, app.settings.windowRect[0]);
    EXPECT_EQ(120, app.settings.windowRect[1]);
    // Elements 2 and 3 are the right and bottom edges on the screen, not the width and height.
    EXPECT_EQ(r.right, app.settings.windowRect[2]);
    EXPECT_EQ(r.bottom, app.settings.windowRect[3]);

    ShowWindow(app.mainWindow, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(IsIconic(app.mainWindow));
    // Sent by hand with a position that differs from the stored one. If the handler did not look
    // at the minimised state, 100 and 120 would be replaced.
    SendMessageA(app.mainWindow, WM_MOVE, 0, MAKELPARAM(300, 300));
    EXPECT_EQ(100, app.settings.windowRect[0]) << "a minimised window's place is not kept";
    EXPECT_EQ(120, app.settings.windowRect[1]);
    ShowWindow(app.mainWindow, SW_HIDE);
}

// The procedure answers WM_CTLCOLORSTATIC with the brush for the control's background. The count
// label must get the white brush, and the other label must not.
TEST_F(Commands, CountLabelIsPaintedOnWhite)
{
    HDC dc = GetDC(app.countLabel);
    EXPECT_EQ((LRESULT)GetStockObject(WHITE_BRUSH),
              SendMessageA(app.mainWindow, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)app.countLabel));
    // The same device context is used for both calls; the window in lParam is what has to decide
    // the answer.
    EXPECT_NE((LRESULT)GetStockObject(WHITE_BRUSH),
              SendMessageA(app.mainWindow, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)app.listLabel));
    ReleaseDC(app.countLabel, dc);
}

// The action button's steps for every action and format: compress, extract,
// self-extracting, compress, with the format kept.
TEST(ActionButton, StepsThroughTheThreeActionsKeepingTheFormat)
{
    // Each step adds 8 and the third goes back to the start: 0, 8, 16, 0 for LZH and 1, 9, 17, 1
    // for ZIP. The format in the low part must come through unchanged.
    struct { const char* name; uint32_t from, to; } rows[] = {
        { "LZH compress", 0, 8 },  { "ZIP compress", 1, 9 },  { "7z compress", 2, 10 },
        { "LZH extract", 8, 16 },  { "ZIP extract", 9, 17 },  { "7z extract", 10, 18 },
        { "LZH self-extracting", 16, 0 }, { "ZIP self-extracting", 17, 1 }, { "7z self-extracting", 18, 2 },
    };
    for (const auto& r : rows) EXPECT_EQ(r.to, NextAction(r.from)) << r.name;
}

// The parameter is quoted because of spaces and commas in folder names. The closing backslash is
// dropped so that it does not stand right before the closing quote, where a program could read the
// two as an escaped quote.
TEST(FolderParameter, QuotedWithoutTheTrailingBackslash)
{
    struct { const char* folder; const char* expected; } cases[] = {
        { "C:\\qbwork\\", "\"C:\\qbwork\"" },
        { "C:\\My Work,2\\", "\"C:\\My Work,2\"" },
        { "C:\\qbwork", "\"C:\\qbwork\"" },
        { "C:\\", "C:\\" },
        { "\\\\server\\share\\", "\"\\\\server\\share\"" },
        { "C:\\表\\", "\"C:\\表\"" },          // a real backslash after a double-byte character
        { "C:\\表", "\"C:\\表\"" },            // 0x5C only as the trail byte of 表: kept
        { "C:\\a\"b\\", nullptr },
    };
    for (const auto& c : cases) {
        // The two extra bytes leave room for the quotes around a folder of full path length.
        char out[kPathSize + 2];
        char* end = FormatFolderParameter(out, sizeof out, c.folder);
        if (!c.expected) {
            EXPECT_EQ(nullptr, end) << Utf8(c.folder);
            continue;
        }
        ASSERT_NE(nullptr, end) << Utf8(c.folder);
        EXPECT_STREQ(c.expected, out) << Utf8(c.folder);
        // On success the function returns the place of the terminator, so a caller can append text
        // there.
        EXPECT_EQ(out + strlen(out), end);
    }
    char small[8];
    // The quoted folder has 11 characters and needs 12 bytes with the terminator. The buffer has
    // 8, so the function must return null and not a shortened folder.
    EXPECT_EQ(nullptr, FormatFolderParameter(small, sizeof small, "C:\\qbwork\\"));
}
