// The methods vitrine-bench times, one copy of a frame each: the library's capture call, the
// platform C library's memcpy (msvcrt) per row and of the whole frame, and each of the
// library's copy kernels, linked in; and one timed run of a method in a regime.
#pragma once

#include "cases.h"
#include "session.h"

#include <string>

namespace bench {

// Binds msvcrt's memcpy, the baselines' copy; returns the path of the msvcrt.dll it is from.
// Ends the program when there is none.
std::string bindPlatformMemcpy();

// What one steady-state Vitrine call did to the stand-in's ledger, over all calls of a case.
struct LedgerRange {
    int minObjects = 1 << 30, maxObjects = -1, minReferences = 1 << 30, maxReferences = -1;
    void add(int objects, int references);
    // "low-high", or the one value, of objects created and of references taken.
    std::string objects() const;
    std::string references() const;
};

// Whether the method can copy this session's frames (the frame move needs a tight pitch).
bool applies(Method method, const Session &s, const Size &size);

// Whether the method is among those Vitrine is held to in the regime: row memcpy and the
// fast-string kernels warm and consume, row memcpy and every kernel cold.
bool isReference(Regime regime, Method method);

// Where the copies other than the library's call read their frame (the call always reads the
// staging texture, flushed before it).
enum class Sources {
    // The staging texture, flushed with clflush before every copy, as after the GPU's copy.
    FlushedStaging,
    // The next of kRingBytes or more of staging-sized slots (with the staging texture's pitch and
    // address mod 64), in turn, never flushed: each copy's source has left the caches by their
    // capacity, and the caches hold the other slots' lines.
    Ring,
};
const size_t kRingBytes = size_t(96) << 20;

// Makes the copies read from `sources` for this session's frames (a ring anew for each session).
void useSources(Sources sources, const Session &s, const Size &size);

// One copy of the session's frame into destination by `method`, in the regime, timed in
// microseconds: the source flushed first (or the next ring slot taken), and with it the
// destination flushed when cold; warm, an untimed copy of the same method first; consume, the
// host's read of the frame timed with it. The timed Vitrine call is counted into ledger.
double runOnce(Regime regime, Method method, const Session &s, const Size &size,
               unsigned char *destination, LedgerRange &ledger);

} // namespace bench
