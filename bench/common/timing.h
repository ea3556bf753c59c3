// The benchmarks' clock and cache control: QueryPerformanceCounter in microseconds, clflush of a
// range, and the host's read of its frame.
#pragma once

#include <stddef.h>

namespace bench {

// Reads the counter's frequency; before the first now(). Returns it in Hz.
long long startClock();
// Microseconds since an arbitrary start.
double now();
// Evicts every cache line of the range from every level of the cache.
void flush(const void *start, size_t bytes);
// What a host does with its frame at the least: every byte loaded once.
void readFrame(const unsigned char *frame, size_t bytes);

} // namespace bench
