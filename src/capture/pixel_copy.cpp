#include "pixel_copy.h"

#include <cpuid.h>
#include <emmintrin.h>
#include <stdint.h>
#include <x86intrin.h>

namespace vitrine {
namespace {

// Frames from half the last-level cache up are streamed: that is where, for a host that reads
// its frame after the call, streaming stores start to cost less than ordinary ones (with the
// buffer untouched or evicted they win earlier, so the reading host sets the crossover). The
// figures are vitrine-bench's, in bench/README.md.
const size_t kThresholdNumerator = 1, kThresholdDenominator = 2;
// The cache assumed when CPUID reports none: on the large side, since ordinary stores into a
// buffer the cache cannot keep cost about what memcpy does, and streaming into one it could keep
// costs the reading host up to twice that.
const size_t kDefaultCacheBytes = size_t(32) << 20;
// Larger answers are no cache's: CPUID's fields are then not what they are documented to be.
const unsigned long long kLargestPlausibleCache = 1ull << 30;

// How far ahead of its loads each copy asks for source lines: for a source in no cache (as after
// the GPU wrote it) the hardware prefetcher alone keeps too few misses in flight. The distances
// are those that measured best with vitrine-bench (bench/README.md): shorter for the cached copy,
// whose lines stay, longer for the streaming one.
const size_t kCachedPrefetchDistance = 256;
const size_t kPrefetchDistance = 1024;

size_t threshold; // 0 until the first copy asks

// The largest data or unified cache of the deterministic cache parameters leaf (4 on Intel,
// 0x8000001D on AMD), each subleaf one cache, ended by a subleaf of type 0.
size_t deterministicCacheBytes(unsigned leaf)
{
    size_t largest = 0;
    for (unsigned subleaf = 0; subleaf < 32; ++subleaf) {
        unsigned a, b, c, d;
        if (!__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d))
            return 0;
        unsigned type = a & 31;
        if (type == 0)
            break;
        if (type == 2) // instruction cache
            continue;
        unsigned long long bytes = (unsigned long long)((b >> 22) + 1) * (((b >> 12) & 0x3FF) + 1) *
                                   ((b & 0xFFF) + 1) * (c + 1ull);
        if (bytes > kLargestPlausibleCache)
            return 0;
        if (bytes > largest)
            largest = static_cast<size_t>(bytes);
    }
    return largest;
}

bool hasTopologyExtensions()
{
    unsigned a, b, c, d;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 22));
}

// AMD's older answer: L3 in 512 KiB units in EDX, else L2 in KiB in ECX.
size_t extendedCacheBytes()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(0x80000006u, &a, &b, &c, &d))
        return 0;
    unsigned long long bytes =
        d >> 18 ? (unsigned long long)(d >> 18) << 19 : (unsigned long long)(c >> 16) << 10;
    return bytes > kLargestPlausibleCache ? 0 : static_cast<size_t>(bytes);
}

void copyBytes(unsigned char *destination, const unsigned char *source, size_t count)
{
    while (count--)
        *destination++ = *source++;
}

void storeOrdinary(__m128i *destination, __m128i value) { _mm_storeu_si128(destination, value); }
// Needs a 16-byte aligned destination.
void storeStreaming(__m128i *destination, __m128i value) { _mm_stream_si128(destination, value); }

typedef void Store(__m128i *, __m128i);

// 64 bytes: four loads, then four stores.
template <Store store> inline void copyLine(unsigned char *destination, const unsigned char *source)
{
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 48));
    store(reinterpret_cast<__m128i *>(destination), a);
    store(reinterpret_cast<__m128i *>(destination + 16), b);
    store(reinterpret_cast<__m128i *>(destination + 32), c);
    store(reinterpret_cast<__m128i *>(destination + 48), d);
}

// 16 bytes a step while 16 are left; returns what is left.
template <Store store>
inline size_t copySixteens(unsigned char *&destination, const unsigned char *&source, size_t count)
{
    for (; count >= 16; count -= 16, source += 16, destination += 16)
        store(reinterpret_cast<__m128i *>(destination),
              _mm_loadu_si128(reinterpret_cast<const __m128i *>(source)));
    return count;
}

