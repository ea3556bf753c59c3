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

// The export of that exact name, called as `shown` in failure messages.
template <class Export> Export find(HMODULE module, const char *name, const char *shown)
{
    FARPROC address = GetProcAddress(module, name);
    return address ? Export(shown, reinterpret_cast<const void *>(address)) : Export();
}

} // namespace

Exports bindExports(HMODULE module)
{
    Exports exports;
    exports.initV2 = find<decltype(exports.initV2)>(module, VITRINE_NAME_INIT_V2, "DXGI_Init");
    exports.initV1 = find<decltype(exports.initV1)>(module, VITRINE_NAME_INIT_V1, "DXGI_Init");
    exports.capture = find<decltype(exports.capture)>(module, VITRINE_NAME_CAPTURE, "DXGI_Capture");
    exports.pause = find<decltype(exports.pause)>(module, VITRINE_NAME_PAUSE, "DXGI_Pause");
    return exports;
}

} // namespace harness
