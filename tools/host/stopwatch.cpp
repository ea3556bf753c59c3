#include "stopwatch.h"

namespace host {

namespace {

LONGLONG counter()
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

} // namespace

Stopwatch::Stopwatch()
{
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    frequency_ = value.QuadPart;
    start_ = counter();
}

LONGLONG Stopwatch::ticks() const { return counter() - start_; }

} // namespace host
