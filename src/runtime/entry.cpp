#include <windows.h>

// The loader's entry point. It does nothing for any reason: the capture state needs no set-up
// and is deliberately not released at unload, when the platform may already be gone.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
