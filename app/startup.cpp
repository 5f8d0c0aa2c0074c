// Process entry: start-up, the single-instance hand-off, the message loop and the exit path.
#include "app/startup.h"
#include "app/appstate.h"
#include "job/archivers.h"
#include "job/destination.h"
#include "job/explorer.h"
#include "job/jobrunner.h"
#include "lists/filelist.h"
#include "ui/dispatch.h"
#include "ui/mainwindow.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "util/widepath.h"
#include "workfile/workfile.h"
#include <objbase.h>
#include <string.h>
#include <wchar.h>

// Carries the process from its command line to ExitProcess. RunProgram splits the line and offers
// the arguments to an instance already open; failing that it finds the archivers, creates the
// window, loads the settings and may run a job unattended. ReceiveHandOff is the other end of that
// offer. ShutdownMainWindow posts the quit message that ends RunMessageLoop, after which ExitPath
// finishes the process. The steps share the global record, so ResetAppState has to come first.
static inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

// The results point into the line itself, so it must outlive them. For "C:\q\Q.exe" a.lzh they
// start at C:\q, at exe and at a.lzh. One closing quote and one blank are skipped; further blanks
// stay in the argument text.
int SplitCommandLine(char* line, char** programPath, char** programExt, char** argText)
{
    char* p = line;
    if (*p == '"') ++p;
    *programPath = p;
    for (;; ++p) {
        if (!*p) return 0;
        if (*p == '.' && UpperAscii(p[1]) == 'E' && UpperAscii(p[2]) == 'X' && UpperAscii(p[3]) == 'E'
            && (p[4] == 0 || p[4] == ' ' || p[4] == '"'))
            break;
    }
    *programExt = p + 1;
    p += 4;
    if (*p == '"') ++p;
    if (*p == ' ') ++p;
    *argText = p;
    return 1;
}

// The argument part of the process's wide command line, found as
// SplitCommandLine finds it in the ANSI one.
static const wchar_t* WideArguments(const wchar_t* line)
{
    const wchar_t* p = line;
    if (*p == L'"') ++p;
    for (;; ++p) {
        if (!*p) return nullptr;
        if (*p == L'.' && (p[1] | 0x20) == L'e' && (p[2] | 0x20) == L'x' && (p[3] | 0x20) == L'e'
            && (p[4] == 0 || p[4] == L' ' || p[4] == L'"'))
            break;
    }
    p += 4;
    if (*p == L'"') ++p;
    if (*p == L' ') ++p;
    return p;
}

struct ArgumentPaths {
    const char* utf8;
    char* out;
    char* end;
    int withoutForm;
};

// One path of the arguments, in its CP932 form, quoted and followed by a blank.
static void AddArgumentPath(size_t start, size_t end, void* data)
{
    ArgumentPaths* a = (ArgumentPaths*)data;
    wchar_t real[kWidePathSize];
    char path[kPathSize];
    if (end <= start || Utf8ToWide(a->utf8 + start, (int)(end - start), real, kWidePathSize) < 0) return;
    const int n = Cp932PathOf(real, path);
    if (n == kNoCp932Form) ++a->withoutForm;
    if (n <= 0 || (size_t)n + 3 > (size_t)(a->end - a->out)) return;
    *a->out++ = '"';
    memcpy(a->out, path, (size_t)n);
    a->out += n;
    *a->out++ = '"';
    *a->out++ = ' ';
    *a->out = 0;
}

// The system's ANSI command line has a look-alike, or "?", for each character
// CP932 lacks. When the arguments hold such names, the argument text becomes
// their paths in CP932 form instead (short names for the names CP932 lacks),
// found in the wide command line: so the list, a work file named there and
// a running instance that takes the hand-off all get paths that open the
// files named.
static void TakeWideArguments()
{
    const wchar_t* wide = WideArguments(GetCommandLineW());
    if (!wide || !*wide) return;
    const int units = (int)wcslen(wide);
    BOOL lossy = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units, nullptr, 0, nullptr, &lossy);
    if (bytes > 0 && !lossy) return;
    const int utf8Size = WideCharToMultiByte(CP_UTF8, 0, wide, units + 1, nullptr, 0, nullptr, nullptr);
    if (utf8Size <= 0) return;
    char* utf8 = (char*)GlobalAlloc(GMEM_FIXED, (SIZE_T)utf8Size);
    // Each path's CP932 form takes no more bytes than its UTF-8 form, plus its quotes and blank.
    char* text = (char*)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (SIZE_T)utf8Size * 2 + 4);
    if (!utf8 || !text) {
        if (utf8) GlobalFree(utf8);
        if (text) GlobalFree(text);
        return;
    }
    WideCharToMultiByte(CP_UTF8, 0, wide, units + 1, utf8, utf8Size, nullptr, nullptr);
    ArgumentPaths paths = { utf8, text, text + utf8Size * 2 + 3, 0 };
    FindPathSpans(utf8, AddArgumentPath, &paths);
    GlobalFree(utf8);
    if (paths.out > text) *--paths.out = 0;   // no blank after the last
    // The text lives as long as the process, as the command line does. A
    // path without a CP932 form is not in it: this start keeps the paths
    // (the list takes them from the wide arguments) instead of handing them
    // to a running instance, which would lose that one.
    app.argText = text;
    app.argLength = (int)strlen(text);
    app.wideArgText = wide;
    app.argsWithoutCp932Form = paths.withoutForm;
    if (paths.withoutForm && !app.argLength) {
        // Only such paths: the text must still count as arguments.
        CopyText(text, " ");
        app.argLength = 1;
    }
}

