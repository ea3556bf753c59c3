#include "stopwatch.h"

namespace host {

namespace {

// The performance counter now, in its own ticks.
LONGLONG counter()
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

// The counter's rate, fixed at boot, read once.
LONGLONG counterFrequency()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

} // namespace

Stopwatch::Stopwatch() : frequency_(counterFrequency()), start_(counter()) {}

LONGLONG Stopwatch::ticks() const { return counter() - start_; }

} // namespace host
