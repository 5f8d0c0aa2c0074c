// The one process-wide record of settings, buffers, window handles and flags.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <stddef.h>
#include <stdint.h>

// Sizes of text buffers, in the record and in the operations' own locals. A
// path holds at most 259 bytes.
enum {
    kPathSize = 260,
    kWorkNameSize = 52,      // a work-file name of at most 51 bytes
    kMessageSize = 1024,     // wsprintfA writes at most 1024 bytes
    kDialogFilesSize = 1040, // the file names chosen in a file dialog
    kTipTextSize = 100,      // the longest tip text (a 20-digit size, two 10-digit counts) is 98 bytes
    kTitleSize = 40,
    kHistoryLimit = 64,      // entries a history combo keeps
};

// Option indexes of SettingsBlock::options; command 32780 + i toggles option i.
enum Option {
    StoreFolderInfo = 0,
    SearchSubfolders = 1,
    OpenFolderAfter = 2,
    ShowWorkMessages = 3,
    HighCompression = 4,
    ExitAfterOneRun = 5,
    NewestOnTop = 6,
    AlwaysOnTop = 7,
    ListDrop = 8,
    InsertAfterRun = 9,
    ListTips = 10,
    kOptionCount = 11,
};

// modeFlags: the format in bits 0-1, extract in bit 3, self-extracting in bit 4.
enum {
    kFormatMask = 3,
    kModeExtract = 8,
    kModeSelfExtract = 16,
    kActionMask = 0x18,
};

// The action that the action button steps to: compress, extract,
// self-extracting, then compress again; the format (and any other bit) stays.
inline uint32_t NextAction(uint32_t modeFlags)
{
    const uint32_t kept = modeFlags & ~(uint32_t)kActionMask;
    switch (modeFlags & kActionMask) {
    case 0: return kept | kModeExtract;
    case kModeExtract: return kept | kModeSelfExtract;
    default: return kept;
    }
}

// The persisted part of the state: what work files and the state file store,
// as one 584-byte little-endian block. Its layout is part of the file format.
struct SettingsBlock {
    int32_t windowRect[4];           // left, top, right, bottom
    int32_t options[kOptionCount];   // 0 or 1 each
    uint32_t modeFlags;
    char workFolder[kPathSize];
    char outputFolder[kPathSize];
};
static_assert(sizeof(SettingsBlock) == 584, "SettingsBlock is 584 bytes in files");
static_assert(offsetof(SettingsBlock, windowRect) == 0, "windowRect at 0");
static_assert(offsetof(SettingsBlock, options) == 16, "options at 16");
static_assert(offsetof(SettingsBlock, modeFlags) == 60, "modeFlags at 60");
static_assert(offsetof(SettingsBlock, workFolder) == 64, "workFolder at 64");
static_assert(offsetof(SettingsBlock, outputFolder) == 324, "outputFolder at 324");

// Extension tags: up to four lower-case bytes, zero-padded, read little-endian.
constexpr uint32_t MakeTag(const char* e)
{
    return !e[0] ? 0
         : (uint32_t)(uint8_t)e[0]
         | (!e[1] ? 0 : ((uint32_t)(uint8_t)e[1] << 8
         | (!e[2] ? 0 : ((uint32_t)(uint8_t)e[2] << 16
         | (!e[3] ? 0 : (uint32_t)(uint8_t)e[3] << 24)))));
}

// One row of the format table: index 0 LZH, 1 ZIP, 2 7z, 3 the self-extracting .exe.
struct FormatInfo {
    const char* radioLabel;  // none for the .exe row
    uint32_t tag;
    int library;             // 0 UNLHA32.DLL, 1 7-zip32.dll, -1 none
    uint32_t maskBit;        // archiverMask bit the format needs, 0 for none
};
enum { kFormatCount = 4, kFormatExe = 3 };
extern const FormatInfo kFormats[kFormatCount];
extern const char* const kArchiverNames[2];

// Running totals of a folder walk behind a list tip.
struct FolderTally {
    uint32_t files;
    uint32_t folders;
    uint64_t bytes;
};

struct AppState {
    SettingsBlock settings;
    // 「パスワードを付ける」, 0 or 1: a setting the settings block has no room
    // for; work files keep it after their lists (workfile/workformat.h).
    int32_t addPassword;

