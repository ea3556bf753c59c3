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
// Prints tables and exits 0; it judges no figure.
#include <loaded_build.h>
#include <messages.h>
#include <cpuid_probe.h>
#include <kernel_choice.h>
#include <module_section.h>
#include <standin.h>
#include <vitrine.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <emmintrin.h>

namespace {

typedef void *(__cdecl *Memcpy)(void *, const void *, size_t);
Memcpy platformMemcpy;
double ticksPerMicrosecond;

struct Size {
    UINT width, height;
    const char *name;
};
// 3200x1800 lies between a half and the whole of a 32 MiB cache, 5120x2880 and 6016x3384 between
// one and four times it: where a reading host's cost of streaming against fast-string moves may
// cross.
const Size kSizes[] = {{640, 480, "640x480"},     {1280, 720, "1280x720"},
                       {1366, 768, "1366x768"},   {1920, 1080, "1920x1080"},
                       {2560, 1440, "2560x1440"}, {3200, 1800, "3200x1800"},
                       {3840, 2160, "3840x2160"}, {5120, 2880, "5120x2880"},
                       {6016, 3384, "6016x3384"}, {7680, 4320, "7680x4320"}};

struct Pitch {
    UINT align, extra;
    const char *name;
};
// Tight: rows back to back. Padded: rows aligned to 256 bytes plus 256, as drivers often lay
// staging textures out.
const Pitch kPitches[] = {{4, 0, "tight"}, {256, 256, "padded"}};

// Where the host buffer starts relative to a 64-byte boundary: a cache-line aligned buffer, a
// buffer aligned only to its 4-byte pixels (all an array of 32-bit pixels guarantees), and one
// with no alignment at all.
struct Offset {
    unsigned bytes;
    const char *name;
};
const Offset kOffsets[] = {{0, "64"}, {4, "+4"}, {1, "+1"}};

enum Regime { Warm, Consume, Cold, RegimeCount };
const char *const kRegimeNames[] = {"warm", "consume", "cold"};

enum Method {
    VitrineCall,
    RowMemcpy,
    BlockMemcpy,
    FirstKernel,
    MethodCount = FirstKernel + vitrine::KernelCount
};

void fail(const char *what, long code = 0)
{
    std::fprintf(stderr, "vitrine-bench: %s (%ld)\n", what, code);
    std::exit(1);
}

double now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticksPerMicrosecond;
}

void flush(const void *start, size_t bytes)
{
    const char *line = reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(start) &
                                                      ~static_cast<uintptr_t>(63));
    const char *end = static_cast<const char *>(start) + bytes;
    for (; line < end; line += 64)
        _mm_clflush(line);
    _mm_mfence();
}

// What a host does with its frame at the least: every byte loaded once.
volatile int readSink;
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

// A freshly loaded library with a selected output, a stand-in that delivers frames of the
// case's size with the case's pitch, and the first capture made.
struct Session {
    host::LoadedBuild library;
    VitrineCapture capture = nullptr;
    const unsigned char *staging = nullptr;
    UINT pitch = 0;
    vitrine::KernelKnob *knob = nullptr;
    double firstCall = 0; // microseconds
    int firstObjects = 0, firstReferences = 0;
};

// Opens s in place (a loaded library is not copied) for the case's size and pitch, with the
// first capture into buffer made and measured; ends the program when any step fails.
void openSession(const Size &size, const Pitch &pitch, unsigned char *buffer, Session &s)
{
    standin_reset();
    standin_set_copy_pixels(0);
    standin_set_pitch(pitch.align, pitch.extra);
    standin_set_desktop(0, size.width, size.height);
    const std::string problem =
        s.library.load(host::treeLibrary(2), host::Dependencies::ProgramFolder);
    if (!problem.empty())
        fail(problem.c_str());
    if (s.library.version() != 2)
        fail("the library is not the version 2 build", s.library.version());
    standin_interpose_monitor_info(s.library.module());
    const VitrineInitV2 init = s.library.exports().initV2;
    s.capture = s.library.exports().capture;
    const VitrinePause pause = s.library.exports().pause;
    int index = 0;
    RECT rect;
    long result = init(&index, &rect);
    if (result != VITRINE_OK)
        fail("DXGI_Init failed", result);
    // Without the duplication DXGI_Init made, the first capture creates both the duplication
    // and the staging texture, which is what a host's first frame after a pause costs.
    pause();

    int objects = standin_objects_created(), references = standin_references_taken();
    int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    double start = now();
    result = s.capture(&width, &height, buffer);
    s.firstCall = now() - start;
    if (result != VITRINE_OK)
        fail("the first DXGI_Capture failed", result);
    s.firstObjects = standin_objects_created() - objects;
    s.firstReferences = standin_references_taken() - references;
    s.knob =
        host::moduleSection<vitrine::KernelKnob>(s.library.module(), VITRINE_KERNEL_KNOB_SECTION);
    if (!s.knob)
        fail("no kernel knob section in the library's image");
    s.staging = standin_staging_bits(standin_find_entry(SI_STAGING_TEXTURE, 0), &s.pitch);
    if (!s.staging)
        fail("no staging texture after the first capture");
}

