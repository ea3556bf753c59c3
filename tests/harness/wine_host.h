// What the test programs on Wine's own Direct3D 11 share beside a loaded build (library_path.h):
// the heads run-on-xvfb.sh passes, a crash report, and an exit that skips the exit handlers.
#pragma once

#include "library_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harness {

// The X server's heads from the arguments after gtest took its own, as "left,top,right,bottom";
// there must be two, of different sizes, or a wrong rectangle or frame could pass for the
// right one. False, with the reason on stderr, otherwise.
bool readHeads(int argc, char **argv, std::vector<RECT> *heads);

// Version 2's DXGI_Init, asked for output `requested`, selects output `selected`: result 0, that
// index written back and the rectangle of that head of the X server.
::testing::AssertionResult selects(LoadedBuild &lib, const std::vector<RECT> &heads, int requested,
                                   int selected);

// The whole entry of such a program: crashes reported (reportCrashes), gtest's arguments taken,
// the heads read from the rest into *heads (status 2 if they are not two of different sizes),
// then `prepare`, if given (status 1 when it returns false, having said why), then the cases,
// on x64 with their stacks and heap blocks above 4 GiB as a 64-bit Windows process has them,
// and an end without exit handlers (endWithoutExitHandlers) with gtest's status.
int runOnHeads(int argc, char **argv, std::vector<RECT> *heads, bool (*prepare)() = nullptr);

// A fault ends the run at once with status 3, naming the exception and the module it happened
// in, instead of waiting for Wine's debugger.
void reportCrashes();

// Ends the process with `status` once gtest has reported, skipping the exit handlers of every
// loaded module, Windows and Unix alike. The library releases nothing at unload, so each copy
// the cases unloaded leaves its device behind, and with it a Direct3D worker thread of Wine's
// that holds GL state. At an ordinary exit Wine stops those threads while the main thread runs
// the GL library's destructor, and both free the same per-thread records, which can crash
// the run with "double free or corruption" after every case passed. Nothing is lost by
// skipping the handlers: each case releases what it made and unloads the library again.
// Returns only if the process could not be ended, and then the ordinary exit follows.
void endWithoutExitHandlers(int status);

} // namespace harness
