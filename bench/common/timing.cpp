/*
 * Turns performance counter ticks into microseconds through one shared scale, and walks a frame's
 * memory to evict or load it. startClock sets that scale, so it must run before now.
 */
#include "timing.h"

#include <windows.h>

#include <cstdint>

#include <emmintrin.h>

namespace bench {
namespace {

double ticksPerMicrosecond;
volatile int readSink; // keeps readFrame's loads

} // namespace

long long startClock()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // At 10 MHz this is 10 ticks a microsecond, so a count of 50 reads as 5.
    ticksPerMicrosecond = static_cast<double>(frequency.QuadPart) / 1e6;
    return frequency.QuadPart;
}

double now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticksPerMicrosecond;
}

void flush(const void *start, size_t bytes)
{
    // Rounds down to a line's start: 64 bytes from address 100 flush the lines at 64 and 128.
    const char *line = reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(start) &
                                                      ~static_cast<uintptr_t>(63));
    const char *end = static_cast<const char *>(start) + bytes;
    for (; line < end; line += 64)
        _mm_clflush(line);
    // Holds later loads back until the flushes are done.
    _mm_mfence();
}

void readFrame(const unsigned char *frame, size_t bytes)
{
    __m128i sum = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m128i *p = reinterpret_cast<const __m128i *>(frame + i);
        sum = _mm_add_epi32(
            sum, _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                              _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3))));
    }
    int tail = 0;
    for (; i < bytes; ++i)
        tail += frame[i];
    readSink = _mm_cvtsi128_si32(sum) + tail;
}

} // namespace bench