// Ordinary stores, row by row, the source prefetched within the row. Aligning the stores
// measured no better than unaligned ones.
void copyRowsCached(unsigned char *destination, const unsigned char *source, size_t pitch,
                    size_t rowBytes, unsigned rows)
{
    for (unsigned r = 0; r < rows; ++r, source += pitch) {
        const unsigned char *s = source;
        size_t count = rowBytes;
        for (; count >= 64; count -= 64, s += 64, destination += 64) {
            if (count > kCachedPrefetchDistance)
                _mm_prefetch(reinterpret_cast<const char *>(s + kCachedPrefetchDistance),
                             _MM_HINT_NTA);
            copyLine<storeOrdinary>(destination, s);
        }
        count = copySixteens<storeOrdinary>(destination, s, count);
        copyBytes(destination, s, count);
        destination += count;
    }
}

// Non-temporal stores, which need a 16-byte aligned destination. The destination rows lie back
// to back, so the frame is one run of aligned 16-byte stores: the bytes before the frame's first
// boundary and after its last go the ordinary way, and the bytes of a row past its last whole 16
// wait in `carry` for the next row's first bytes. A line written partly by streaming stores and
// partly by ordinary ones at every row end costs as much as the streaming saves.
// The source is prefetched kPrefetchDistance bytes of pixels ahead, into the next row near the
// end of a row when the row is long enough for that address to be one of its pixels.
void copyRowsStreaming(unsigned char *destination, const unsigned char *source, size_t pitch,
                       size_t rowBytes, unsigned rows)
{
    size_t head = (16u - (reinterpret_cast<uintptr_t>(destination) & 15u)) & 15u;
    unsigned char carry[16];
    size_t carried = 0; // bytes in carry, which belong at the aligned `destination`
    const size_t nextRow = rowBytes > kPrefetchDistance ? pitch - rowBytes : 0;
    for (unsigned r = 0; r < rows; ++r, source += pitch) {
        const unsigned char *s = source;
        size_t count = rowBytes;
        if (head) {
            size_t n = head < count ? head : count;
            copyBytes(destination, s, n);
            destination += n;
            s += n;
            count -= n;
            head -= n;
        }
        if (carried) {
            size_t n = 16 - carried < count ? 16 - carried : count;
            copyBytes(carry + carried, s, n);
            s += n;
            count -= n;
            carried += n;
            if (carried == 16) {
                storeStreaming(reinterpret_cast<__m128i *>(destination),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(carry)));
                destination += 16;
                carried = 0;
            }
        }
        // From here on, while bytes of the row are left, `destination` is aligned.
        const bool intoNextRow = nextRow && r + 1 < rows;
        for (; count >= 64; count -= 64, s += 64, destination += 64) {
            if (count > kPrefetchDistance)
                _mm_prefetch(reinterpret_cast<const char *>(s + kPrefetchDistance), _MM_HINT_NTA);
            else if (intoNextRow)
                _mm_prefetch(reinterpret_cast<const char *>(s + kPrefetchDistance + nextRow),
                             _MM_HINT_NTA);
            copyLine<storeStreaming>(destination, s);
        }
        count = copySixteens<storeStreaming>(destination, s, count);
        if (count) {
            copyBytes(carry, s, count);
            carried = count;
        }
    }
    copyBytes(destination, carry, carried);
    _mm_sfence();
}

// One fast-string move of `count` bytes. rep movsb advances RDI/RSI (EDI/ESI) and counts RCX
// (ECX) down, with the direction flag clear as the calling convention leaves it.
inline void moveString(unsigned char *destination, const unsigned char *source, size_t count)
{
    __asm__ volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
}

void copyRowsString(unsigned char *destination, const unsigned char *source, size_t pitch,
                    size_t rowBytes, unsigned rows)
{
    for (unsigned r = 0; r < rows; ++r, source += pitch, destination += rowBytes)
        moveString(destination, source, rowBytes);
}