// What one steady-state Vitrine call did to the ledger, over all calls of a case.
struct LedgerRange {
    int minObjects = 1 << 30, maxObjects = -1, minReferences = 1 << 30, maxReferences = -1;
    void add(int objects, int references)
    {
        minObjects = std::min(minObjects, objects);
        maxObjects = std::max(maxObjects, objects);
        minReferences = std::min(minReferences, references);
        maxReferences = std::max(maxReferences, references);
    }
};

// One copy of the frame by `method`, untimed bookkeeping included.
void copyOnce(Method method, const Session &s, const Size &size, unsigned char *destination,
              LedgerRange &ledger)
{
    const size_t rowBytes = size.width * 4u, frameBytes = rowBytes * size.height;
    int objects = standin_objects_created(), references = standin_references_taken();
    int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    switch (method) {
    case VitrineCall: {
        int result = s.capture(&width, &height, destination);
        if (result != VITRINE_OK)
            fail("a steady-state DXGI_Capture failed", result);
        ledger.add(standin_objects_created() - objects, standin_references_taken() - references);
        break;
    }
    case RowMemcpy:
        for (UINT r = 0; r < size.height; ++r)
            platformMemcpy(destination + r * rowBytes, s.staging + size_t(r) * s.pitch, rowBytes);
        break;
    case BlockMemcpy:
        // With a padded pitch this is no image, only the same number of bytes in one piece.
        platformMemcpy(destination, s.staging, frameBytes);
        break;
    default:
        vitrine::copyRows(destination, s.staging, s.pitch, static_cast<unsigned>(rowBytes),
                          size.height, vitrine::Kernel(method - FirstKernel));
        break;
    }
}

// Whether the method can copy this session's frames (the frame move needs a tight pitch).
bool applies(Method method, const Session &s, const Size &size)
{
    return method < FirstKernel ||
           vitrine::kernelFits(vitrine::Kernel(method - FirstKernel), s.pitch, size.width * 4);
}

double runOnce(Regime regime, Method method, const Session &s, const Size &size,
               unsigned char *destination, LedgerRange &ledger)
{
    const size_t frameBytes = size_t(size.width) * 4 * size.height;
    if (regime == Warm)
        copyOnce(method, s, size, destination, ledger);
    flush(s.staging, static_cast<size_t>(s.pitch) * size.height);
    if (regime == Cold)
        flush(destination, frameBytes);

    double start = now();
    copyOnce(method, s, size, destination, ledger);
    if (regime == Consume)
        readFrame(destination, frameBytes);
    double elapsed = now() - start;
    // The stand-in logs every platform call; keep that log from growing over the run.
    standin_log_clear();
    return elapsed;
}

// A new order of the methods for each repetition (a fixed sequence, the same every run): in a
// fixed rotation each method would always follow the same one, and a method after the
// streaming kernel finds its non-temporal stores still draining to memory.
void shuffle(Method (&order)[MethodCount])
{
    static unsigned state = 12345;
    for (int i = MethodCount - 1; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        int j = static_cast<int>((state >> 16) % static_cast<unsigned>(i + 1));
        std::swap(order[i], order[j]);
    }
}

struct Stats {
    double median, min, p90;
};

Stats summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    return {n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, times[0],
            times[(n * 9 + 9) / 10 - 1]};
}

// Enough repetitions for a steady median, fewer for the big frames so the run stays short.
int repetitionsFor(size_t frameBytes)
{
    size_t reps = (size_t(1) << 28) / frameBytes;
    return static_cast<int>(std::max<size_t>(11, std::min<size_t>(121, reps)));
}

