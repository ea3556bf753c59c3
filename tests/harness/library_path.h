// Where a test program finds the built libraries and how it binds their exports, without the
// stand-in: the real Direct3D tests use this too.
#pragma once

#include "probed_export.h"

#include <vitrine.h>
#include <windows.h>

#include <string>

namespace harness {

// The built library of a version, by full path, from the test program's own folder.
std::string libraryPath(int version);

// The exports of a loaded build, found by their exact names; a name the build lacks is null.
// Each is called through the convention probe (probed_export.h).
struct Exports {
    ProbedExport<long, int *, RECT *> initV2;
    ProbedExport<long> initV1;
    ProbedExport<int, int *, int *, unsigned char *> capture;
    ProbedExport<void> pause;

    // True when exactly the names of that version's build were found.
    bool ofVersion(int version) const
    {
        return capture && pause && (version == 2 ? initV2 && !initV1 : initV1 && !initV2);
    }
};
Exports bindExports(HMODULE module);

} // namespace harness
