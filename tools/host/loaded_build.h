// One Vitrine.dll loaded by its full path into a host of ours, its exports bound by their exact
// names (VitrineBind) and its build told by which DXGI_Init name resolves.
#pragma once

#include <vitrine.h>

#include <string>

namespace host {

// Where the loaded library's own dependencies (d3d11.dll, user32.dll) come from.
enum class Dependencies {
    // System32 only (VitrineLoad), as every host on Windows does: a d3d11.dll beside the program
    // or in the current folder is never loaded.
    System32,
    // The standard search order, the program's folder first: the tests and the benchmarks put
    // the stand-in d3d11.dll beside themselves.
    ProgramFolder,
};

// A loaded build, freed again when the object goes or another is loaded into it. Each load is a
// fresh copy of the module, whose capture state starts empty.
class LoadedBuild {
public:
    LoadedBuild() = default;
    ~LoadedBuild() { unload(); }
    LoadedBuild(const LoadedBuild &) = delete;
    LoadedBuild &operator=(const LoadedBuild &) = delete;

    // Loads and binds the library at the full path; an empty string on success, else why it
    // cannot be, naming the path: not found, a DLL of another architecture (read from its PE
    // header, as the loader's error does not say so), the loader's error in its words, or no
    // Vitrine exports. Nothing stays loaded on a failure.
    std::string load(const std::wstring &path, Dependencies dependencies);
    // Frees the module, if one is loaded; the exports are null afterwards.
    void unload();

    HMODULE module() const { return module_; }
    // 2 or 1, from which DXGI_Init name the module exports; 0 while nothing is loaded.
    int version() const { return module_ ? (exports_.initV2 ? 2 : 1) : 0; }
    const VitrineExports &exports() const { return exports_; }

private:
    HMODULE module_ = nullptr;
    VitrineExports exports_ = {};
};

// The folder of the running program, ending in a backslash.
std::wstring programFolder();

// The build tree's library of that version, for a program built into a folder beside the
// tree's version1 and version2 folders (the tests and the benchmarks): versionN\Vitrine.dll
// one folder up from its own.
std::wstring treeLibrary(int version);

// The machine this program is built for (IMAGE_FILE_MACHINE_I386 or _AMD64), and a machine's
// name for messages ("64-bit (x64)").
WORD ownMachine();
std::string machineName(WORD machine);

} // namespace host
