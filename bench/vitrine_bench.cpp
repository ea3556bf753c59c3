// vitrine-bench: what a host pays per frame for a steady-state DXGI_Capture that returns 0,
// through the built version 2 Vitrine.dll, with the stand-in d3d11.dll making the GPU copy free.
// Each case is measured against two copies of the same bytes with the platform C library's
// memcpy (msvcrt): one memcpy per row of W*4 bytes, as a host that maps the staging texture
// itself copies it, and one memcpy of the whole W*H*4 bytes; and against the library's own row
// copy, linked in, with the stores the library did not choose for the size.
//
// Before every timed call the staging texture's memory is flushed from the CPU caches with
// clflush, so that each call reads a source that only the GPU has written (as after
// CopyResource). The host buffer is in one of three regimes:
//   warm     one buffer reused and left alone between calls: before each timed call an untimed
//            call of the same method leaves the buffer as that method leaves it;
//   consume  after each call the host reads its whole frame, and the read is timed with the call;
//   cold     the buffer is flushed before each call as well.
// The methods take turns within each repetition.
//
// Prints tables and exits 0; it judges no figure.
#include <pixel_copy.h>
#include <standin.h>
#include <vitrine.h>

#include <windows.h>

#include <algorithm>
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
const Size kSizes[] = {{640, 480, "640x480"},     {1280, 720, "1280x720"},
                       {1366, 768, "1366x768"},   {1920, 1080, "1920x1080"},
                       {2560, 1440, "2560x1440"}, {3840, 2160, "3840x2160"},
                       {7680, 4320, "7680x4320"}};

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

enum Method { VitrineCall, RowMemcpy, BlockMemcpy, OtherStores, MethodCount };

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
        sum = _mm_add_epi32(sum, _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p),
                                                           _mm_loadu_si128(p + 1)),
                                              _mm_or_si128(_mm_loadu_si128(p + 2),
                                                           _mm_loadu_si128(p + 3))));
    }
    int tail = 0;
    for (; i < bytes; ++i)
        tail += frame[i];
    readSink = _mm_cvtsi128_si32(sum) + tail;
}

// GetProcAddress's result as the function type the export has.
template <class Function> Function bind(HMODULE module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

std::string libraryPath()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "..\\version2\\Vitrine.dll";
}

// The stores the library chooses for a frame of `bytes`, by its own policy.
vitrine::Stores policyFor(size_t bytes)
{
    return bytes >= vitrine::streamingThreshold() ? vitrine::StreamingStores
                                                  : vitrine::CachedStores;
}

const char *storesName(vitrine::Stores stores)
{
    return stores == vitrine::StreamingStores ? "streaming" : "cached";
}

// A freshly loaded library with a selected output, a stand-in that delivers frames of the
// case's size with the case's pitch, and the first capture made.
struct Session {
    HMODULE module = nullptr;
    VitrineCapture capture = nullptr;
    const unsigned char *staging = nullptr;
    UINT pitch = 0;
    double firstCall = 0;      // microseconds
    int firstObjects = 0, firstReferences = 0;
};

Session openSession(const Size &size, const Pitch &pitch, unsigned char *buffer)
{
    Session s;
    standin_reset();
    standin_set_copy_pixels(0);
    standin_set_pitch(pitch.align, pitch.extra);
    standin_set_desktop(0, size.width, size.height);
    s.module = LoadLibraryA(libraryPath().c_str());
    if (!s.module)
        fail("cannot load ..\\version2\\Vitrine.dll", static_cast<long>(GetLastError()));
    standin_interpose_monitor_info(s.module);
    auto init = bind<VitrineInitV2>(s.module, VITRINE_NAME_INIT_V2);
    s.capture = bind<VitrineCapture>(s.module, VITRINE_NAME_CAPTURE);
    auto pause = bind<VitrinePause>(s.module, VITRINE_NAME_PAUSE);
    if (!init || !s.capture || !pause)
        fail("the library lacks an export");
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
    s.staging = standin_staging_bits(standin_find_entry(SI_STAGING_TEXTURE, 0), &s.pitch);
    if (!s.staging)
        fail("no staging texture after the first capture");
    return s;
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
    default: {
        vitrine::Stores other = policyFor(frameBytes) == vitrine::StreamingStores
                                    ? vitrine::CachedStores
                                    : vitrine::StreamingStores;
        vitrine::copyRows(destination, s.staging, s.pitch, static_cast<unsigned>(rowBytes),
                          size.height, other);
        break;
    }
    }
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
    size_t reps = (size_t(1) << 29) / frameBytes;
    return static_cast<int>(std::max<size_t>(11, std::min<size_t>(201, reps)));
}

