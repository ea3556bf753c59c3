#include "crash.h"
#include "stop.h"

#include <process_end.h>

#include <windows.h>

#include <cinttypes>
#include <cstdint>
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
    // In hex with 0x, as the exception code is: "%p" leaves the prefix out in one of the C
    // libraries mingw links.
    const int addressDigits = int(sizeof address * 2);
    moduleOf(address, module, MAX_PATH);
    std::fprintf(stderr,
                 "vitrine-grab: crashed: exception 0x%08lX at 0x%0*" PRIXPTR
                 " in %s; nothing written\n"
                 "vitrine-grab: what to do: a crash in Vitrine.dll is the library's fault: report "
                 "it with this message and vitrine-grab --version; one in d3d11.dll, dxgi.dll or "
                 "a display driver's module often goes with an update of the display driver\n",
                 exception->ExceptionRecord->ExceptionCode, addressDigits,
                 reinterpret_cast<uintptr_t>(address), module);
    host::endWithoutExitHandlers(kCrashed);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void reportCrashes() { SetUnhandledExceptionFilter(reportCrash); }