typedef BOOL (WINAPI* SetProcessDPIAwareProc)(void);
typedef BOOL (WINAPI* ChangeWindowMessageFilterProc)(UINT, DWORD);

// Optional user32 calls that older systems lack.
static void PrepareProcess()
{
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (!user32) return;
    SetProcessDPIAwareProc dpiAware =
        (SetProcessDPIAwareProc)(void*)GetProcAddress(user32, "SetProcessDPIAware");
    // Has to happen before the process creates its first window, as Windows fixes the DPI mode by
    // then.
    if (dpiAware) dpiAware();
    ChangeWindowMessageFilterProc filter =
        (ChangeWindowMessageFilterProc)(void*)GetProcAddress(user32, "ChangeWindowMessageFilter");
    // Windows blocks this message from a sender of lower integrity, so without the filter an
    // elevated instance would not receive paths from a normal start.
    if (filter) filter(WM_COPYDATA, 1 /* MSGFLT_ADD */);
    FreeLibrary(user32);
}

// Hands the arguments to a running instance. Returns 1 when it took them.
static int HandOffToRunningInstance(SHORT shift)
{
    HWND other = FindWindowExA(nullptr, nullptr, kMainClassName, "  Quorbel");
    if (!other) return 0;
    COPYDATASTRUCT data;
    data.dwData = (ULONG_PTR)(LONG_PTR)shift;
    data.cbData = (DWORD)app.argLength + 1;
    data.lpData = app.argText;
    DWORD_PTR answer = 0;
    // The wait is 125 ms at most. A zero answer counts as a refusal, just like a timeout.
    if (SendMessageTimeoutA(other, WM_COPYDATA, 0, (LPARAM)&data, SMTO_ABORTIFHUNG, 125, &answer) && answer)
        return 1;
    // Hung or refusing: it is closed and this process takes over.
    PostMessageA(other, WM_CLOSE, 0, 0);
    return 0;
}

static void ExitPath()
{
    if (app.openFolderAtExit) OpenRealInExplorer(app.destReal, app.destPath);
    if (app.uiFont && app.uiFontCreated) DeleteObject(app.uiFont);
    CoUninitialize();
    ExitProcess(0);
}

