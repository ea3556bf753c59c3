#include "probed_build.h"

#include <messages.h>

namespace harness {

std::string libraryPath(int version) { return host::narrow(host::treeLibrary(version)); }

namespace {

// The export at that address, called as `shown` in failure messages.
template <class Export, class Function> Export probed(Function address, const char *shown)
{
    return address ? Export(shown, reinterpret_cast<const void *>(address)) : Export();
}

} // namespace

bool ProbedBuild::load(int requested)
{
    unload();
    version = requested;
    path = libraryPath(version);
    problem = build_.load(host::treeLibrary(version), host::Dependencies::ProgramFolder);
    if (!problem.empty())
        return false;
    const VitrineExports &found = build_.exports();
    initV2 = probed<decltype(initV2)>(found.initV2, "DXGI_Init");
    initV1 = probed<decltype(initV1)>(found.initV1, "DXGI_Init");
    capture = probed<decltype(capture)>(found.capture, "DXGI_Capture");
    pause = probed<decltype(pause)>(found.pause, "DXGI_Pause");
    module = build_.module();
    if (ofVersion(version))
        return true;
    problem = "it is not the version " + std::to_string(version) + " build";
    return false;
}

void ProbedBuild::unload()
{
    build_.unload();
    static_cast<Exports &>(*this) = Exports();
    module = nullptr;
}

} // namespace harness
