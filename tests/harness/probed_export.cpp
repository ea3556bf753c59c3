/*
 * Turns the outcome of a probed call into test results. judgeCall words each departure from the
 * calling convention and each low pointer as text for reportBreach, which either fails the running
 * test or appends it to the live ConventionBreaches object, where take reads and empties it.
 */
#include "probed_export.h"

#include "high_memory.h"

#include <cstdio>

namespace harness {
namespace {

// Points at the live collector without owning it; null sends breaches straight to GoogleTest. Only
// one object may live at a time, since a destructor resets this to null.
ConventionBreaches *collector;

} // namespace

void reportBreach(const std::string &breach)
{
    if (collector)
        collector->found_ += breach + "\n";
    else
        ADD_FAILURE() << breach;
}

ConventionBreaches::ConventionBreaches() { collector = this; }
ConventionBreaches::~ConventionBreaches() { collector = nullptr; }

::testing::AssertionResult ConventionBreaches::take()
{
    if (found_.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << found_;
    found_.clear();
    return failure;
}

void judgeCall(const char *name, const ProbedCall &call, const std::vector<uintptr_t> &words,
               const std::vector<bool> &pointers)
{
    const unsigned count = static_cast<unsigned>(words.size());
    // With two stdcall arguments 8 bytes are due, so a shift of -8 is reported as 0 bytes removed.
    if (call.stackShift != 0)
        reportBreach(std::string(name) + " removed " +
                     std::to_string(intptr_t(calleePoppedBytes(count)) + call.stackShift) +
                     " bytes of arguments from the stack, the convention says " +
                     std::to_string(calleePoppedBytes(count)));
    if (!call.changed.empty())
        reportBreach(std::string(name) +
                     " did not hand back the callee-saved state: " + call.changed);
    for (unsigned i = 0; i < count; ++i) {
        const void *pointer = reinterpret_cast<const void *>(words[i]);
        // A null argument is exempt, having no placement to judge.
        if (pointers[i] && pointer && !high_memory::above(pointer)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "argument %u of %s, %p, lies below 4 GiB: the test's memory is not "
                          "placed as a 64-bit Windows process has it",
                          i + 1, name, pointer);
            reportBreach(text);
        }
    }
}

} // namespace harness
