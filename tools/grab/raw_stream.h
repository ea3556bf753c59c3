// vitrine-grab's --raw: options.frames pictures as raw BGRA, width x height x 4 bytes each, top
// row first, no header, to a file or standard output, paced to options.fps frames a second; a
// frame whose time comes with nothing new is the last one written again. On standard error it
// tells the frame size and pixel format, an ffmpeg command line that reads the stream, and at
// the end the frames captured, repeated and late and the time per frame. A stop (Ctrl-C) ends
// the stream after a whole frame.
#pragma once

#include "options.h"

#include <loaded_build.h>

#include <windows.h>

#include <string>

// Takes standard output for the stream and sends the C library's standard output, the tool's
// messages, to standard error from here on. Called before anything is printed.
void reserveStandardOutput();

// The stream's handle: standard output for "-" (reserved before), else the file, created anew.
// INVALID_HANDLE_VALUE, with the reason printed, when it cannot be opened.
HANDLE openStream(const std::wstring &target);

// What the end of a stream reports, from its first frame's write on.
struct StreamFigures {
    long long written = 0, captured = 0, repeated = 0, late = 0;
    double seconds = 0, cpuSeconds = 0, busySeconds = 0; // busy: capturing and writing
};

// Writes the stream of options.frames frames to the handle and gives the duplication up; the
// figures it prints at the end also into *figures, when given. Returns the exit status:
// kWritten, kFailed (the reason printed) or the stop's status.
int writeStream(const host::LoadedBuild &build, const Options &options, HANDLE stream,
                const std::string &name, StreamFigures *figures = nullptr);

// The --raw run: opens options.raw (a path made full, or "-") and writes the stream to it.
// Returns the exit status, as writeStream.
int streamRun(const host::LoadedBuild &build, const Options &options);
