/* A Vitrine.dll with the version 2 exports whose DXGI_Capture faults: a library that crashes in
   the tool's process, as a broken build or driver would. DXGI_Init reports a 640 x 480 monitor. */
#include <windows.h>

LONG WINAPI DXGI_Init(int *output, RECT *monitor)
{
    (void)output;
    SetRect(monitor, 0, 0, 640, 480);
    return 0;
}

int WINAPI DXGI_Capture(int *width, int *height, unsigned char *buffer)
{
    (void)width, (void)height, (void)buffer;
    volatile int *volatile nowhere = NULL;
    *nowhere = 0;
    return 0;
}

void WINAPI DXGI_Pause(void) {}
