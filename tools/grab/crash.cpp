#include "crash.h"
#include "stop.h"

#include <process_end.h>

#include <windows.h>

#include <cstdio>

namespace {

// The module holding `address`, as a full path, or a placeholder when it lies in none.
void moduleOf(void *address, char *name, DWORD size)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char *>(address), &module) ||
        !GetModuleFileNameA(module, name, size))
        lstrcpynA(name, "no module (code outside every loaded image)", static_cast<int>(size));
}

LONG WINAPI reportCrash(EXCEPTION_POINTERS *exception)
{
    void *address = exception->ExceptionRecord->ExceptionAddress;
    char module[MAX_PATH];
    moduleOf(address, module, MAX_PATH);
    std::fprintf(stderr,
                 "vitrine-grab: crashed: exception 0x%08lX at %p in %s; nothing written\n"
                 "vitrine-grab: what to do: a crash in Vitrine.dll is the library's fault: report "
                 "it with this message and vitrine-grab --version; one in d3d11.dll, dxgi.dll or "
                 "a display driver's module often goes with an update of the display driver\n",
                 exception->ExceptionRecord->ExceptionCode, address, module);
    host::endWithoutExitHandlers(kCrashed);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void reportCrashes() { SetUnhandledExceptionFilter(reportCrash); }
