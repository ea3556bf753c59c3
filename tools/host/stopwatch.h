// Time measured on the performance counter, for figures printed to a person.
#pragma once

#include <windows.h>

namespace host {

class Stopwatch {
public:
    // Starts now.
    Stopwatch();
    // Counter ticks since the start, and the counter's ticks a second.
    LONGLONG ticks() const;
    LONGLONG frequency() const { return frequency_; }
    // Seconds since the start, and a count of ticks in seconds.
    double seconds() const { return inSeconds(ticks()); }
    double inSeconds(LONGLONG ticks) const { return static_cast<double>(ticks) / frequency_; }

private:
    LONGLONG frequency_ = 1, start_ = 0;
};

} // namespace host
