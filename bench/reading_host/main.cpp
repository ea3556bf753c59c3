// vitrine-reading-host: what a host pays per frame for its whole loop through the built version 2
// Vitrine.dll on the stand-in d3d11.dll: DXGI_Capture into its buffer, then its work with the
// frame (host_work.h: a checksum, a copy for an encoder, a write to a pipe), with each copy kernel
// forced through the library's kernel knob and with the library's own choice, unpaced and paced
// at 60 frames a second (the caches left to other work between frames as in a stream).
//
// Before each capture the caches are left as the GPU's copy leaves them (source_model.h: the
// staging texture flushed, or with --ring pushed out by the read of a ring's slot); that step is
// not timed. The time per frame is the host thread's, from the call to the end of its work, on a
// thread pinned to the first processor the process may use at high priority: its CPU time, but
// for the pipe, whose write also waits for the reader (pinned to the second processor) to drain.
// Each repetition runs every kernel's block of frames in an order shuffled anew; a block's
// figure is the median of its frames, a cell's the median of its blocks.
//
// Prints one table per work and exits 0; it judges no figure.
//   vitrine-reading-host [--ring] [--runs N] [--frames N] [--untimed N] [WIDTHxHEIGHT...]
// (defaults 5 runs, 8 timed frames a block after 2 untimed, 1920x1080 2560x1440 3440x1440
// 3840x2160 5120x2880). `--frames 1 --untimed 0` changes the kernel at every frame, as a
// benchmark that interleaves its methods call by call does: each call then finds the host
// buffer as another kernel's frame and the host's work left it.
#include "host_work.h"
#include "source_model.h"

#include <bench_library.h>
#include <kernel_choice.h>
#include <kernel_knob.h>
#include <loaded_build.h>
#include <messages.h>
#include <module_section.h>
#include <standin.h>
#include <timing.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace bench;