std::string range(int low, int high)
{
    return low == high ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
}

// Per size and pitch, over the host alignments and per regime: the worst ratio of Vitrine to the
// fastest copy it is held to (warm, consume: row memcpy and the fast-string kernels; cold: row
// memcpy and every kernel), the worst Vitrine/row memcpy, and the kernels the library chose.
struct Worst {
    const char *size, *pitch;
    double best[RegimeCount], row[RegimeCount];
    double coldCached; // cold, against row memcpy and the kernels other than streaming
    double own;        // Vitrine / the kernel it chose, over every regime
    std::string chosen;
    // The reading host's crossover: per regime, means over the alignments of the faster
    // fast-string kernel's median and of the streaming kernel's, each over row memcpy's.
    double cacheMultiple; // the frame's bytes over the last-level cache's
    double strings[RegimeCount], streaming[RegimeCount];
};

// The methods Vitrine is held to in a regime.
bool isReference(Regime regime, Method method)
{
    if (method == RowMemcpy)
        return true;
    if (method < FirstKernel)
        return false;
    vitrine::Kernel k = vitrine::Kernel(method - FirstKernel);
    return regime == Cold || k == vitrine::StringRowsKernel || k == vitrine::StringFrameKernel;
}

// Whether the command line selects the size: every size when it names none. Ends the program
// on a name that is no size of the benchmark's.
bool selected(const Size &size, int argc, char **argv)
{
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        if (std::none_of(std::begin(kSizes), std::end(kSizes),
                         [&](const Size &known) { return std::strcmp(known.name, argv[i]) == 0; }))
            fail("no such size; sizes are named as 3840x2160");
        named = named || std::strcmp(size.name, argv[i]) == 0;
    }
    return argc < 2 || named;
}

} // namespace

