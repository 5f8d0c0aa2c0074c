// Main window procedure and command dispatcher (a first form: the hand-off,
// shutdown, exit and key sampling; the menus and commands come with the dispatcher).
#include "ui/dispatch.h"
#include "app/appstate.h"
#include "app/startup.h"
#include "ui/resource.h"

int HandleCommand(uint32_t command)
{
    app.ctrlHeld = (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 1 : 0;
    app.shiftHeld = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
    app.rightClickLevel >>= 1;
    switch (command & 0xFFFF) {
    case IDM_EXIT:
        if (app.clickRegionState) { MessageBeep(MB_ICONHAND); return 1; }
        DestroyWindow(app.mainWindow);
        return 1;
    default:
        return 0;
    }
}

void PrepareMenu(HMENU) {}
int HandleClickRegion(uint32_t, uint32_t) { return 0; }

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: return ShutdownMainWindow(window);
    case WM_COPYDATA: return ReceiveHandOff(window, (const COPYDATASTRUCT*)lParam);
    case WM_CLOSE: HandleCommand(IDM_EXIT); return 0;
    case WM_COMMAND: HandleCommand((uint32_t)wParam); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