void RunMessageLoop()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message >= WM_APP && msg.message <= WM_APP + 15) {
            // Key and command messages that a closing menu left in the queue
            // are handled before the application message.
            for (int i = 0; i < 6; ++i) {
                MSG pending;
                // The upper bound lies just below WM_APP (0x8000), so application messages stay
                // queued in their order.
                if (!PeekMessageA(&pending, nullptr, 0, 0x7FFF, PM_REMOVE)) break;
                // PeekMessage returns WM_QUIT whatever the filter and has now removed it, so the
                // loop must end here or the quit would be lost.
                if (pending.message == WM_QUIT) return;
                DispatchMessageA(&pending);
            }
            if (!msg.hwnd) msg.hwnd = app.mainWindow;
            DispatchMessageA(&msg);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void RunProgram()
{
    ResetAppState();

    SHORT shift = GetAsyncKeyState(VK_SHIFT);
    int startToggle = (GetAsyncKeyState(VK_NONCONVERT) & 0x8000) ? 1 : 0;
    unsigned left = (unsigned short)GetAsyncKeyState(VK_LBUTTON);
    unsigned right = (unsigned short)GetAsyncKeyState(VK_RBUTTON);
    if (right + 2 * left == 1) startToggle ^= 1;

    PrepareProcess();

    app.commandLine = GetCommandLineA();
    if (!SplitCommandLine(app.commandLine, &app.programPath, &app.programExt, &app.argText))
        ExitProcess(0);
    app.argLength = (int)strlen(app.argText);
    static wchar_t modulePath[kWidePathSize];
    const DWORD moduleUnits = GetModuleFileNameW(nullptr, modulePath, kWidePathSize);
    if (moduleUnits > 0 && moduleUnits < kWidePathSize) app.programPathW = modulePath;
    TakeWideArguments();
    bool arguments = ArgumentsPresent(app.argLength);

    if (arguments && !(shift & 0x8000) && !app.argsWithoutCp932Form && HandOffToRunningInstance(shift))
        ExitProcess(0);

    app.hInstance = GetModuleHandleA(nullptr);

    RestrictLibrarySearch();
    if (!FindArchivers()) {
        char text[kPathSize];
        text[0] = 0;
        LoadStringA(app.hInstance, IDS_NOARCHIVER, text, sizeof text);
        MessageBoxA(nullptr, text, "  Quorbel", MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
        ExitProcess(0);
    }

    app.fontUnit = CreateMainWindow();
    if (!app.fontUnit) ExitProcess(0);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    TransferWorkFile(nullptr, kWorkStartUp | kWorkReadLists | kWorkReadSettings);
    // An argument that named no path and no work file has been cut from the
    // command line by the read: from here on the start has no arguments, so
    // no hidden job runs and the state file is written at exit.
    arguments = ArgumentsPresent(app.argLength);

    int32_t* options = app.settings.options;
    if (arguments) {
        app.stateSaveSuppressed = 1;
        app.autoRun = ((app.settings.modeFlags & kModeExtract) ? 1 : 0) ^ startToggle;
        options[ExitAfterOneRun] = app.autoRun;
    } else if (startToggle) {
        POINT at;
        GetCursorPos(&at);
        int chosen = (int)TrackPopupMenu(app.workListMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                         at.x, at.y, 0, app.mainWindow, nullptr);
        if (HandleCommand((uint32_t)chosen)) options[ExitAfterOneRun] = 1;
    }

    RefreshList();

    PlaceWithZOrder(app.mainWindow, options[AlwaysOnTop], app.settings.windowRect[0],
                    app.settings.windowRect[1], SWP_NOSIZE | (app.autoRun ? 0 : SWP_SHOWWINDOW));

    if (arguments) {
        MakeDefaultDestination();
        SetWindowTextA(app.destEdit, app.destPath);
        CopyText(app.programDestination, app.destPath);
        CursorToCentre(app.executeButton);
    }

    if (app.autoRun) {
        options[OpenFolderAfter] = 1;
        if (!RunJob()) DestroyWindow(app.mainWindow);
    }

    RunMessageLoop();
    ExitPath();
}

LRESULT ReceiveHandOff(HWND window, const COPYDATASTRUCT* data)
{
    if (GetWindowLongA(window, GWL_STYLE) & WS_MINIMIZE) ShowWindow(window, SW_RESTORE);
    // One byte more than the sender declared, so that even an empty record
    // (cbData 0) gets its terminator inside the block.
    DWORD size = data ? data->cbData : 0;
    char* copy = (char*)GlobalAlloc(GMEM_FIXED, size + 1);
    if (!copy) return 0;
    DWORD n = 0;
    const char* source = data ? (const char*)data->lpData : nullptr;
    if (source)
        while (n < size && source[n]) { copy[n] = source[n]; ++n; }
    copy[n] = 0;
    if (copy[0]) {
        ReplyMessage(1);
        if (ParsePathList(copy) > 0) RefreshList();
    }
    GlobalFree(copy);
    return 1;
}

LRESULT ShutdownMainWindow(HWND)
{
    if ((app.stateSaveSuppressed == 0) != (app.ctrlHeld == 1)) TransferWorkFile(nullptr, kWorkWrite);
    ReleaseDC(app.fileList, app.listDC);
    if (app.fileListProc) SetWindowLongPtrW(app.fileList, GWLP_WNDPROC, (LONG_PTR)app.fileListProc);
    if (app.comboEditProc) {
        SetWindowLongPtrW(app.filterEdit, GWLP_WNDPROC, (LONG_PTR)app.comboEditProc);
        SetWindowLongPtrW(app.destEdit, GWLP_WNDPROC, (LONG_PTR)app.comboEditProc);
    }
    FreeArchivers();
    PostQuitMessage(0);
    return 0;
}
