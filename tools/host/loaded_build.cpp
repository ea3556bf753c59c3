/*
 * Loads one library by path, binds its exports and turns each way this can fail into a message.
 * LoadedBuild::load first drops what it held, then checks that the file exists and reads its PE
 * header for the architecture, and only then asks the loader, so that the clearer reason wins.
 * module_ and exports_ change together: unload clears both, and load ends with both set or
 * neither. The free functions find folders from the program's own path and name machines.
 */
#include "loaded_build.h"

#include "messages.h"

#include <cstdio>

namespace host {
namespace {

// The machine a PE file's header names, 0 when the file cannot be read as a PE image.
WORD peMachine(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    auto readAt = [&](LONG offset, void *into, DWORD size) {
        DWORD read = 0;
        return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(file, into, size, &read, nullptr) && read == size;
    };
    IMAGE_DOS_HEADER dos = {};
    DWORD signature = 0;
    IMAGE_FILE_HEADER header = {};
    // The DOS header's e_lfanew locates the signature, and the file header follows its 4 bytes:
    // with e_lfanew 128, the reads fall at 0, 128 and 132.
    bool image = readAt(0, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE &&
                 dos.e_lfanew > 0 && readAt(dos.e_lfanew, &signature, sizeof signature) &&
                 signature == IMAGE_NT_SIGNATURE &&
                 readAt(dos.e_lfanew + static_cast<LONG>(sizeof signature), &header, sizeof header);
    CloseHandle(file);
    return image ? header.Machine : 0;
}

// The running program's full path.
std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        // A full buffer means the path was cut, so the size doubles (260, 520 and on) until the
        // length is smaller. On failure the length is 0 and the path comes back empty.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

std::string LoadedBuild::load(const std::wstring &path, Dependencies dependencies)
{
    unload();
    const std::string shown = narrow(path);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "cannot load " + shown + ": not found";
    const WORD machine = peMachine(path);
    // A machine of 0 is no verdict: the loader then gets the file and its own error is reported.
    if (machine && machine != ownMachine()) {
        const std::wstring program = programPath();
        return "cannot load " + shown + ": it is a " + machineName(machine) + " DLL, and this " +
               narrow(program.substr(program.find_last_of(L"\\/") + 1)) + " is " +
               machineName(ownMachine()) +
               ": a DLL loads only into a process of its own architecture";
    }
    module_ = dependencies == Dependencies::System32 ? VitrineLoad(path.c_str())
                                                     : LoadLibraryExW(path.c_str(), nullptr, 0);
    if (!module_) {
        // Saved before the string building below, which makes calls that could replace it.
        const DWORD error = GetLastError();
        return "cannot load " + shown + ": error " + std::to_string(error) + ", " +
               systemMessage(error, shown) +
               (error == ERROR_MOD_NOT_FOUND ? " (a DLL it imports is not in System32)" : "");
    }
    if (!VitrineBind(module_, &exports_)) {
        unload();
        return shown + " is not a Vitrine library: it does not export " VITRINE_NAME_INIT_V2
                       " or " VITRINE_NAME_INIT_V1 ", " VITRINE_NAME_CAPTURE
                       " and " VITRINE_NAME_PAUSE;
    }
    return "";
}

void LoadedBuild::unload()
{
    if (module_)
        FreeLibrary(module_);
    // Cleared so that a second unload, such as the destructor's, frees nothing, and no pointer
    // into the freed module remains.
    module_ = nullptr;
    exports_ = {};
}

std::wstring programFolder()
{
    std::wstring path = programPath();
    // Keeps the separator; without one, npos + 1 is 0 and the result is empty.
    path.erase(path.find_last_of(L"\\/") + 1);
    return path;
}

std::wstring treeLibrary(int version)
{
    return programFolder() + L"..\\version" + std::to_wstring(version) + L"\\Vitrine.dll";
}

WORD ownMachine()
{
#ifdef _WIN64
    return IMAGE_FILE_MACHINE_AMD64;
#else
    return IMAGE_FILE_MACHINE_I386;
#endif
}

std::string machineName(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return "32-bit (x86)";
    case IMAGE_FILE_MACHINE_AMD64:
        return "64-bit (x64)";
    case IMAGE_FILE_MACHINE_ARM64:
        return "ARM64";
    default:
        char text[32];
        std::snprintf(text, sizeof text, "machine 0x%04X", machine);
        return text;
    }
}

} // namespace host
