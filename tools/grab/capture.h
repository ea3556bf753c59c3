// vitrine-grab's side of the host protocol: DXGI_Init until it succeeds, then DXGI_Capture with
// the size negotiated and every transient result retried for a bounded time, with a tally of
// what the calls returned for the report.
#pragma once

#include "options.h"

#include <loaded_build.h>

#include <windows.h>

#include <string>
#include <vector>

// The monitor the frames must match; version 1 reports none.
struct Monitor {
    bool known = false;
    int index = 0; // the output DXGI_Init was last called for
    RECT rect = {};
    int degrees = 0; // by which the desktop is turned on it
    std::string awareness;
    int width() const { return rect.right - rect.left; }
    int height() const { return rect.bottom - rect.top; }
};

// A frame as DXGI_Capture left it: width x height BGRA pixels, rows back to back.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// Calls DXGI_Init until it succeeds, a few times at most, and prints the output used and the
// monitor's rectangle, DPI awareness and orientation. False, with the reason printed, when the
// build cannot capture options.output or DXGI_Init keeps failing, or on a stop.
bool initialise(const host::LoadedBuild &build, const Options &options, Monitor *monitor);

// Captures until options.frames calls have brought a frame or a time-out, the first of them a
// frame, and prints both counts (and, for more than one, the rate). False, with the reason
// printed, when that cannot be done: a result that is not transient, a frame that is not the
// monitor's size, 5 s of transient results, or a stop.
bool captureFrames(const host::LoadedBuild &build, const Options &options, const Monitor &monitor,
                   Frame *frame);

// The library's result that initialise or captureFrames gave up on, VITRINE_OK when neither did
// (or the failure was not the library's: a frame of the wrong size, a stop).
long libraryFailure();
// One frame from the output selected last, for a caller that keeps its own count: a new frame
// (true), or a time-out once `hadFrame` says the frame holds an earlier one (false, *failed
// false). Retries and failures as captureFrames; nothing is printed but a failure.
bool captureNext(const host::LoadedBuild &build, const Monitor &monitor, bool hadFrame,
                 Frame *frame, bool *failed);