// THE CHOICE OF KERNEL, stated here only.
// - From streamingThreshold() up: the streaming kernel, always (the frame cannot stay in the
//   cache, and non-temporal stores skip reading the host's lines first).
// - Below it never the streaming kernel: a host that reads its frame pays for the lines it
//   finds evicted. Without ERMS, the cached kernel. With ERMS the fast-string moves are
//   preferred: the whole frame in one move when the rows are contiguous, else one move per row
//   (rows under 128 bytes only with FSRM, as a short rep movsb without it pays a fixed start-up
//   each), then the cached kernel; in that order they were the fastest to the slowest in every
//   regime of the host buffer on the processors measured.
// - But fast-string speed depends on the processor and on how source and destination sit
//   relative to each other (some pairings run well behind memcpy), so the preference is
//   checked: the first kTrialsPerKernel copies of each candidate for a frame layout (row bytes,
//   pitch, rows) and alignment class (source and destination address mod 64) are timed with the
//   time-stamp counter, round robin, and a candidate whose fastest copy took under
//   kOvertakeNumerator / kOvertakeDenominator of the preferred one's replaces it (the fastest
//   such). The margin is wider than single copies vary on a loaded machine and than the kernels
//   differ where each runs well, so noise does not overturn the preference; a kernel the
//   processor runs badly is slower by far more. The copies timed are the frames the host asked
//   for: the trial costs nothing but the slower kernels' extra time on those few frames.
// The figures behind this (each kernel in the three regimes of the host buffer, per size, pitch
// and host alignment, with the library's choice) are vitrine-bench's, in bench/README.md.
const unsigned kTrialsPerKernel = 4;
const unsigned kShortStringRow = 128;
const unsigned long long kOvertakeNumerator = 4, kOvertakeDenominator = 5;
// Layouts remembered at once: a host rarely has more than one frame size and buffer at a time.
const unsigned kChoiceSlots = 4;

StringFeatures features;
bool featuresKnown;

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
    if (!featuresKnown) {
        features = detectStringFeatures();
        featuresKnown = true;
    }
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
    c.trials = 0;
    c.chosen = c.candidate[0];
    if (c.candidates == 1)
        c.trials = kTrialsPerKernel; // nothing to choose between
    return c;
}

// Counts one timed copy by the candidate whose turn it was; after the last trial, chooses.
void record(Choice &c, unsigned long long ticks)
{
    unsigned index = c.trials % c.candidates;
    if (c.trials < c.candidates || ticks < c.fewest[index])
        c.fewest[index] = ticks;
    if (++c.trials == c.candidates * kTrialsPerKernel)
        c.chosen = chooseKernel(c.candidate, c.fewest, c.candidates);
}

} // namespace

const char *kernelName(Kernel kernel)
{
    switch (kernel) {
    case CachedKernel:
        return "cached";
    case StringRowsKernel:
        return "string rows";
    case StringFrameKernel:
        return "string frame";
    case StreamingKernel:
        return "streaming";
    default:
        return "?";
    }
}

StringFeatures detectStringFeatures()
{
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7)
        return {false, false};
    __cpuid_count(7, 0, a, b, c, d);
    return {(b & (1u << 9)) != 0, (d & (1u << 4)) != 0};
}

size_t detectLastLevelCache()
{
    if (size_t bytes = deterministicCacheBytes(4))
        return bytes;
    if (hasTopologyExtensions())
        if (size_t bytes = deterministicCacheBytes(0x8000001Du))
            return bytes;
    return extendedCacheBytes();
}

size_t streamingThreshold()
{
    if (!threshold) {
        size_t cache = detectLastLevelCache();
        threshold =
            (cache ? cache : kDefaultCacheBytes) / kThresholdDenominator * kThresholdNumerator;
    }
    return threshold;
}

Kernel chooseKernel(const Kernel *candidates, const unsigned long long *fewestTicks, unsigned count)
{
    unsigned chosen = 0;
    for (unsigned i = 1; i < count; ++i)
        if (fewestTicks[i] * kOvertakeDenominator < fewestTicks[0] * kOvertakeNumerator &&
            fewestTicks[i] < fewestTicks[chosen])
            chosen = i;
    return candidates[chosen];
}

bool kernelFits(Kernel kernel, unsigned pitch, unsigned rowBytes)
{
    return kernel != StringFrameKernel || pitch == rowBytes;
}

void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows, Kernel kernel)
{
    size_t span = rowBytes, step = pitch;
    if (pitch == rowBytes && kernel != StringRowsKernel) {
        // The source rows lie back to back as well: one span.
        span = step = size_t(rowBytes) * rows;
        rows = 1;
    }
    switch (kernel) {
    case StreamingKernel:
        copyRowsStreaming(destination, source, step, span, rows);
        break;
    case StringRowsKernel:
    case StringFrameKernel:
        copyRowsString(destination, source, step, span, rows);
        break;
    default:
        copyRowsCached(destination, source, step, span, rows);
        break;
    }
}

void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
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
            kernel = c.candidate[c.trials % c.candidates];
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

KernelKnob kernelKnob = {VITRINE_KERNEL_KNOB_TAG, 0, 0};

} // namespace vitrine
