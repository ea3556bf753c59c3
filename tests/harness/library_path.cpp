#include "library_path.h"

namespace harness {

std::string libraryPath(int version)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "..\\version" + std::to_string(version) + "\\Vitrine.dll";
}

namespace {

// GetProcAddress's result as the function type the export has.
template <class Function> Function find(HMODULE module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

} // namespace

Exports bindExports(HMODULE module)
{
    Exports exports;
    exports.initV2 = find<VitrineInitV2>(module, VITRINE_NAME_INIT_V2);
    exports.initV1 = find<VitrineInitV1>(module, VITRINE_NAME_INIT_V1);
    exports.capture = find<VitrineCapture>(module, VITRINE_NAME_CAPTURE);
    exports.pause = find<VitrinePause>(module, VITRINE_NAME_PAUSE);
    return exports;
}

} // namespace harness