// Arguments, if any: the sizes to measure (3840x2160 ...), to rerun a few cells.
int main(int argc, char **argv)
{
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetThreadAffinityMask(GetCurrentThread(), 1);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerMicrosecond = static_cast<double>(frequency.QuadPart) / 1e6;
    HMODULE msvcrt = LoadLibraryA("msvcrt.dll");
    platformMemcpy =
        msvcrt ? VITRINE_FUNCTION_CAST(Memcpy, GetProcAddress(msvcrt, "memcpy")) : nullptr;
    if (!platformMemcpy)
        fail("msvcrt.dll has no memcpy");
    char msvcrtPath[MAX_PATH] = "";
    GetModuleFileNameA(msvcrt, msvcrtPath, MAX_PATH);

    size_t cache = vitrine::detectLastLevelCache();
    std::printf("vitrine-bench: %s, baselines %s!memcpy, QueryPerformanceFrequency %lld Hz\n",
                host::narrow(host::treeLibrary(2)).c_str(), msvcrtPath,
                static_cast<long long>(frequency.QuadPart));
    if (cache)
        std::printf("Last-level cache from CPUID: %zu KiB; ", cache >> 10);
    else
        std::printf("CPUID reports no cache, the library assumes a default; ");
    vitrine::StringFeatures features = vitrine::detectStringFeatures();
    std::printf("frames of %zu KiB or more are streamed. CPUID: ERMS %s, FSRM %s.\n",
                vitrine::streamingThreshold() >> 10, features.erms ? "yes" : "no",
                features.fsrm ? "yes" : "no");
    std::printf("Source flushed with clflush before every call. Host buffer warm: left as the "
                "same method's previous call left it; consume: read by the host after the call,\n"
                "timed with it; cold: flushed before the call. Times in microseconds per frame, "
                "median (min-p90); kernels: the library's copy kernels linked in, each median / "
                "row memcpy's;\nV/row, V/blk: Vitrine's median / row and block memcpy's; V/best: "
                "Vitrine / the fastest of row memcpy and the string kernels (cold: and every "
                "kernel); chosen: the\nkernel the library's last call used; V/own: Vitrine / that "
                "kernel's median, the call's own cost beside the copy; us/Mpx is Vitrine's "
                "median per million pixels; src = the staging memory's address mod 64, dst = the "
                "host buffer's alignment.\n");

    std::vector<Worst> worst;
    std::string firstCalls;
    for (const Size &size : kSizes) {
        if (!selected(size, argc, argv))
            continue;
        const size_t frameBytes = size_t(size.width) * 4 * size.height;
        const double cacheMultiple = cache ? double(frameBytes) / double(cache) : 0;
        std::printf("\n%s, %zu KiB, %.2f x the cache: %s\n", size.name, frameBytes >> 10,
                    cacheMultiple,
                    frameBytes >= vitrine::streamingThreshold()
                        ? "streamed"
                        : "below the threshold: the library times its candidates");
        std::printf("%-7s %-6s %3s %-3s %4s | %-18s | %-18s | %-18s | %6s %6s %6s %6s | "
                    "%5s %5s %6s | %-12s %5s | %6s | %s\n",
                    "regime", "pitch", "src", "dst", "reps", "Vitrine", "row memcpy",
                    "block memcpy", "cached", "s.rows", "s.frm", "stream", "V/row", "V/blk",
                    "V/best", "chosen", "V/own", "us/Mpx", "per call: created refs");
        // Page-aligned, so every offset is an offset from a 64-byte boundary.
        auto *host = static_cast<unsigned char *>(
            VirtualAlloc(nullptr, frameBytes + 64, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!host)
            fail("cannot allocate the host buffer");
        // Fault every page in now, so that the first call's figure is the library's alone.
        std::memset(host, 0, frameBytes + 64);
        for (const Pitch &pitch : kPitches) {
            Session s;
            openSession(size, pitch, host, s);
            unsigned sourceAlignment =
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(s.staging) & 63);
            int reps = repetitionsFor(frameBytes);
            Worst w = {size.name, pitch.name, {}, {}, 0, 0, "", cacheMultiple, {}, {}};
            char first[160];
            std::snprintf(first, sizeof first, "%-9s %-6s | %10.0f | %7d %5d\n", size.name,
                          pitch.name, s.firstCall, s.firstObjects, s.firstReferences);
            firstCalls += first;
            for (int regime = 0; regime < RegimeCount; ++regime)
                for (const Offset &offset : kOffsets) {
                    unsigned char *destination = host + offset.bytes;
                    LedgerRange ledger;
                    std::vector<double> times[MethodCount];
                    // An untimed first round, so that no figure holds a one-time cost.
                    for (int m = 0; m < MethodCount; ++m)
                        if (applies(static_cast<Method>(m), s, size))
                            runOnce(static_cast<Regime>(regime), static_cast<Method>(m), s, size,
                                    destination, ledger);
                    Method order[MethodCount];
                    for (int m = 0; m < MethodCount; ++m)
                        order[m] = static_cast<Method>(m);
                    for (int rep = 0; rep < reps; ++rep)
                        for (int k = 0; k < MethodCount; ++k) {
                            if (k == 0)
                                shuffle(order);
                            Method m = order[k];
                            if (applies(m, s, size))
                                times[m].push_back(runOnce(static_cast<Regime>(regime), m, s, size,
                                                           destination, ledger));
                        }
                    const vitrine::Kernel last = vitrine::Kernel(s.knob->last);
                    const char *chosen = vitrine::kernelName(last);
                    Stats st[MethodCount];
                    double best = 0, bestCached = 0;
                    char kernels[vitrine::KernelCount][16];
                    for (int m = 0; m < MethodCount; ++m) {
                        if (times[m].empty())
                            continue;
                        st[m] = summarise(times[m]);
                        if (isReference(static_cast<Regime>(regime), static_cast<Method>(m)) &&
                            (best == 0 || st[m].median < best))
                            best = st[m].median;
                        if ((m == RowMemcpy ||
                             (m >= FirstKernel && m != FirstKernel + vitrine::StreamingKernel)) &&
                            (bestCached == 0 || st[m].median < bestCached))
                            bestCached = st[m].median;
                    }
                    for (int k = 0; k < vitrine::KernelCount; ++k) {
                        if (times[FirstKernel + k].empty())
                            std::snprintf(kernels[k], sizeof kernels[k], "-");
                        else
                            std::snprintf(kernels[k], sizeof kernels[k], "%.2f",
                                          st[FirstKernel + k].median / st[RowMemcpy].median);
                    }
                    char cell[3][40];
                    for (int m = 0; m < 3; ++m)
                        std::snprintf(cell[m], sizeof cell[m], "%.0f (%.0f-%.0f)", st[m].median,
                                      st[m].min, st[m].p90);
                    double megapixels = size.width * double(size.height) / 1e6;
                    double ratio = st[VitrineCall].median / st[RowMemcpy].median;
                    double toBest = st[VitrineCall].median / best;
                    double perMegapixel = st[VitrineCall].median / megapixels;
                    double own = st[VitrineCall].median / st[FirstKernel + last].median;
                    std::printf("%-7s %-6s %3u %-3s %4d | %-18s | %-18s | %-18s | %6s %6s %6s "
                                "%6s | %5.2f %5.2f %6.2f | %-12s %5.2f | %6.0f | %s %s\n",
                                kRegimeNames[regime], pitch.name, sourceAlignment, offset.name,
                                reps, cell[VitrineCall], cell[RowMemcpy], cell[BlockMemcpy],
                                kernels[0], kernels[1], kernels[2], kernels[3], ratio,
                                st[VitrineCall].median / st[BlockMemcpy].median, toBest, chosen,
                                own, perMegapixel,
                                range(ledger.minObjects, ledger.maxObjects).c_str(),
                                range(ledger.minReferences, ledger.maxReferences).c_str());
                    std::fflush(stdout);
                    w.best[regime] = std::max(w.best[regime], toBest);
                    w.row[regime] = std::max(w.row[regime], ratio);
                    w.own = std::max(w.own, own);
                    if (regime == Cold)
                        w.coldCached = std::max(w.coldCached, st[VitrineCall].median / bestCached);
                    if (w.chosen.find(chosen) == std::string::npos)
                        w.chosen += (w.chosen.empty() ? "" : "/") + std::string(chosen);
                    double fastString = st[FirstKernel + vitrine::StringRowsKernel].median;
                    if (!times[FirstKernel + vitrine::StringFrameKernel].empty())
                        fastString = std::min(fastString,
                                              st[FirstKernel + vitrine::StringFrameKernel].median);
                    const double alignments = sizeof kOffsets / sizeof kOffsets[0];
                    w.strings[regime] += fastString / st[RowMemcpy].median / alignments;
                    w.streaming[regime] += st[FirstKernel + vitrine::StreamingKernel].median /
                                           st[RowMemcpy].median / alignments;
                }
            if (standin_violation_count())
                fail("the stand-in recorded a violation", standin_violation_count());
            worst.push_back(w);
        }
        VirtualFree(host, 0, MEM_RELEASE);
    }

    std::printf("\nWorst over the three host alignments, per regime: Vitrine / the fastest it is "
                "held to (V/best), cold also without the streaming kernel (no NT), and Vitrine /\n"
                "row memcpy (V/row); over every regime too, Vitrine / the kernel it chose (V/own); "
                "the kernels the library chose:\n");
    std::printf("%-9s %-6s | %-21s %5s | %-21s | %5s | %s\n", "size", "pitch",
                "V/best warm cons cold", "no NT", "V/row warm cons cold", "V/own", "chosen");
    for (const Worst &w : worst)
        std::printf("%-9s %-6s |       %4.2f %4.2f %4.2f  %4.2f |      %4.2f %4.2f %4.2f | %5.2f | "
                    "%s\n",
                    w.size, w.pitch, w.best[Warm], w.best[Consume], w.best[Cold], w.coldCached,
                    w.row[Warm], w.row[Consume], w.row[Cold], w.own, w.chosen.c_str());

    std::printf("\nThe reading host's crossover: means over the three host alignments of the "
                "faster fast-string kernel's median (string) and the streaming kernel's\n"
                "(stream), each over row memcpy's, and stream / string; the frame in multiples "
                "of the last-level cache:\n");
    std::printf("%-9s %-6s %5s", "size", "pitch", "x LLC");
    for (const char *name : kRegimeNames)
        std::printf(" | %-7s string stream  s/s", name);
    std::printf("\n");
    for (const Worst &w : worst) {
        std::printf("%-9s %-6s %5.2f", w.size, w.pitch, w.cacheMultiple);
        for (int regime = 0; regime < RegimeCount; ++regime)
            std::printf(" | %7s %6.2f %6.2f %4.2f", "", w.strings[regime], w.streaming[regime],
                        w.streaming[regime] / w.strings[regime]);
        std::printf("\n");
    }

    std::printf("\nFirst DXGI_Capture after DXGI_Init and DXGI_Pause (creates the duplication "
                "and the staging texture; the stand-in fills new staging memory):\n");
    std::printf("%-9s %-6s | %10s | %7s %5s\n", "size", "pitch", "first us", "created", "refs");
    std::printf("%s", firstCalls.c_str());
    return 0;
}
