// The step being run, for the crash report (the harness's crash_report.h), which GoogleTest
// cannot name when a crash ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model {

// What the report names; the runner keeps it up to date.
struct RunningStep {
    int version;
    uint32_t seed; // 0 for a fixed sequence
    size_t step;
};
RunningStep &runningStep();

// Makes a crash end the process with the running step on stderr (harness::reportCrashes).
void reportCrashes();

} // namespace model
