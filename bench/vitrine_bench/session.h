// One case's library: a freshly loaded version 2 Vitrine.dll with output 0 selected, on a
// stand-in that delivers frames of the case's size with the case's pitch, its GPU copy free and
// its stack walk per platform call off; the first capture and the library's trial made.
#pragma once

#include "cases.h"

#include <kernel_knob.h>
#include <loaded_build.h>

namespace bench {

// Captures after which the library's trial of its kernels for a frame layout and alignment
// class has ended, whatever its candidates (fewer than all the kernels).
const int kTrialCalls = vitrine::KernelCount * vitrine::kTrialsPerKernel;

struct Session {
    host::LoadedBuild library;
    VitrineCapture capture = nullptr;
    const unsigned char *staging = nullptr;
    UINT pitch = 0;
    vitrine::KernelKnob *knob = nullptr;
    double firstCall = 0; // microseconds
    int firstObjects = 0, firstReferences = 0;
    double trialCall = 0; // microseconds, the mean of the calls after the first up to kTrialCalls
};

// Opens s in place (a loaded library is not copied) for the case's size and pitch, with the
// first kTrialCalls captures into buffer made and measured, the source flushed before each;
// ends the program when any step fails.
void openSession(const Size &size, const Pitch &pitch, unsigned char *buffer, Session &s);

// One steady-state capture into buffer; ends the program unless it returns 0.
void captureFrame(const Session &s, const Size &size, unsigned char *buffer);

} // namespace bench
