#include "process_end.h"

#include <windows.h>

#include <cstdio>

namespace harness {

void endWithoutExitHandlers(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), status);
}

} // namespace harness
