#include "bench_library.h"

#include <standin.h>

namespace bench {

std::string loadBenchLibrary(host::LoadedBuild &library, const BenchScreen &screen)
{
    standin_reset();
    standin_set_copy_pixels(0);
    standin_set_unwind_check(0);
    standin_set_pitch(screen.pitchAlign, screen.pitchExtra);
    if (screen.scriptedMonitor)
        standin_set_monitor_size(0, screen.width, screen.height);
    else
        standin_set_desktop(0, screen.width, screen.height);
    const std::string problem =
        library.load(host::treeLibrary(2), host::Dependencies::ProgramFolder);
    if (!problem.empty())
        return problem;
    if (library.version() != 2)
        return "the library is not the version 2 build";
    // Takes the loaded module, so it follows the load and version check.
    standin_interpose_monitor_info(library.module());
    return "";
}

} // namespace bench
