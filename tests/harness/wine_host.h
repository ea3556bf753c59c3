// What the test programs on Wine's own Direct3D 11 share beside a loaded build (probed_build.h):
// the heads run-on-xvfb.sh passes and their whole entry.
#pragma once

#include "probed_build.h"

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
::testing::AssertionResult selects(ProbedBuild &lib, const std::vector<RECT> &heads, int requested,
                                   int selected);

// The whole entry of such a program: crashes reported (crash_report.h), gtest's arguments taken,
// the heads read from the rest into *heads (status 2 if they are not two of different sizes),
// then `prepare`, if given (status 1 when it returns false, having said why), then the cases,
// on x64 with their stacks and heap blocks above 4 GiB as a 64-bit Windows process has them,
// and an end without exit handlers (host::endWithoutExitHandlers) with gtest's status.
int runOnHeads(int argc, char **argv, std::vector<RECT> *heads, bool (*prepare)() = nullptr);

} // namespace harness
