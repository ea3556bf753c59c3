/*
 * Keeps one process-wide record of the running step and gives the harness a callback that prints
 * it to stderr when a crash is reported.
 */
#include "running_step.h"

#include <crash_report.h>

#include <cstdio>

namespace model {
namespace {

void printRunningStep()
{
    const RunningStep &current = runningStep();
    std::fprintf(stderr, "model test: version %d, seed %u, step %u\n", current.version,
                 current.seed, static_cast<unsigned>(current.step));
}

} // namespace

RunningStep &runningStep()
{
    static RunningStep current;
    return current;
}

void reportCrashes() { harness::reportCrashes(printRunningStep); }

} // namespace model
