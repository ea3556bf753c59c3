#include "crash_report.h"

#include <process_end.h>

#include <windows.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace harness {
namespace {

void (*crashContext)() = nullptr;

LONG WINAPI reportCrash(EXCEPTION_POINTERS *exception)
{
    void *address = exception->ExceptionRecord->ExceptionAddress;
    HMODULE module = nullptr;
    char name[MAX_PATH] = "an unknown module";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char *>(address), &module))
        GetModuleFileNameA(module, name, sizeof name);
    std::fprintf(stderr, "crashed: exception 0x%08lx at 0x%0*" PRIXPTR " in %s\n",
                 exception->ExceptionRecord->ExceptionCode, int(sizeof address * 2),
                 reinterpret_cast<uintptr_t>(address), name);
    if (crashContext)
        crashContext();
    host::endWithoutExitHandlers(3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void reportCrashes(void (*context)())
{
    crashContext = context;
    SetUnhandledExceptionFilter(reportCrash);
}

} // namespace harness
