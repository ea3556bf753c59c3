#include "library_choice.h"

#include <messages.h>

#include <windows.h>

#include <cstdio>

using host::narrow;

namespace {

// Where the library is looked for without --dll: beside this program, then in version2\ beside
// it, where the release package puts the version 2 build of each architecture's folder. Full
// paths only; a bare name would go through the DLL search order.
std::vector<std::wstring> defaultLibraries()
{
    const std::wstring folder = host::programFolder();
    return {folder + L"Vitrine.dll", folder + L"version2\\Vitrine.dll"};
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Prints why none of the places loaded, and what to do.
void reportNoneLoaded(const std::vector<std::string> &tried, bool named)
{
    for (const std::string &problem : tried)
        std::fprintf(stderr, "vitrine-grab: %s\n", problem.c_str());
    const std::string machine = host::machineName(host::ownMachine());
    if (named)
        std::fprintf(stderr, "vitrine-grab: name a %s Vitrine.dll with --dll\n", machine.c_str());
    else
        std::fprintf(stderr,
                     "vitrine-grab: put a %s Vitrine.dll beside vitrine-grab.exe or in "
                     "version2\\ beside it, as the release package's %s folder has it, or "
                     "name one with --dll PATH\n",
                     machine.c_str(),
                     host::ownMachine() == IMAGE_FILE_MACHINE_AMD64 ? "x64" : "x86");
}

} // namespace

std::wstring fullPath(const std::wstring &path)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (!size)
        return path;
    std::wstring result(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &result[0], nullptr);
    result.resize(size);
    return result;
}

std::vector<std::wstring> reportedBuilds(const Options &options)
{
    if (!options.dll.empty())
        return {fullPath(options.dll)};
    // The package has no Vitrine.dll beside the tool: only the builds that are there.
    std::vector<std::wstring> layout = defaultLibraries(), builds;
    layout.push_back(host::programFolder() + L"version1\\Vitrine.dll");
    for (const std::wstring &path : layout)
        if (exists(path))
            builds.push_back(path);
    return builds.empty() ? layout : builds;
}

bool loadVitrine(const Options &options, host::LoadedBuild *vitrine)
{
    const bool named = !options.dll.empty();
    const std::vector<std::wstring> candidates =
        named ? std::vector<std::wstring>{fullPath(options.dll)} : defaultLibraries();
    // A file passed over for a later one is named with the reason (a place that holds none is
    // not: the package's layout has only one of the default places).
    std::vector<std::string> tried, passedOver;
    for (const std::wstring &path : candidates) {
        const std::string problem = vitrine->load(path, host::Dependencies::System32);
        if (problem.empty()) {
            for (const std::string &earlier : passedOver)
                std::fprintf(stderr, "vitrine-grab: skipped: %s\n", earlier.c_str());
            std::printf("loaded %s (version %d build)\n", narrow(path).c_str(), vitrine->version());
            return true;
        }
        tried.push_back(problem);
        if (exists(path))
            passedOver.push_back(problem);
    }
    reportNoneLoaded(tried, named);
    return false;
}
