// The library's choice of copy kernel per frame: the streaming threshold from the cache, the
// timed trial of the cached kernels per frame layout and alignment class, the kernel knob's
// override, and the copy that applies them.
#include "kernel_choice.h"

#include "cpuid_probe.h"

#include <stdint.h>
#include <x86intrin.h>

namespace vitrine {
namespace {

// THE CHOICE OF KERNEL, stated here only.
// - From streamingThreshold() up: the streaming kernel, always (the frame cannot stay in the
//   cache, and non-temporal stores skip reading the host's lines first). The threshold is set by
//   a host that reads its frame after the call, as every host does (a checksum, an encoder's
//   copy, a write to a pipe): where its whole loop per frame starts to cost less with streaming
//   stores than with ordinary ones. Without ERMS half the cache. With ERMS four times it: the
//   fast-string moves keep enough of the frame in the cache for the host's read that its loop
//   costs less with them up to four times the cache (the largest frame measured), although
//   streaming copies faster when the host buffer is left alone or evicted.
// - Below it the candidates, the preferred first. Without ERMS, the cached kernel alone. With
//   ERMS the fast-string moves are preferred: the whole frame in one move when the rows are
//   contiguous, else one move per row (rows under 128 bytes only with FSRM, as a short rep movsb
//   without it pays a fixed start-up each), then the cached kernel: in that order they rank from
//   the fastest to the slowest for a host that reads its frame or leaves its buffer alone.
//   Last, for frames of half the cache or more, the streaming kernel: on a machine whose memory
//   is idle a host that reads its frame pays more for the lines streaming evicted than streaming
//   saves, and streaming copies at most a little faster, so it does not win the trial; where
//   other work keeps the memory busy, storing lines without reading them first (a third less
//   memory traffic) can copy faster by more than the margin, and the host's whole loop then
//   costs less with it too (bench/README.md, "Memory traffic decides").
// - But fast-string speed depends on the processor and on how source and destination sit
//   relative to each other (some pairings run well behind memcpy), so the preference is
//   checked: the first kTrialsPerKernel copies of each candidate for a frame layout (row bytes,
//   pitch, rows) and alignment class (source and destination address mod 64) are timed with the
//   time-stamp counter, round robin (the streaming kernel's after the others', one after
//   another, since a copy that follows a streaming one finds the destination out of the cache),
//   and a candidate whose fastest copy took under kOvertakeNumerator / kOvertakeDenominator of
//   the preferred one's replaces it (the fastest such). The margin is wider than single copies
//   vary under load and than the kernels differ where each runs well, so noise does not
//   overturn the preference; a kernel the processor runs badly is slower by far more. The copies
//   timed are the frames the host asked for: the trial costs nothing but the slower kernels'
//   extra time on those few frames.
// The figures behind this are in bench/README.md: the host's loop per frame with each kernel
// forced (vitrine-reading-host) for the threshold, each kernel in the three regimes of the host
// buffer (vitrine-bench) for the order of the cached kernels.
struct CacheShare {
    unsigned long long numerator, denominator;
};
const CacheShare kStreamFrom = {1, 2}, kStreamFromWithErms = {4, 1};
// With ERMS, frames from this share up to the threshold also time the streaming kernel.
const CacheShare kStreamingTrialFromWithErms = {1, 2};
// The cache assumed when CPUID reports none: on the large side, since ordinary stores into a
// buffer the cache cannot keep cost about what memcpy does, and streaming into one it could keep
// costs the reading host up to twice that.
const size_t kDefaultCacheBytes = size_t(32) << 20;
const unsigned kShortStringRow = 128;
const unsigned long long kOvertakeNumerator = 4, kOvertakeDenominator = 5;
// Layouts remembered at once: a host rarely has more than one frame size and buffer at a time.
const unsigned kChoiceSlots = 4;

// What the choice knows of the processor, asked of CPUID at the first copy.
struct Processor {
    bool known;
    StringFeatures features;
    size_t threshold;
    size_t streamingTrialFrom; // the threshold itself where no smaller frame times streaming
};
Processor processor;

// The facts, learnt once.
const Processor &processorFacts()
{
    if (!processor.known) {
        processor.features = detectStringFeatures();
        const size_t cache = detectLastLevelCache();
        const unsigned long long cacheBytes = cache ? cache : kDefaultCacheBytes;
        // Each share divides by its own constant: a divisor chosen at run time would bring
        // libgcc's 64-bit division, and its unwind tables, into the x86 image.
        const bool erms = processor.features.erms;
        const unsigned long long bytes =
            erms ? cacheBytes * kStreamFromWithErms.numerator / kStreamFromWithErms.denominator
                 : cacheBytes * kStreamFrom.numerator / kStreamFrom.denominator;
        const unsigned long long trialBytes = erms ? cacheBytes *
                                                         kStreamingTrialFromWithErms.numerator /
                                                         kStreamingTrialFromWithErms.denominator
                                                   : bytes;
        processor.threshold = bytes < SIZE_MAX ? static_cast<size_t>(bytes) : SIZE_MAX;
        processor.streamingTrialFrom =
            trialBytes < SIZE_MAX ? static_cast<size_t>(trialBytes) : SIZE_MAX;
        processor.known = true;
    }
    return processor;
}

struct Choice {
    unsigned rowBytes, pitch, rows;
    unsigned sourceClass, destinationClass;
    unsigned candidates; // kernels timed, in candidate[]
    Kernel candidate[KernelCount];
    unsigned trials;                        // copies timed so far
    unsigned long long fewest[KernelCount]; // fewest ticks per candidate index
    Kernel chosen;                          // valid once trials == candidates * kTrialsPerKernel
};
Choice choices[kChoiceSlots];
unsigned choicesUsed, nextReplaced;

unsigned alignmentClass(const unsigned char *address)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(address) & 63);
}

