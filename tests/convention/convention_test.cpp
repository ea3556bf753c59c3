// The library as a host of this tree's architecture binds and calls it: exports found by their
// exact names only, each keeping the calling convention (x86: stdcall, removing exactly its own
// arguments; x64: the Win64 convention), and an entry point that does nothing.
#include "call_probe.h"

#include <harness.h>

#ifdef _WIN64
#include <d3d11.h>
#include <psapi.h>
#endif

using namespace harness;

namespace {

struct Build {
    int version;
    const char *initName;
    const char *otherInitName;
    unsigned initArguments;
};

const Build kBuilds[] = {
    {2, VITRINE_NAME_INIT_V2, VITRINE_NAME_INIT_V1, 2},
    {1, VITRINE_NAME_INIT_V1, VITRINE_NAME_INIT_V2, 0},
};

void PrintTo(const Build &build, std::ostream *out) { *out << "version " << build.version; }

std::string buildName(const ::testing::TestParamInfo<Build> &info)
{
    return "Version" + std::to_string(info.param.version);
}

// Both builds, each freshly loaded against a reset stand-in.
class Convention : public StandInTest, public ::testing::WithParamInterface<Build> {
protected:
    Convention() : StandInTest(GetParam().version) {}

    FARPROC find(const char *name) const { return GetProcAddress(vitrine.module, name); }
};

// Checks one probed call: the stack pointer back where the convention puts it, and the
// callee-saved state handed back.
void expectConvention(const ProbedCall &call, unsigned argumentCount)
{
    EXPECT_EQ(0, call.stackShift) << "the callee removed "
                                  << intptr_t(calleePoppedBytes(argumentCount)) + call.stackShift
                                  << " bytes of the stack, the convention says "
                                  << calleePoppedBytes(argumentCount);
    EXPECT_EQ("", call.changed) << "callee-saved state not handed back";
}

// The probe itself, against functions of this program that break the convention on purpose:
// a probe that missed them would pass any library.
TEST(Probe, CatchesEveryBrokenCallee)
{
    ASSERT_FALSE(brokenCallees().empty());
    for (const BrokenCallee &row : brokenCallees()) {
        SCOPED_TRACE(row.fault);
        ProbedCall call = probeCall(row.function, std::vector<uintptr_t>(row.argumentCount, 0));
        EXPECT_EQ(row.stackShift, call.stackShift);
        EXPECT_EQ(row.changed, call.changed);
    }
}

TEST_P(Convention, ExportsAreFoundByTheirExactNamesAndOrdinalsOnly)
{
    const struct {
        const char *name;
        WORD ordinal;
    } present[] = {{VITRINE_NAME_CAPTURE, 1}, {GetParam().initName, 2}, {VITRINE_NAME_PAUSE, 3}};
    for (const auto &row : present) {
        SCOPED_TRACE(row.name);
        FARPROC byName = find(row.name);
        EXPECT_NE(nullptr, byName);
        EXPECT_EQ(byName, find(MAKEINTRESOURCEA(row.ordinal)));
    }

    // A host made for the other build, or one binding plain or stdcall-decorated names, must not
    // find a function here.
    const char *absent[] = {GetParam().otherInitName,
                            "DXGI_Init",
                            "DXGI_Capture",
                            "DXGI_Pause",
                            "DXGI_Init@8",
                            "DXGI_Init@0",
                            "DXGI_Capture@12",
                            "DXGI_Pause@0",
                            "?DXGI_Init@@YGJXZ",
                            "DllMain",
                            "DllMain@12"};
    for (const char *name : absent)
        EXPECT_EQ(nullptr, find(name)) << name;
    EXPECT_EQ(nullptr, find(MAKEINTRESOURCEA(4)));
}

TEST_P(Convention, EachExportRemovesExactlyItsArguments)
{
    int index = 0;
    RECT rect = {-1, -1, -1, -1};
    ProbedCall init = GetParam().version == 2
                          ? probeCall(vitrine.initV2.address(), {argument(&index), argument(&rect)})
                          : probeCall(vitrine.initV1.address(), {});
    {
        SCOPED_TRACE("DXGI_Init");
        EXPECT_EQ(VITRINE_OK, static_cast<long>(init.result)) << describeLog();
        expectConvention(init, GetParam().initArguments);
    }
    RECT monitor, work, desktop;
    standin_output_rects(0, &monitor, &work, &desktop);
    if (GetParam().version == 2) {
        // The arguments arrived in their order: the rectangle went where the second one points.
        EXPECT_EQ(0, index);
        EXPECT_EQ(monitor, rect);
    }

    int width = 0, height = 0;
    ProbedCall capture = probeCall(vitrine.capture.address(),
                                   {argument(&width), argument(&height), argument<void>(nullptr)});
    {
        SCOPED_TRACE("DXGI_Capture");
        // A frame of another size writes its size back through the first two arguments.
        EXPECT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, static_cast<int>(capture.result)) << describeLog();
        EXPECT_EQ(monitor.right - monitor.left, width);
        EXPECT_EQ(monitor.bottom - monitor.top, height);
        expectConvention(capture, 3);
    }

