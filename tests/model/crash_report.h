// A report of the step being run when the model test's process crashes, since a crash ends it
// before GoogleTest can say which case it was in.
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

// Makes an unhandled exception print the running step to stderr before the process ends.
void reportCrashes();

} // namespace model
