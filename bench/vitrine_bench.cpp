// vitrine-bench: the CPU cost per frame of a steady-state DXGI_Capture that returns 0, through the
// built version 2 Vitrine.dll, with the stand-in d3d11.dll making the GPU copy free. Each case
// is measured against two copies of the same bytes with the platform C library's memcpy
// (msvcrt): one memcpy per row of W*4 bytes, as a host that maps the staging texture itself
// copies it, and one memcpy of the whole W*H*4 bytes.
//
// Before every timed call the staging texture's memory and the host buffer are flushed from the
// CPU caches with clflush, so that each call reads a source that only the GPU has written (as
// after CopyResource) and every method starts from the same cache state, whatever the method
// before it left behind. The three methods take turns within each repetition.
//
// Prints tables and exits 0; it judges no figure.
#include <standin.h>
#include <vitrine.h>

#include <windows.h>

#include <algorithm>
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
                       {1920, 1080, "1920x1080"}, {2560, 1440, "2560x1440"},
                       {3840, 2160, "3840x2160"}, {7680, 4320, "7680x4320"}};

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

enum Method { VitrineCall, RowMemcpy, BlockMemcpy, MethodCount };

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
    const char *line = reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(start) & ~63u);
    const char *end = static_cast<const char *>(start) + bytes;
    for (; line < end; line += 64)
        _mm_clflush(line);
    _mm_mfence();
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

double runOnce(Method method, const Session &s, const Size &size, unsigned char *destination,
               LedgerRange &ledger)
{
    const size_t rowBytes = size.width * 4u, frameBytes = rowBytes * size.height;
    flush(s.staging, static_cast<size_t>(s.pitch) * size.height);
    flush(destination, frameBytes);
    int objects = standin_objects_created(), references = standin_references_taken();
    int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    int result = VITRINE_OK;

    double start = now();
    switch (method) {
    case VitrineCall:
        result = s.capture(&width, &height, destination);
        break;
    case RowMemcpy:
        for (UINT r = 0; r < size.height; ++r)
            platformMemcpy(destination + r * rowBytes, s.staging + r * s.pitch, rowBytes);
        break;
    default:
        // With a padded pitch this is no image, only the same number of bytes in one piece.
        platformMemcpy(destination, s.staging, frameBytes);
        break;
    }
    double elapsed = now() - start;

    if (method == VitrineCall) {
        if (result != VITRINE_OK)
            fail("a steady-state DXGI_Capture failed", result);
        ledger.add(standin_objects_created() - objects, standin_references_taken() - references);
        // The stand-in logs every platform call; keep that log from growing over the run.
        standin_log_clear();
    }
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
    size_t reps = (size_t(3) << 30) / frameBytes;
    return static_cast<int>(std::max<size_t>(25, std::min<size_t>(801, reps)));
}

std::string range(int low, int high)
{
    return low == high ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
}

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

    std::printf("vitrine-bench: %s, baselines %s!memcpy, QueryPerformanceFrequency %lld Hz\n",
                libraryPath().c_str(), msvcrtPath, static_cast<long long>(frequency.QuadPart));
    std::printf("Source and host buffer flushed with clflush before every call; times in "
                "microseconds per frame, median (min-p90); GB/s = W*H*4 bytes / median;\n");
    std::printf("src = the mapped staging memory's address mod 64, dst = the host buffer's "
                "alignment.\n\n");
    std::printf("%-9s %-6s %3s %-3s %4s | %-22s %5s | %-22s %5s | %-22s %5s | %5s %5s | %6s | %s\n",
                "size", "pitch", "src", "dst", "reps", "Vitrine", "GB/s", "row memcpy", "GB/s",
                "block memcpy", "GB/s", "V/row", "V/blk", "us/Mpx", "per call: created refs");

    struct FirstCall {
        const char *size, *pitch;
        double time, steady; // steady: the median with a 64-byte aligned host buffer
        int objects, references;
    };
    std::vector<FirstCall> firstCalls;

    for (const Size &size : kSizes) {
        const size_t frameBytes = size_t(size.width) * 4 * size.height;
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
            double steadyAligned = 0;
            for (const Offset &offset : kOffsets) {
                unsigned char *destination = host + offset.bytes;
                LedgerRange ledger;
                std::vector<double> times[MethodCount];
                // An untimed first round, so that no figure holds a one-time cost.
                for (int m = 0; m < MethodCount; ++m)
                    runOnce(static_cast<Method>(m), s, size, destination, ledger);
                for (int rep = 0; rep < reps; ++rep)
                    for (int k = 0; k < MethodCount; ++k) {
                        Method m = static_cast<Method>((rep + k) % MethodCount);
                        times[m].push_back(runOnce(m, s, size, destination, ledger));
                    }
                Stats st[MethodCount];
                char cell[MethodCount][40];
                for (int m = 0; m < MethodCount; ++m) {
                    st[m] = summarise(times[m]);
                    std::snprintf(cell[m], sizeof cell[m], "%.0f (%.0f-%.0f)", st[m].median,
                                  st[m].min, st[m].p90);
                }
                if (offset.bytes == 0)
                    steadyAligned = st[VitrineCall].median;
                double megapixels = size.width * double(size.height) / 1e6;
                auto rate = [&](const Stats &x) { return frameBytes / x.median / 1e3; };
                std::printf("%-9s %-6s %3u %-3s %4d | %-22s %5.2f | %-22s %5.2f | %-22s %5.2f | "
                            "%5.2f %5.2f | %6.0f | %s %s\n",
                            size.name, pitch.name, sourceAlignment, offset.name, reps,
                            cell[VitrineCall], rate(st[VitrineCall]), cell[RowMemcpy],
                            rate(st[RowMemcpy]),
                            cell[BlockMemcpy], rate(st[BlockMemcpy]),
                            st[VitrineCall].median / st[RowMemcpy].median,
                            st[VitrineCall].median / st[BlockMemcpy].median,
                            st[VitrineCall].median / megapixels,
                            range(ledger.minObjects, ledger.maxObjects).c_str(),
                            range(ledger.minReferences, ledger.maxReferences).c_str());
                std::fflush(stdout);
            }
            if (standin_violation_count())
                fail("the stand-in recorded a violation", standin_violation_count());
            firstCalls.push_back({size.name, pitch.name, s.firstCall, steadyAligned,
                                  s.firstObjects, s.firstReferences});
            FreeLibrary(s.module);
        }
        VirtualFree(host, 0, MEM_RELEASE);
    }

    std::printf("\nFirst DXGI_Capture after DXGI_Init and DXGI_Pause (creates the duplication "
                "and the staging texture; the stand-in fills new staging memory):\n");
    std::printf("%-9s %-6s | %10s %12s | %7s %5s\n", "size", "pitch", "first us", "steady us",
                "created", "refs");
    for (const FirstCall &f : firstCalls)
        std::printf("%-9s %-6s | %10.0f %12.0f | %7d %5d\n", f.size, f.pitch, f.time, f.steady,
                    f.objects, f.references);
    return 0;
}
