// Process entry, single-instance hand-off, message loop and shutdown.
#pragma once
#include <windows.h>

void RunProgram();
