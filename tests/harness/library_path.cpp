#include "library_path.h"

#include <windows.h>

namespace harness {

std::string libraryPath(int version)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "..\\version" + std::to_string(version) + "\\Vitrine.dll";
}

} // namespace harness