// The slot of this layout and class, a fresh one (replacing the oldest) if none has it.
Choice &choiceFor(const unsigned char *destination, const unsigned char *source, unsigned pitch,
                  unsigned rowBytes, unsigned rows)
{
    unsigned sourceClass = alignmentClass(source), destinationClass = alignmentClass(destination);
    for (unsigned i = 0; i < choicesUsed; ++i) {
        Choice &c = choices[i];
        if (c.rowBytes == rowBytes && c.pitch == pitch && c.rows == rows &&
            c.sourceClass == sourceClass && c.destinationClass == destinationClass)
            return c;
    }
    const Processor &facts = processorFacts();
    const StringFeatures features = facts.features;
    Choice &c = choices[choicesUsed < kChoiceSlots ? choicesUsed++ : nextReplaced++ % kChoiceSlots];
    c.rowBytes = rowBytes;
    c.pitch = pitch;
    c.rows = rows;
    c.sourceClass = sourceClass;
    c.destinationClass = destinationClass;
    c.candidates = 0;
    if (features.erms) {
        if (kernelFits(StringFrameKernel, pitch, rowBytes))
            c.candidate[c.candidates++] = StringFrameKernel;
        if (rowBytes >= kShortStringRow || features.fsrm)
            c.candidate[c.candidates++] = StringRowsKernel;
    }
    c.candidate[c.candidates++] = CachedKernel;
    if (size_t(rowBytes) * rows >= facts.streamingTrialFrom)
        c.candidate[c.candidates++] = StreamingKernel;
    c.trials = 0;
    for (unsigned i = 0; i < c.candidates; ++i)
        c.fewest[i] = ~0ull;
    c.chosen = c.candidate[0];
    if (c.candidates == 1)
        c.trials = kTrialsPerKernel; // nothing to choose between
    return c;
}

// The candidate whose turn the next timed copy is: the others round robin, then the streaming
// kernel's copies one after another, as a copy that follows a streaming one finds the destination
// out of the cache and would be timed slower than it runs.
unsigned turnOf(const Choice &c)
{
    const bool streamingLast = c.candidate[c.candidates - 1] == StreamingKernel;
    const unsigned roundRobin = streamingLast ? c.candidates - 1 : c.candidates;
    return c.trials < roundRobin * kTrialsPerKernel ? c.trials % roundRobin : c.candidates - 1;
}

// Counts one timed copy by the candidate whose turn it was; after the last trial, chooses.
void record(Choice &c, unsigned long long ticks)
{
    const unsigned index = turnOf(c);
    if (ticks < c.fewest[index])
        c.fewest[index] = ticks;
    if (++c.trials == c.candidates * kTrialsPerKernel)
        c.chosen = chooseKernel(c.candidate, c.fewest, c.candidates);
}

} // namespace

size_t streamingThreshold() { return processorFacts().threshold; }

size_t streamingTrialFrom() { return processorFacts().streamingTrialFrom; }

Kernel chooseKernel(const Kernel *candidates, const unsigned long long *fewestTicks, unsigned count)
{
    unsigned chosen = 0;
    for (unsigned i = 1; i < count; ++i)
        if (fewestTicks[i] * kOvertakeDenominator < fewestTicks[0] * kOvertakeNumerator &&
            fewestTicks[i] < fewestTicks[chosen])
            chosen = i;
    return candidates[chosen];
}

void copyWithChosenKernel(unsigned char *destination, const unsigned char *source, unsigned pitch,
                          unsigned rowBytes, unsigned rows)
{
    int forced = kernelKnob.forced - 1;
    Kernel kernel;
    if (forced >= 0 && forced < KernelCount && kernelFits(Kernel(forced), pitch, rowBytes)) {
        kernel = Kernel(forced);
    } else if (size_t(rowBytes) * rows >= streamingThreshold()) {
        kernel = StreamingKernel;
    } else {
        Choice &c = choiceFor(destination, source, pitch, rowBytes, rows);
        if (c.trials < c.candidates * kTrialsPerKernel) {
            kernel = c.candidate[turnOf(c)];
            kernelKnob.last = kernel;
            unsigned long long start = __rdtsc();
            copyRows(destination, source, pitch, rowBytes, rows, kernel);
            record(c, __rdtsc() - start);
            return;
        }
        kernel = c.chosen;
    }
    kernelKnob.last = kernel;
    copyRows(destination, source, pitch, rowBytes, rows, kernel);
}

KernelKnob kernelKnob __attribute__((section(VITRINE_KERNEL_KNOB_SECTION))) = {0, 0};

} // namespace vitrine
