// vitrine-stream-bench: what vitrine-grab's raw stream costs per frame, against the least a host
// does for each frame: one DXGI_Capture into its buffer and one WriteFile of it. It runs the
// tool's own stream code (tools/grab/raw_stream.cpp) on the stand-in d3d11.dll beside it, whose
// GPU copy is made free, into NUL, for 1920 x 1080 and 3840 x 2160 at 30 and 60 frames a second,
// and prints per case the frames a second sustained against the rate asked and the CPU time
// per frame (user and kernel, this process), then the same CPU time of the plain loop at the
// same rate.
//   vitrine-stream-bench [FRAMES]      (default 300 frames a case)
#include <pacing.h>
#include <raw_stream.h>
#include <stop.h>

#include <bench_library.h>

#include <loaded_build.h>
#include <vitrine.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct StreamCase {
    const char *name;
    int width, height, fps;
};
const StreamCase kCases[] = {
    {"1080p at 30", 1920, 1080, 30},
    {"1080p at 60", 1920, 1080, 60},
    {"4K at 30", 3840, 2160, 30},
    {"4K at 60", 3840, 2160, 60},
};

// The version 2 build on a fresh stand-in whose output 0 is a width x height monitor.
bool loadOn(host::LoadedBuild *library, int width, int height)
{
    bench::BenchScreen screen = {static_cast<unsigned>(width), static_cast<unsigned>(height)};
    screen.scriptedMonitor = true;
    const std::string problem = bench::loadBenchLibrary(*library, screen);
    if (!problem.empty())
        std::fprintf(stderr, "vitrine-stream-bench: %s\n", problem.c_str());
    return problem.empty();
}

// CPU seconds per frame of `frames` DXGI_Capture calls, each followed by one write of the frame,
// at the stream's rate (a frame every 1 / fps s: the caches cool between frames as they do in the
// stream), after a first call that sets the capture up, as the stream's figures start after its
// first.
double plainLoop(const host::LoadedBuild &library, int width, int height, int fps, int frames,
                 HANDLE sink)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(width) * height * 4);
    int output = 0;
    RECT rect;
    library.exports().initV2(&output, &rect);
    double before = 0;
    Pacing pacing(fps);
    for (int i = -1; i < frames; ++i) {
        if (i == 0)
            before = processCpuSeconds();
        pacing.waitFor(i + 1);
        int w = width, h = height;
        DWORD written = 0;
        if (library.exports().capture(&w, &h, buffer.data()) != VITRINE_OK ||
            !WriteFile(sink, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr)) {
            std::fprintf(stderr, "vitrine-stream-bench: the plain loop failed at frame %d\n", i);
            std::exit(1);
        }
    }
    return (processCpuSeconds() - before) / frames;
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    HANDLE sink = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (frames < 2 || sink == INVALID_HANDLE_VALUE)
        return 2;
    handleStops();
    std::vector<std::string> lines;
    for (const StreamCase &row : kCases) {
        StreamFigures figures;
        double plainCpu = 0;
        {
            host::LoadedBuild stream;
            if (!loadOn(&stream, row.width, row.height))
                return 1;
            Options options;
            options.raw = L"NUL";
            options.frames = frames;
            options.fps = row.fps;
            if (writeStream(stream, options, sink, "NUL", &figures) != kWritten)
                return 1;
        }
        {
            host::LoadedBuild plain;
            if (!loadOn(&plain, row.width, row.height))
                return 1;
            plainCpu = plainLoop(plain, row.width, row.height, row.fps, frames, sink);
        }
        // From the first frame's write, which comes at once, to the end of the last, due at
        // (K - 1) / F: the rate over the intervals between frames.
        const double rate = (figures.written - 1) / figures.seconds;
        const double streamCpu = figures.cpuSeconds / figures.written;
        char line[200];
        std::snprintf(line, sizeof line,
                      "%-12s %4d x %4d  %5.1f frames/s of %d asked, %lld late  CPU %6.2f "
                      "ms/frame  capture + write %6.2f ms/frame",
                      row.name, row.width, row.height, rate, row.fps, figures.late,
                      1000 * streamCpu, 1000 * plainCpu);
        lines.push_back(line);
    }
    std::printf("\nvitrine-grab --raw against DXGI_Capture + WriteFile, %d frames a case:\n",
                frames);
    for (const std::string &line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}
