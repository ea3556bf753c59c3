#include "process_end.h"

#include <windows.h>

#include <cstdio>

namespace host {

void endWithoutExitHandlers(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
}

} // namespace host
