// The crash report: an unhandled-exception filter that names the running step.
#include "crash_report.h"

#include <windows.h>

#include <cstdio>

namespace model {
namespace {

LONG WINAPI reportCrash(EXCEPTION_POINTERS *exception)
{
    const RunningStep &current = runningStep();
    std::fprintf(stderr, "model test crashed (exception 0x%08lX) in version %d, seed %u, step %u\n",
                 exception->ExceptionRecord->ExceptionCode, current.version, current.seed,
                 static_cast<unsigned>(current.step));
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

RunningStep &runningStep()
{
    static RunningStep current;
    return current;
}

void reportCrashes() { SetUnhandledExceptionFilter(reportCrash); }

} // namespace model