    // Run-time flags.
    uint32_t archiverMask;   // bit 0 UNLHA32.DLL; bits 1 and 2 7-zip32.dll
    int32_t hoverIndex;      // 0x20000 at start, -1 while a job runs
    int32_t listCount;
    int32_t ctrlHeld;
    int32_t shiftHeld;
    int32_t rightClickLevel;
    int32_t activeCombo;     // -1 the file list, 0 destCombo, 1 filterCombo
    int32_t popupContext;    // the edit menu's popup: 0 menu bar or label, n + 1 on entry n, -1 elsewhere
    int32_t autoRun;
    int32_t stateSaveSuppressed;
    int32_t saveInPlaceBlocked;  // 0 or 8
    int32_t openFolderAtExit;
    int32_t libraryCallActive;  // 1 while a library runs a command (its window pumps our messages)
    int32_t closeAfterCall;     // a close asked for meanwhile, carried out when it returns
    int32_t pickerFolderChosen;
    uint32_t comboEditState;
    int32_t clickRegionState;
    uint32_t menuSelection;
    int32_t menuButtonState;
    int32_t fontUnit;
    int32_t frameInsetX, frameInsetY;
    int32_t workAreaBottom, workAreaHeight;

    // Archiver libraries: the full path found at start, and the module once loaded.
    char archiverPath[2][kPathSize];
    HMODULE archiverModule[2];

    HINSTANCE hInstance;
    HFONT uiFont;
    int32_t uiFontCreated;   // 0 for the stock font, which is never deleted
    HICON appIcon;
    HDC listDC;

    // Windows of the main window (the combos and their edits also as arrays
    // indexed by activeCombo).
    HWND mainWindow;
    HWND fileList;
    union { HWND combo[2]; struct { HWND destCombo, filterCombo; }; };
    union { HWND comboEdit[2]; struct { HWND destEdit, filterEdit; }; };
    HWND countLabel, actionButton, executeButton;
    HWND formatRadio[3];
    HWND listLabel, destLabel, filterLabel;
    HWND selectFilesButton, destButton, clearListButton;
    HWND tooltip;
    HWND lastFocus;

    HMENU menuBar, fileMenu, editMenu, settingsMenu, workListMenu, comboMenu;

    // Window procedures the subclassed windows had before.
    WNDPROC fileListProc, comboEditProc, pickerProc, browserProc;

    // The writable process command line and the positions in it.
    char* commandLine;
    char* programPath;
    char* programExt;        // the three letters of ".EXE"
    char* argText;
    int32_t argLength;
    // The program's own file (GetModuleFileNameW), whose folder CP932 may
    // lack: the state file lies beside it. None where only the command line
    // names the program (the state file is then formed from programPath).
    const wchar_t* programPathW;
    // The arguments of the wide command line, when they hold names CP932
    // lacks (argText then holds their paths in CP932 form); none otherwise.
    const wchar_t* wideArgText;
    int32_t argsWithoutCp932Form;   // paths of them that have no CP932 form

    // Where CopyText without a destination joins the work folder and a name.
    char workFolderJoin[MAX_PATH];
    // The list tip: its tool, and the text the tooltip shows while the tool is registered.
    TOOLINFOA toolInfo;
    char tipText[kTipTextSize];

    // The caption text; the version follows the terminator (the about box joins them).
    char title[kTitleSize];

    // The active combo edit's text as the history menu found it when it
    // opened; its sort puts it back and "送り先を開く(&F)" opens it.
    wchar_t comboMenuText[kPathSize];
    // A combo edit's text kept at a drop-down (or an Esc deletion) for the
    // restore that a posted command makes when the list is cancelled.
    wchar_t comboEditText[kPathSize];
    // A folder dropped on the folder browser, kept until the selection
    // posted for it is made.
    char browserDropPath[MAX_PATH];

    // The job's destination: completed by the job runner, chosen in the
    // destination picker, shown in destEdit.
    char destPath[kPathSize];
    // The destination's real text: completed here instead of destPath when
    // it has a character CP932 lacks (destPath then holds its CP932 form,
    // with short names, or nothing); else destPath's own real form.
    wchar_t destReal[kPathSize + 1];   // room for an extraction folder's backslash
    // The destination the program itself put into destEdit (a default made
    // from the first entry), or empty: a list refresh that switches the
    // action clears destEdit while it still shows exactly this text, so that
    // an earlier job's default never becomes the next job's destination.
    char programDestination[kPathSize];
    // The current work file's name without folder and extension (the title shows it).
    char workName[kWorkNameSize];
};

extern AppState app;

// Zero-fills the record and sets the few non-zero initial values.
void ResetAppState();

// A file beside the program and named like it, with three other letters for
// those of ".EXE" ("QBQ" the state file, "chm" the help file), into out
// (kWidePathSize units). The program's own file name, when start-up has it,
// is the real path (a folder CP932 lacks included); otherwise the command
// line's path is, with the letters written into it. Returns 1, or 0 when the
// path has no such extension or does not fit.
int FormProgramFilePath(wchar_t* out, const char* letters);
