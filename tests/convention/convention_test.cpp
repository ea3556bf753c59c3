// The library as a host of this tree's architecture binds and calls it: exports found by their
// exact names only, each keeping the calling convention (x86: stdcall, removing exactly its own
// arguments; x64: the Win64 convention), and an entry point that does nothing.
#include "call_probe.h"

#include <harness.h>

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
    const char *absent[] = {GetParam().otherInitName, "DXGI_Init", "DXGI_Capture", "DXGI_Pause",
                            "DXGI_Init@8", "DXGI_Init@0", "DXGI_Capture@12", "DXGI_Pause@0",
                            "?DXGI_Init@@YGJXZ", "DllMain", "DllMain@12"};
    for (const char *name : absent)
        EXPECT_EQ(nullptr, find(name)) << name;
    EXPECT_EQ(nullptr, find(MAKEINTRESOURCEA(4)));
}

TEST_P(Convention, EachExportRemovesExactlyItsArguments)
{
    int index = 0;
    RECT rect = {-1, -1, -1, -1};
    ProbedCall init = GetParam().version == 2
                          ? probeCall(reinterpret_cast<const void *>(vitrine.initV2),
                                        {argument(&index), argument(&rect)})
                          : probeCall(reinterpret_cast<const void *>(vitrine.initV1), {});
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
        EXPECT_TRUE(EqualRect(&monitor, &rect)) << rect.left << "," << rect.top << ","
                                                << rect.right << "," << rect.bottom;
    }

    int width = 0, height = 0;
    ProbedCall capture = probeCall(reinterpret_cast<const void *>(vitrine.capture),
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
    expectConvention(probeCall(reinterpret_cast<const void *>(vitrine.pause), {}), 0);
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
    ASSERT_EQ(VITRINE_OK, GetParam().version == 2 ? vitrine.initV2(&index, &rect) : vitrine.initV1());
    int width = 0, height = 0;
    ASSERT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, vitrine.capture(&width, &height, nullptr));
    vitrine.pause();
    EXPECT_EQ(0, standin_held(SI_DUPLICATION));
    standin_log_clear();
    vitrine.pause();
    EXPECT_EQ(0, standin_log_count()) << "a second pause in a row:\n" << describeLog();
}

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
