// The library every benchmark measures: the tree's version 2 Vitrine.dll loaded beside the
// stand-in d3d11.dll, on a stand-in reset for timing (its GPU copy free and its stack walk per
// platform call off, as the platform makes neither cost).
#pragma once

#include <loaded_build.h>

#include <string>

namespace bench {

// Output 0's screen: its frames' size, their staging pitch (width * 4 rounded up to pitchAlign,
// plus pitchExtra: the stand-in's default is 256, 0), and whether the size is a scripted monitor's
// (standin_set_monitor_size) rather than only the frames' (standin_set_desktop).
struct BenchScreen {
    unsigned width, height;
    unsigned pitchAlign = 256, pitchExtra = 0;
    bool scriptedMonitor = false;
};

// Resets the stand-in for timing with that screen, loads the version 2 build into `library` (a
// fresh copy of the module) and points its monitor lookup at the stand-in. An empty string on
// success, else what went wrong.
std::string loadBenchLibrary(host::LoadedBuild &library, const BenchScreen &screen);

} // namespace bench
