// vitrine-bench: what a host pays per frame for a steady-state DXGI_Capture that returns 0,
// through the built version 2 Vitrine.dll, with the stand-in d3d11.dll making the GPU copy free.
// Each case is measured against two copies of the same bytes with the platform C library's
// memcpy (msvcrt): one memcpy per row of W*4 bytes, as a host that maps the staging texture
// itself copies it, and one memcpy of the whole W*H*4 bytes; and against each of the library's
// copy kernels, linked in (the whole-frame move for tight pitches only). The kernel the library
// chose is read from its image after the calls (kernel_knob.h: the kernel knob).
//
// Before every timed call the staging texture's memory is flushed from the CPU caches with
// clflush, so that each call reads a source that only the GPU has written (as after
// CopyResource). The host buffer is in one of three regimes:
//   warm     one buffer reused and left alone between calls: before each timed call an untimed
//            call of the same method leaves the buffer as that method leaves it;
//   consume  after each call the host reads its whole frame, and the read is timed with the call;
//   cold     the buffer is flushed before each call as well.
// The methods take turns within each repetition, in an order shuffled anew for each.
//
// With --ring the copies but the library's call read each time the next of the slots of a
// ring of kRingBytes instead (methods.h: Sources), never flushed.
//
// Prints tables and exits 0; it judges no figure. Arguments, if any: --ring, then the sizes to
// measure (3840x2160 ...), to rerun a few cells.
#include "call_cost.h"
#include "cases.h"
#include "cell.h"
#include "failure.h"
#include "figures.h"
#include "methods.h"
#include "options.h"
#include "report.h"
#include "session.h"
#include "summary.h"

#include <cpuid_probe.h>
#include <standin.h>
#include <timing.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace bench;

namespace {

// Every cell of one size and pitch, each printed as measured, summed up into the result; the
// first calls into firstCalls. host holds a frame and 64 bytes more, from a page boundary.
Worst measureCase(const Size &size, const Pitch &pitch, Sources sources, unsigned char *host,
                  size_t cache, double callCost, std::vector<FirstCalls> &firstCalls)
{
    Session s;
    openSession(size, pitch, host, s);
    useSources(sources, s, size);
    firstCalls.push_back(
        {size.name, pitch.name, s.firstCall, s.trialCall, s.firstObjects, s.firstReferences});
    const unsigned sourceAlignment =
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(s.staging) & 63);
    const size_t frameBytes = size_t(size.width) * 4 * size.height;
    Worst w = {};
    w.size = size.name;
    w.pitch = pitch.name;
    w.cacheMultiple = cache ? double(frameBytes) / double(cache) : 0;
    for (int r = 0; r < RegimeCount; ++r) {
        const Regime regime = static_cast<Regime>(r);
        for (const Offset &offset : kOffsets) {
            const Cell cell = measureCell(regime, s, size, host + offset.bytes);
            const CellFigures f = figuresOf(cell, regime, size, callCost);
            printCell(regime, pitch, sourceAlignment, offset, cell, f);
            addCell(w, regime, cell, f);
        }
    }
    if (standin_violation_count())
        fail("the stand-in recorded a violation", standin_violation_count());
    useSources(Sources::FlushedStaging, s, size);
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetThreadAffinityMask(GetCurrentThread(), 1);
    const long long frequency = startClock();
    const std::string msvcrtPath = bindPlatformMemcpy();
    const CallCost call = measureCallCost();
    printPreamble(msvcrtPath, frequency, call, options.sources);

    const size_t cache = vitrine::detectLastLevelCache();
    std::vector<Worst> worst;
    std::vector<FirstCalls> firstCalls;
    for (const Size &size : options.sizes) {
        const size_t frameBytes = size_t(size.width) * 4 * size.height;
        printSizeHeading(size, cache);
        // Page-aligned, so every offset is an offset from a 64-byte boundary.
        auto *host = static_cast<unsigned char *>(
            VirtualAlloc(nullptr, frameBytes + 64, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!host)
            fail("cannot allocate the host buffer");
        // Fault every page in now, so that the first call's figure is the library's alone.
        std::memset(host, 0, frameBytes + 64);
        for (const Pitch &pitch : kPitches)
            worst.push_back(measureCase(size, pitch, options.sources, host, cache,
                                        call.unchecked.median, firstCalls));
        VirtualFree(host, 0, MEM_RELEASE);
    }
    printSummary(worst);
    printFirstCalls(firstCalls);
    return 0;
}