    SCOPED_TRACE("DXGI_Pause");
    ASSERT_EQ(1, standin_held(SI_DUPLICATION));
    expectConvention(probeCall(vitrine.pause.address(), {}), 0);
    EXPECT_EQ(0, standin_held(SI_DUPLICATION)) << "the call reached DXGI_Pause";
}

TEST_P(Convention, DllMainThroughTheEntryPointReturnsTrueAndTouchesNothing)
{
    const BYTE *base = reinterpret_cast<const BYTE *>(vitrine.module);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    ASSERT_NE(0u, nt->OptionalHeader.AddressOfEntryPoint);
    const void *entry = base + nt->OptionalHeader.AddressOfEntryPoint;

    const struct {
        DWORD reason;
        const char *name;
    } reasons[] = {{DLL_PROCESS_ATTACH, "DLL_PROCESS_ATTACH"},
                   {DLL_THREAD_ATTACH, "DLL_THREAD_ATTACH"},
                   {DLL_THREAD_DETACH, "DLL_THREAD_DETACH"},
                   {DLL_PROCESS_DETACH, "DLL_PROCESS_DETACH"}};
    for (const auto &row : reasons) {
        SCOPED_TRACE(row.name);
        ProbedCall call = probeCall(entry, {argument(vitrine.module), row.reason, 0});
        EXPECT_EQ(TRUE, static_cast<BOOL>(call.result)) << "the result is the low 32 bits";
        expectConvention(call, 3);
        EXPECT_EQ(0, standin_log_count()) << describeLog();
        EXPECT_EQ(0, standin_objects_created());
    }
}

TEST_P(Convention, PauseWithNothingToGiveUpDoesNothing)
{
    vitrine.pause();
    vitrine.pause();
    EXPECT_EQ(0, standin_log_count()) << "before any DXGI_Init:\n" << describeLog();
    EXPECT_EQ(0, standin_objects_created());

    // After a capture the first pause releases the duplication, and the second finds none.
    int index = 0;
    RECT rect;
    ASSERT_EQ(VITRINE_OK,
              GetParam().version == 2 ? vitrine.initV2(&index, &rect) : vitrine.initV1());
    int width = 0, height = 0;
    ASSERT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, vitrine.capture(&width, &height, nullptr));
    vitrine.pause();
    EXPECT_EQ(0, standin_held(SI_DUPLICATION));
    standin_log_clear();
    vitrine.pause();
    EXPECT_EQ(0, standin_log_count()) << "a second pause in a row:\n" << describeLog();
}

#ifdef _WIN64
// Windows walks x64 frames by their unwind data alone. So a stack walk made inside a platform
// call of the library must pass through the library's frames to the host function that called
// the export; with missing or wrong unwind data it stops or strays inside the library. (32-bit
// Windows has no such tables: it follows frame chains, which the library does not keep.)
namespace walk {

PFN_D3D11_CREATE_DEVICE original;
PVOID frames[64];
USHORT depth;

HRESULT WINAPI recordingCreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driverType,
                                     HMODULE software, UINT flags,
                                     const D3D_FEATURE_LEVEL *featureLevels, UINT levelCount,
                                     UINT sdkVersion, ID3D11Device **device,
                                     D3D_FEATURE_LEVEL *featureLevel, ID3D11DeviceContext **context)
{
    if (!depth)
        depth = RtlCaptureStackBackTrace(0, 64, frames, nullptr);
    return original(adapter, driverType, software, flags, featureLevels, levelCount, sdkVersion,
                    device, featureLevel, context);
}

