// Process entry of Quorbel.exe: everything else lives in quorbel_core.
#include "app/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    RunProgram();
    return 0;
}
