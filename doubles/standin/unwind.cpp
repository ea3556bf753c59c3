// The stack walk made inside every platform call: Windows walks x64 frames by their unwind data
// alone (for exceptions, debuggers, profilers), so from inside each call the walk must pass
// through the caller's frames, each inside a function its module's unwind data knows, to the
// host's code: the program's own, or the first frame that belongs to neither the library nor the
// stand-in (a host's FFI, such as Node.js's, whose own frames may end the chain, or a DLL of a
// host's that calls the platform itself, as VitrineDiagnosis.dll does). A library frame that
// Windows could not unwind is a violation of the call that found it. (32-bit Windows has no such
// tables; nothing is walked there.)
#include "internal.h"

#include <cstdio>

namespace standin {

#ifdef _WIN64
namespace {

const int kMaxFrames = 32;

bool inModule(HMODULE module, DWORD64 address)
{
    const BYTE *base = reinterpret_cast<const BYTE *>(module);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    return address >= reinterpret_cast<DWORD64>(base) &&
           address - reinterpret_cast<DWORD64>(base) < nt->OptionalHeader.SizeOfImage;
}

// The module an address lies in, or null.
HMODULE moduleOf(DWORD64 address)
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char *>(address), &module);
    return module;
}

// Whether a module is a build of the library, by its file name.
bool isLibrary(HMODULE module)
{
    char path[MAX_PATH];
    DWORD length = module ? GetModuleFileNameA(module, path, sizeof path) : 0;
    const char name[] = "\\vitrine.dll";
    const DWORD nameLength = sizeof name - 1;
    return length >= nameLength && lstrcmpiA(path + length - nameLength, name) == 0;
}

// An address as module+offset, for the violation.
std::string describeAddress(DWORD64 address)
{
    HMODULE module = nullptr;
    char path[MAX_PATH] = "no module";
    char text[MAX_PATH + 32];
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const char *>(address), &module) &&
        GetModuleFileNameA(module, path, sizeof path)) {
        const char *name = path;
        for (const char *c = path; *c; ++c)
            if (*c == '\\' || *c == '/')
                name = c + 1;
        std::snprintf(text, sizeof text, "%s+0x%llx", name,
                      static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(module)));
    } else {
        std::snprintf(text, sizeof text, "0x%llx (%s)", static_cast<unsigned long long>(address),
                      path);
    }
    return text;
}

// The frames walked so far, for the violation.
std::string describeWalk(const DWORD64 *frames, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + describeAddress(frames[i]);
    return text;
}

} // namespace

void checkUnwind(int op)
{
    static HMODULE program = GetModuleHandleA(nullptr);
    static HMODULE self = moduleOf(reinterpret_cast<DWORD64>(&checkUnwind));
    static HMODULE library = nullptr; // the last build of the library met, to skip its name
    CONTEXT context;
    RtlCaptureContext(&context);
    DWORD64 walked[kMaxFrames];
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        const DWORD64 pc = context.Rip;
        if (inModule(program, pc))
            return;
        walked[frame] = pc;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(pc, &imageBase, nullptr);
        // The image base is the module; only a frame without unwind data needs the search.
        HMODULE owner = function ? reinterpret_cast<HMODULE>(imageBase) : moduleOf(pc);
        if (owner && owner != self && (owner == library || isLibrary(owner)))
            library = owner;
        else if (owner && owner != self)
            return;
        if (!function) {
            violation("stack walk from inside %s: frame %d, at %s, lies in no function of its "
                      "module's unwind data; walked:%s",
                      standin_op_name(op), frame, describeAddress(pc).c_str(),
                      describeWalk(walked, frame + 1).c_str());
            return;
        }
        void *handlerData;
        DWORD64 establisher;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, pc, function, &context, &handlerData,
                         &establisher, nullptr);
        if (!context.Rip) {
            violation("stack walk from inside %s ended before the program's code; walked:%s",
                      standin_op_name(op), describeWalk(walked, frame + 1).c_str());
            return;
        }
    }
    violation("stack walk from inside %s: no frame of the program's code within %d frames; "
              "walked:%s",
              standin_op_name(op), kMaxFrames, describeWalk(walked, kMaxFrames).c_str());
}

#else

void checkUnwind(int) {}

#endif

} // namespace standin