namespace {

// The library's own choice (knob 0) and each kernel forced (knob 1 + kernel).
struct Candidate {
    const char *name;
    int knob;
};
const Candidate kCandidates[] = {{"library", 0},
                                 {"cached", 1 + vitrine::CachedKernel},
                                 {"rows", 1 + vitrine::StringRowsKernel},
                                 {"frame", 1 + vitrine::StringFrameKernel},
                                 {"stream", 1 + vitrine::StreamingKernel}};
const int kCandidateCount = sizeof kCandidates / sizeof kCandidates[0];
const int kPacedFps = 60;

struct Arguments {
    SourceModel model = SourceModel::Flushed;
    int runs = 5, frames = 8;
    int untimed = 2; // a block's first frames, after the kernel changed
    std::vector<std::pair<unsigned, unsigned>> sizes;
};

Arguments parse(int argc, char **argv)
{
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        unsigned width = 0, height = 0;
        if (std::strcmp(argv[i], "--ring") == 0)
            a.model = SourceModel::RingPressure;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            a.runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            a.frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--untimed") == 0 && i + 1 < argc)
            a.untimed = std::atoi(argv[++i]);
        else if (std::sscanf(argv[i], "%ux%u", &width, &height) == 2 && width && height)
            a.sizes.push_back({width, height});
        else {
            std::fprintf(stderr, "usage: vitrine-reading-host [--ring] [--runs N] [--frames N] "
                                 "[--untimed N] [WIDTHxHEIGHT...]\n");
            std::exit(2);
        }
    }
    if (a.runs < 1 || a.frames < 1 || a.untimed < 0)
        std::exit(2);
    if (a.sizes.empty())
        a.sizes = {{1920, 1080}, {2560, 1440}, {3440, 1440}, {3840, 2160}, {5120, 2880}};
    return a;
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "vitrine-reading-host: %s\n", what.c_str());
    std::exit(1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The machine's load averages, as Linux reports them through Wine's Z: drive.
std::string loadAverage()
{
    char text[128] = "unknown";
    if (FILE *file = std::fopen("Z:\\proc\\loadavg", "r")) {
        if (!std::fgets(text, sizeof text, file))
            std::strcpy(text, "unknown");
        std::fclose(file);
    }
    text[std::strcspn(text, "\n")] = 0;
    return text;
}

// Waits until `due` (microseconds of now()), sleeping most of it.
void waitUntil(double due)
{
    for (double left = due - now(); left > 0; left = due - now())
        if (left > 1500)
            Sleep(static_cast<DWORD>(left / 1000) - 1);
}

// A host's capture loop on one frame size: the library loaded, set up and past its trial.
struct HostLoop {
    host::LoadedBuild library;
    VitrineCapture capture = nullptr;
    vitrine::KernelKnob *knob = nullptr;
    const unsigned char *staging = nullptr;
    UINT pitch = 0;
    unsigned width = 0, height = 0;
    std::vector<unsigned char> frame;

    void captureOne()
    {
        int w = static_cast<int>(width), h = static_cast<int>(height);
        const int result = capture(&w, &h, frame.data());
        if (result != VITRINE_OK)
            fail("DXGI_Capture returned " + std::to_string(result));
    }
};

void open(HostLoop &loop, unsigned width, unsigned height)
{
    const std::string problem = loadBenchLibrary(loop.library, {width, height});
    if (!problem.empty())
        fail(problem);
    loop.width = width;
    loop.height = height;
    loop.frame.assign(size_t(width) * height * 4, 0);
    loop.capture = loop.library.exports().capture;
    int output = 0;
    RECT rect;
    if (loop.library.exports().initV2(&output, &rect) != VITRINE_OK)
        fail("DXGI_Init failed");
    loop.captureOne();
    loop.knob = host::moduleSection<vitrine::KernelKnob>(loop.library.module(),
                                                         VITRINE_KERNEL_KNOB_SECTION);
    loop.staging = standin_staging_bits(standin_find_entry(SI_STAGING_TEXTURE, 0), &loop.pitch);
    if (!loop.knob || !loop.staging)
        fail("no kernel knob or no staging texture");
}

// The median time per frame of one block of frames, in microseconds.
double runBlock(HostLoop &loop, SourceState &source, HostWork &host, Work work, bool paced,
                const Arguments &a)
{
    std::vector<double> times;
    double due = now();
    for (int f = -a.untimed; f < a.frames; ++f) {
        if (paced) {
            due += 1e6 / kPacedFps;
            waitUntil(due);
        }
        source.beforeCapture();
        const double start = now();
        loop.captureOne();
        host.handle(work, loop.frame.data());
        if (f >= 0)
            times.push_back(now() - start);
        standin_log_clear(); // the stand-in logs every platform call
    }
    return median(times);
}

// A new order of the candidates for each repetition, the same sequence every run.
void shuffle(int (&order)[kCandidateCount])
{
    static unsigned state = 2027;
    for (int i = kCandidateCount - 1; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(order[i], order[static_cast<int>((state >> 16) % unsigned(i + 1))]);
    }
}

// One row: every candidate's median per frame in ms, the kernel the library chose, and the
// library's cost over the best forced kernel's.
void measureRow(HostLoop &loop, SourceState &source, HostWork &host, Work work, bool paced,
                const Arguments &a)
{
    std::vector<double> blocks[kCandidateCount];
    int order[kCandidateCount];
    for (int c = 0; c < kCandidateCount; ++c)
        order[c] = c;
    int chosen = -1;
    const bool tight = loop.pitch == loop.width * 4;
    for (int run = 0; run < a.runs; ++run) {
        shuffle(order);
        for (int c : order) {
            if (kCandidates[c].knob == 1 + vitrine::StringFrameKernel && !tight)
                continue;
            loop.knob->forced = kCandidates[c].knob;
            blocks[c].push_back(runBlock(loop, source, host, work, paced, a));
            if (kCandidates[c].knob == 0)
                chosen = loop.knob->last;
        }
    }
    loop.knob->forced = 0;
    char size[32];
    std::snprintf(size, sizeof size, "%ux%u", loop.width, loop.height);
    std::printf("%-10s %-8s %-7s", size, workName(work), paced ? "60 fps" : "unpaced");
    double best = 0, spread = 0;
    for (int c = 0; c < kCandidateCount; ++c) {
        if (blocks[c].empty()) {
            std::printf(" %7s", "-");
            continue;
        }
        const double m = median(blocks[c]) / 1000;
        std::printf(" %7.3f", m);
        if (c > 0 && (best == 0 || m < best))
            best = m;
        const auto range = std::minmax_element(blocks[c].begin(), blocks[c].end());
        spread = std::max(spread, (*range.second - *range.first) / 1000 / m);
    }
    std::printf("  %-12s %5.2f %5.0f%%\n", vitrine::kernelName(vitrine::Kernel(chosen)),
                median(blocks[0]) / 1000 / best, 100 * spread);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const Arguments a = parse(argc, argv);
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    DWORD_PTR processMask = 0, systemMask = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
    const DWORD_PTR hostCpu = processMask & (~processMask + 1);
    const DWORD_PTR rest = processMask & ~hostCpu, readerCpu = rest & (~rest + 1);
    SetThreadAffinityMask(GetCurrentThread(), hostCpu);
    startClock();

    std::printf("vitrine-reading-host: %s; frames of %zu KiB or more are streamed\n",
                host::narrow(host::treeLibrary(2)).c_str(), vitrine::streamingThreshold() >> 10);
    std::printf("Source before each capture: %s. %d runs of %d frames a kernel (after %d "
                "untimed), ms per frame of capture + work, median of the runs' medians; "
                "lib/best: the library's choice over the best forced kernel; spread: the widest "
                "(max-min)/median of a column's runs.\n",
                a.model == SourceModel::Flushed ? "staging flushed with clflush"
                                                : "a 96 MiB ring's next slot read",
                a.runs, a.frames, a.untimed);
    for (const auto &size : a.sizes) {
        std::printf("\nload %s\n%-10s %-8s %-7s", loadAverage().c_str(), "size", "work", "pace");
        for (const Candidate &c : kCandidates)
            std::printf(" %7s", c.name);
        std::printf("  %-12s %5s %6s\n", "chosen", "l/b", "spread");
        HostLoop loop;
        open(loop, size.first, size.second);
        SourceState source(a.model, loop.staging, size_t(loop.pitch) * loop.height);
        HostWork host(loop.frame.size(), readerCpu);
        // Past the library's trial for this layout before any figure.
        for (unsigned i = 0; i < vitrine::KernelCount * vitrine::kTrialsPerKernel; ++i) {
            source.beforeCapture();
            loop.captureOne();
        }
        for (Work work : kWorks)
            for (bool paced : {false, true})
                measureRow(loop, source, host, work, paced, a);
        if (standin_violation_count())
            fail("the stand-in recorded a violation");
    }
    return 0;
}
