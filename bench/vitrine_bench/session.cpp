/*
 * Brings a freshly loaded library to its steady state and records what that cost. The order
 * matters: the staging texture is looked up only after the first capture has created it, and the
 * trial calls need its address and pitch to flush it. Later timed runs go through captureFrame
 * with the same Session.
 */
#include "session.h"

#include "failure.h"

#include <bench_library.h>
#include <module_section.h>
#include <standin.h>
#include <timing.h>

#include <string>

namespace bench {

void openSession(const Size &size, const Pitch &pitch, unsigned char *buffer, Session &s)
{
    BenchScreen screen = {size.width, size.height};
    screen.pitchAlign = pitch.align;
    screen.pitchExtra = pitch.extra;
    const std::string problem = loadBenchLibrary(s.library, screen);
    if (!problem.empty())
        fail(problem.c_str());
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
    // Fills s.pitch as well; the copies in methods.cpp step through the source by it.
    s.staging = standin_staging_bits(standin_find_entry(SI_STAGING_TEXTURE, 0), &s.pitch);
    if (!s.staging)
        fail("no staging texture after the first capture");

    double trial = 0;
    // Starts at 1 because the first capture above was call 0. If kTrialCalls were 12, this would
    // make 11 calls, the divisor used below.
    for (int call = 1; call < kTrialCalls; ++call) {
        flush(s.staging, static_cast<size_t>(s.pitch) * size.height);
        start = now();
        captureFrame(s, size, buffer);
        trial += now() - start;
        // Cleared after the clock is read, so that this upkeep stays out of the trial's time.
        standin_log_clear();
    }
    s.trialCall = trial / (kTrialCalls - 1);
}

void captureFrame(const Session &s, const Size &size, unsigned char *buffer)
{
    // The capture function takes the dimensions by pointer, so each call gets its own local copies
    // of the const size.
    int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    int result = s.capture(&width, &height, buffer);
    if (result != VITRINE_OK)
        fail("a steady-state DXGI_Capture failed", result);
}

} // namespace bench
