// A function of a Windows system library, typed, from System32 only: a library already in the
// process is used as it is, any other is loaded from System32 and never from the program's
// folder or the current one.
#pragma once

#include <windows.h>

namespace host {

// The function, or null when the library or the function is missing (an older Windows).
template <typename Function> Function systemFunction(const wchar_t *library, const char *name)
{
    HMODULE module = GetModuleHandleW(library);
    if (!module)
        module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module
               ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)))
               : nullptr;
}

// The effective DPI of the monitor (MDT_EFFECTIVE_DPI, the scale the user set), from Windows
// 8.1's shcore; 0 where that is not told.
UINT monitorDpi(HMONITOR monitor);

} // namespace host
