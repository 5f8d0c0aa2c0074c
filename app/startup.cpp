// Process entry: start-up, hand-off, message loop and exit path.
#include "app/startup.h"

void RunProgram()
{
    ExitProcess(0);
}