// The host function the walk must reach: it calls the export itself, not through the probe.
__attribute__((noinline)) long initFromHere(const harness::ProbedBuild &vitrine, int version)
{
    int index = 0;
    RECT rect;
    if (version == 2)
        return reinterpret_cast<VitrineInitV2>(vitrine.initV2.address())(&index, &rect);
    return reinterpret_cast<VitrineInitV1>(vitrine.initV1.address())();
}

// The start of the function that holds address, from the unwind data of its module.
uintptr_t functionStart(PVOID address)
{
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION entry =
        RtlLookupFunctionEntry(reinterpret_cast<DWORD64>(address), &imageBase, nullptr);
    return entry ? imageBase + entry->BeginAddress : 0;
}

std::string describeFrame(PVOID address)
{
    char text[32];
    snprintf(text, sizeof text, "%p", address);
    return text;
}

// Points the module's import of dll!function at replacement; returns what it pointed at.
void *patchImport(HMODULE module, const char *dll, const char *function, void *replacement)
{
    BYTE *base = reinterpret_cast<BYTE *>(module);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *descriptor =
             reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         descriptor->Name; ++descriptor) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + descriptor->Name), dll) != 0)
            continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + descriptor->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            const auto *name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal) ||
                lstrcmpA(reinterpret_cast<const char *>(name->Name), function) != 0)
                continue;
            void *previous = reinterpret_cast<void *>(slots->u1.Function);
            DWORD protection;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                           &protection);
            slots->u1.Function = reinterpret_cast<ULONGLONG>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

} // namespace walk

TEST_P(Convention, AStackWalkFromAPlatformCallPassesThroughTheLibraryToTheHost)
{
    walk::depth = 0;
    walk::original = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
        walk::patchImport(vitrine.module, "d3d11.dll", "D3D11CreateDevice",
                          reinterpret_cast<void *>(walk::recordingCreateDevice)));
    ASSERT_NE(nullptr, walk::original) << "the library imports no d3d11.dll!D3D11CreateDevice";
    ASSERT_EQ(VITRINE_OK, walk::initFromHere(vitrine, GetParam().version)) << describeLog();
    ASSERT_NE(0, walk::depth) << "D3D11CreateDevice was not called through the import";

    MODULEINFO library = {};
    ASSERT_TRUE(
        GetModuleInformation(GetCurrentProcess(), vitrine.module, &library, sizeof library));
    auto inLibrary = [&](PVOID address) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(address);
        const uintptr_t base = reinterpret_cast<uintptr_t>(library.lpBaseOfDll);
        return at >= base && at - base < library.SizeOfImage;
    };
    // The walk: the recording function, then only frames of the library, each one inside a
    // function its unwind data knows, then at once the host function.
    std::string walked;
    USHORT i = 0;
    for (; i < walk::depth && !inLibrary(walk::frames[i]); ++i)
        walked += " " + walk::describeFrame(walk::frames[i]);
    const USHORT firstInLibrary = i;
    for (; i < walk::depth && inLibrary(walk::frames[i]); ++i) {
        walked += " library:" + walk::describeFrame(walk::frames[i]);
        EXPECT_NE(0u, walk::functionStart(walk::frames[i]))
            << "frame " << i << " lies in no function of the library's unwind data";
    }
    ASSERT_LT(firstInLibrary, i) << "the walk never entered the library:" << walked;
    ASSERT_LT(i, walk::depth) << "the walk ended inside the library:" << walked;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&walk::initFromHere),
              walk::functionStart(walk::frames[i]))
        << "the first frame after the library's is not the host function that called DXGI_Init;"
        << " frames:" << walked << " then " << walk::describeFrame(walk::frames[i]);
}
#endif

INSTANTIATE_TEST_SUITE_P(Builds, Convention, ::testing::ValuesIn(kBuilds), buildName);

// Without the fixture: its own load is what is under test here.
class LoadAndUnload : public ::testing::TestWithParam<Build> {};

TEST_P(LoadAndUnload, CreatesAndCallsNothing)
{
    standin_reset();
    HMODULE module = LoadLibraryA(libraryPath(GetParam().version).c_str());
    ASSERT_NE(nullptr, module) << libraryPath(GetParam().version);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(0, standin_log_count()) << describeLog();
    EXPECT_EQ(0, standin_objects_created());
    EXPECT_EQ(0, standin_entry_count());
    EXPECT_TRUE(noViolations());
}

INSTANTIATE_TEST_SUITE_P(Builds, LoadAndUnload, ::testing::ValuesIn(kBuilds), buildName);

} // namespace
