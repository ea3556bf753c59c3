// A build of the tree loaded for a test (ProbedBuild): host::LoadedBuild's copy of the library
// with each export bound through the convention probe, and where the built libraries are. No
// stand-in needed: the real Direct3D tests use this too.
#pragma once

#include "probed_export.h"

#include <loaded_build.h>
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

// One loaded copy of a build of the tree whose exports are called through the probe. Each load
// is a fresh copy, whose capture state starts empty; the copy is freed by unload, by the next
// load, or when the object goes.
struct ProbedBuild : Exports {
    ProbedBuild() = default;
    // Loads that version at once, for a case that asserts ofVersion (LOAD_BUILD).
    explicit ProbedBuild(int version) { load(version); }
    ProbedBuild(const ProbedBuild &) = delete;
    ProbedBuild &operator=(const ProbedBuild &) = delete;

    // Loads that version's build, its own dependencies found beside the test program first,
    // where the stand-in d3d11.dll sits. True when exactly that version's names were bound;
    // otherwise `problem` says why.
    bool load(int version);
    void unload();

    int version = 0;     // the version last asked for
    std::string path;    // where it was loaded from
    std::string problem; // why the last load failed, empty after one that worked
    HMODULE module = nullptr;

private:
    host::LoadedBuild build_;
};

// Loads the build into `lib` and asserts that it bound as that version.
#define LOAD_BUILD(lib, version)        \
    harness::ProbedBuild lib(version);  \
    ASSERT_TRUE(lib.ofVersion(version)) \
        << "cannot load and bind " << lib.path << ": " << lib.problem

} // namespace harness
