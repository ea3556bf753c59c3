// vitrine-host-loop: what a C host pays per steady-state DXGI_Capture on the stand-in, for the
// Node.js package's benchmark to compare with (node_bench.js makes the same calls through the
// package). It loads ../version2/Vitrine.dll beside the stand-in d3d11.dll, whose GPU copy is
// made free, and prints per size: "host WIDTHxHEIGHT median p10 p90" in microseconds per call.
//   vitrine-host-loop REPETITIONS WIDTHxHEIGHT...
#include <bench_library.h>

#include <loaded_build.h>
#include <vitrine.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Microseconds of each of `repetitions` calls that returned 0, after a few untimed ones.
std::vector<double> timeCaptures(VitrineCapture capture, int width, int height, int repetitions)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(width) * height * 4);
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = -5; i < repetitions; ++i) {
        int w = width, h = height;
        QueryPerformanceCounter(&before);
        int result = capture(&w, &h, buffer.data());
        QueryPerformanceCounter(&after);
        if (result != VITRINE_OK) {
            std::fprintf(stderr, "DXGI_Capture returned %d\n", result);
            std::exit(1);
        }
        if (i >= 0)
            times.push_back(1e6 * (after.QuadPart - before.QuadPart) / frequency.QuadPart);
    }
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vitrine-host-loop REPETITIONS WIDTHxHEIGHT...\n");
        return 2;
    }
    const int repetitions = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        int width = 0, height = 0;
        if (std::sscanf(argv[i], "%dx%d", &width, &height) != 2)
            return 2;
        host::LoadedBuild library;
        const std::string problem = bench::loadBenchLibrary(
            library, {static_cast<unsigned>(width), static_cast<unsigned>(height)});
        if (!problem.empty()) {
            std::fprintf(stderr, "vitrine-host-loop: %s\n", problem.c_str());
            return 1;
        }
        int output = 0;
        RECT rect;
        if (library.exports().initV2(&output, &rect) != VITRINE_OK)
            return 1;
        std::vector<double> t = timeCaptures(library.exports().capture, width, height, repetitions);
        std::printf("host %dx%d %.1f %.1f %.1f\n", width, height, t[t.size() / 2], t[t.size() / 10],
                    t[t.size() * 9 / 10]);
    }
    return 0;
}