std::string range(int low, int high)
{
    return low == high ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
}

// The worst Vitrine/row memcpy ratio of a size and pitch over the host alignments, per regime.
struct Worst {
    const char *size, *pitch;
    vitrine::Stores stores;
    double ratio[RegimeCount], other[RegimeCount], perMegapixel[RegimeCount];
};

} // namespace

int main()
{
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetThreadAffinityMask(GetCurrentThread(), 1);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerMicrosecond = static_cast<double>(frequency.QuadPart) / 1e6;
    HMODULE msvcrt = LoadLibraryA("msvcrt.dll");
    platformMemcpy = msvcrt ? bind<Memcpy>(msvcrt, "memcpy") : nullptr;
    if (!platformMemcpy)
        fail("msvcrt.dll has no memcpy");
    char msvcrtPath[MAX_PATH] = "";
    GetModuleFileNameA(msvcrt, msvcrtPath, MAX_PATH);

    size_t cache = vitrine::detectLastLevelCache();
    std::printf("vitrine-bench: %s, baselines %s!memcpy, QueryPerformanceFrequency %lld Hz\n",
                libraryPath().c_str(), msvcrtPath, static_cast<long long>(frequency.QuadPart));
    if (cache)
        std::printf("Last-level cache from CPUID: %zu KiB; ", cache >> 10);
    else
        std::printf("CPUID reports no cache, the library assumes a default; ");
    std::printf("frames of %zu KiB or more are streamed.\n", vitrine::streamingThreshold() >> 10);
    std::printf("Source flushed with clflush before every call. Host buffer warm: left as the "
                "same method's previous call left it; consume: read by the host after the call,\n"
                "timed with it; cold: flushed before the call. Times in microseconds per frame, "
                "median (min-p90); other = the library's copy with the stores it did not choose;\n"
                "ratios are medians / row memcpy's (blk: block memcpy's); us/Mpx is Vitrine's "
                "median per million pixels; src = the staging memory's address mod 64, dst = the "
                "host buffer's alignment.\n");

    std::vector<Worst> worst;
    std::string firstCalls;
    for (const Size &size : kSizes) {
        const size_t frameBytes = size_t(size.width) * 4 * size.height;
        const vitrine::Stores stores = policyFor(frameBytes);
        std::printf("\n%s, %zu KiB: %s stores, the other copy %s\n", size.name, frameBytes >> 10,
                    storesName(stores),
                    storesName(stores == vitrine::StreamingStores ? vitrine::CachedStores
                                                                  : vitrine::StreamingStores));
        std::printf("%-7s %-6s %3s %-3s %4s | %-20s | %-20s | %-20s | %-20s | %5s %5s %5s | "
                    "%6s | %s\n",
                    "regime", "pitch", "src", "dst", "reps", "Vitrine", "row memcpy",
                    "block memcpy", "other", "V/row", "V/blk", "o/row", "us/Mpx",
                    "per call: created refs");
        // Page-aligned, so every offset is an offset from a 64-byte boundary.
        auto *host = static_cast<unsigned char *>(
            VirtualAlloc(nullptr, frameBytes + 64, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!host)
            fail("cannot allocate the host buffer");
        // Fault every page in now, so that the first call's figure is the library's alone.
        std::memset(host, 0, frameBytes + 64);
        for (const Pitch &pitch : kPitches) {
            Session s = openSession(size, pitch, host);
            unsigned sourceAlignment =
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(s.staging) & 63);
            int reps = repetitionsFor(frameBytes);
            Worst w = {size.name, pitch.name, stores, {}, {}, {}};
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
                        runOnce(static_cast<Regime>(regime), static_cast<Method>(m), s, size,
                                destination, ledger);
                    for (int rep = 0; rep < reps; ++rep)
                        for (int k = 0; k < MethodCount; ++k) {
                            Method m = static_cast<Method>((rep + k) % MethodCount);
                            times[m].push_back(runOnce(static_cast<Regime>(regime), m, s, size,
                                                       destination, ledger));
                        }
                    Stats st[MethodCount];
                    char cell[MethodCount][40];
                    for (int m = 0; m < MethodCount; ++m) {
                        st[m] = summarise(times[m]);
                        std::snprintf(cell[m], sizeof cell[m], "%.0f (%.0f-%.0f)", st[m].median,
                                      st[m].min, st[m].p90);
                    }
                    double megapixels = size.width * double(size.height) / 1e6;
                    double ratio = st[VitrineCall].median / st[RowMemcpy].median;
                    double other = st[OtherStores].median / st[RowMemcpy].median;
                    double perMegapixel = st[VitrineCall].median / megapixels;
                    std::printf("%-7s %-6s %3u %-3s %4d | %-20s | %-20s | %-20s | %-20s | "
                                "%5.2f %5.2f %5.2f | %6.0f | %s %s\n",
                                kRegimeNames[regime], pitch.name, sourceAlignment, offset.name,
                                reps, cell[VitrineCall], cell[RowMemcpy], cell[BlockMemcpy],
                                cell[OtherStores], ratio,
                                st[VitrineCall].median / st[BlockMemcpy].median, other,
                                perMegapixel,
                                range(ledger.minObjects, ledger.maxObjects).c_str(),
                                range(ledger.minReferences, ledger.maxReferences).c_str());
                    std::fflush(stdout);
                    if (ratio > w.ratio[regime]) {
                        w.ratio[regime] = ratio;
                        w.other[regime] = other;
                    }
                    w.perMegapixel[regime] = std::max(w.perMegapixel[regime], perMegapixel);
                }
            if (standin_violation_count())
                fail("the stand-in recorded a violation", standin_violation_count());
            worst.push_back(w);
            FreeLibrary(s.module);
        }
        VirtualFree(host, 0, MEM_RELEASE);
    }

    std::printf("\nWorst Vitrine/row memcpy over the three host alignments (in brackets: the "
                "other stores' ratio in that case), and the worst us/Mpx:\n");
    std::printf("%-9s %-6s %-9s | %-12s %-12s %-12s | %-16s\n", "size", "pitch", "stores",
                "warm", "consume", "cold", "us/Mpx w/c/c");
    for (const Worst &w : worst) {
        char cells[RegimeCount][32];
        for (int r = 0; r < RegimeCount; ++r)
            std::snprintf(cells[r], sizeof cells[r], "%.2f (%.2f)", w.ratio[r], w.other[r]);
        std::printf("%-9s %-6s %-9s | %-12s %-12s %-12s | %.0f/%.0f/%.0f\n", w.size, w.pitch,
                    storesName(w.stores), cells[Warm], cells[Consume], cells[Cold],
                    w.perMegapixel[Warm], w.perMegapixel[Consume], w.perMegapixel[Cold]);
    }

    std::printf("\nFirst DXGI_Capture after DXGI_Init and DXGI_Pause (creates the duplication "
                "and the staging texture; the stand-in fills new staging memory):\n");
    std::printf("%-9s %-6s | %10s | %7s %5s\n", "size", "pitch", "first us", "created", "refs");
    std::printf("%s", firstCalls.c_str());
    return 0;
}
