#include "stop.h"

namespace {

HANDLE stopEvent;
volatile LONG status;

// Records which stop was asked for and wakes every pauseUnlessStopped.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    LONG asked = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? kInterrupted : kTerminated;
    InterlockedCompareExchange(&status, asked, 0);
    SetEvent(stopEvent);
    // For a console close Windows ends the process once this returns; give the main thread
    // the moment it needs to clean up.
    if (asked == kTerminated)
        Sleep(2000);
    return TRUE;
}

} // namespace

void handleStops()
{
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopped() { return status != 0; }

int stopStatus() { return status; }

const char *stopCause() { return status == kInterrupted ? "Ctrl-C" : "the console closing"; }

bool pauseUnlessStopped(DWORD milliseconds)
{
    return WaitForSingleObject(stopEvent, milliseconds) == WAIT_TIMEOUT;
}
