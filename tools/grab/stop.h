// vitrine-grab's exit statuses and its stop on Ctrl-C, Ctrl-Break or a console close. The
// console handler runs on a thread of its own and only records the event; the capture thread
// ends at its next check, which comes at least every 200 ms, after giving up the duplication
// and removing any temporary file.
#pragma once

#include <windows.h>

// A stop by Ctrl-C or Ctrl-Break reports 130 and a console close 143, as a shell reports
// SIGINT and SIGTERM; a crash (crash.h) reports 3.
enum Status {
    kWritten = 0,
    kFailed = 1,
    kBadArguments = 2,
    kCrashed = 3,
    kInterrupted = 130,
    kTerminated = 143
};

// Installs the console handler; before it, nothing stops.
void handleStops();

// True once a stop has been asked for.
bool stopped();

// kInterrupted or kTerminated, by what asked for the stop; 0 before one.
int stopStatus();

// What asked for the stop, for "stopped by ...": "Ctrl-C" or "the console closing".
const char *stopCause();

// Sleeps, or returns at once when a stop is asked for. True when the sleep ran to its end.
bool pauseUnlessStopped(DWORD milliseconds);
