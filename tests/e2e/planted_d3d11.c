/* A d3d11.dll planted where a careless load would find it: beside a program or in the current
   folder. Loading it leaves "<its own path>.loaded" behind; its D3D11CreateDevice, there so that
   an importer binds to it and its DllMain runs, creates nothing. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        WCHAR path[MAX_PATH + 8];
        DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
        if (length && length < MAX_PATH) {
            lstrcpyW(path + length, L".loaded");
            CloseHandle(CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
        }
    }
    return TRUE;
}

/* D3D11CreateDevice's ten arguments, none used: it fails as a machine without Direct3D would. */
__declspec(dllexport) HRESULT WINAPI
    D3D11CreateDevice(void *adapter, int driverType, HMODULE software, UINT flags,
                      const void *levels, UINT levelCount, UINT sdkVersion, void **device,
                      void *level, void **context)
{
    (void)adapter, (void)driverType, (void)software, (void)flags, (void)levels, (void)levelCount;
    (void)sdkVersion, (void)level;
    if (device)
        *device = NULL;
    if (context)
        *context = NULL;
    return E_FAIL;
}
