// Process entry, single-instance hand-off, message loop and shutdown.
#pragma once
#include <windows.h>

// Splits a writable command line into the program path, the position of the
// three letters of ".EXE" and the argument text. Returns 0 when the line
// holds no ".EXE" followed by a zero byte, a blank or a double quote.
int SplitCommandLine(char* line, char** programPath, char** programExt, char** argText);

// Arguments count as present from 6 bytes on.
inline bool ArgumentsPresent(int argLength) { return argLength >= 6; }

// The whole run of the process; never returns.
void RunProgram();

// WM_COPYDATA of the main window: the paths a second start hands over.
LRESULT ReceiveHandOff(HWND window, const COPYDATASTRUCT* data);
// WM_DESTROY of the main window: state file, subclassing, libraries, quit.
LRESULT ShutdownMainWindow(HWND window);
// The message loop with its drain before application messages; returns at WM_QUIT.
void RunMessageLoop();
