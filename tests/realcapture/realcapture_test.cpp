// Both builds of Vitrine.dll capturing on Wine's own Direct3D 11, on an X server with two
// monitors, with only the desktop duplication supplied by the test-side provider. The staging
// texture, CopyResource, Map and Unmap the library relies on are Wine's; so are the device, the
// outputs and the frame textures the provider hands out. run-on-xvfb.sh passes the heads the X
// server reports as "left,top,right,bottom" arguments.
//
// Padded pitches, fault injection and the call log stay with the stand-in's tests: Wine's Map
// is always tight and cannot be made to fail.
#include <gtest/gtest.h>
#include <library_path.h>
#include <provider.h>
#include <rect.h>
#include <vitrine.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<RECT> heads; // the X server's monitors, in its order

const RECT kUnwrittenRect = {-7001, -7002, -7003, -7004};
const unsigned char kUnwrittenByte = 0xA5;
const size_t kGuardBytes = 64;

int widthOf(const RECT &r) { return r.right - r.left; }
int heightOf(const RECT &r) { return r.bottom - r.top; }

// A reference count of one of Wine's objects, read without changing it.
ULONG referencesOf(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

// One loaded copy of a build, unloaded at the end of its scope; a fresh copy starts with an
// empty capture state.
struct Library : harness::Exports {
    explicit Library(int version) : version(version), path(harness::libraryPath(version))
    {
        module = LoadLibraryA(path.c_str());
        if (module)
            static_cast<harness::Exports &>(*this) = harness::bindExports(module);
    }
    ~Library()
    {
        if (module)
            FreeLibrary(module);
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    int version;
    std::string path;
    HMODULE module = nullptr;
};

// A caller's buffer for a frame of width x height, with guard bytes after it.
struct Buffer {
    Buffer(int width, int height)
        : width(width), height(height),
          bytes(static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4 +
                    kGuardBytes,
                kUnwrittenByte)
    {
    }
    int width, height;
    std::vector<unsigned char> bytes;
};

// The buffer holds pattern frame `sequence` and nothing was written past it.
::testing::AssertionResult holdsPattern(const Buffer &buffer, UINT sequence)
{
    const size_t pixels = static_cast<size_t>(buffer.width) * buffer.height;
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char *p = &buffer.bytes[i * 4];
        UINT value = p[0] | p[1] << 8 | p[2] << 16 | static_cast<UINT>(p[3]) << 24;
        UINT want = provider::patternPixel(static_cast<UINT>(i % buffer.width),
                                           static_cast<UINT>(i / buffer.width), sequence);
        if (value != want && wrong++ == 0)
            first = i;
    }
    for (size_t i = pixels * 4; i < buffer.bytes.size(); ++i)
        if (buffer.bytes[i] != kUnwrittenByte)
            return ::testing::AssertionFailure() << "written past the frame at byte " << i;
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << wrong << " of " << pixels << " pixels are not those of frame " << sequence
           << ", the first at (" << first % buffer.width << ", " << first / buffer.width << ")";
}

::testing::AssertionResult untouched(const Buffer &buffer)
{
    for (size_t i = 0; i < buffer.bytes.size(); ++i)
        if (buffer.bytes[i] != kUnwrittenByte)
            return ::testing::AssertionFailure() << "buffer written at byte " << i;
    return ::testing::AssertionSuccess();
}

#define LOAD(lib, version)                                                                      \
    Library lib(version);                                                                       \
    ASSERT_TRUE(lib.ofVersion(version)) << "cannot load and bind " << lib.path

// DXGI_Init of either build; version 2 asks for `requested` and must end on `selected`.
void initialise(Library &lib, int requested, int selected)
{
    SCOPED_TRACE("DXGI_Init(" + std::to_string(requested) + ")");
    if (lib.version == 1) {
        EXPECT_EQ(VITRINE_OK, lib.initV1());
        return;
    }
    int outputIndex = requested;
    RECT monitorRect = kUnwrittenRect;
    EXPECT_EQ(VITRINE_OK, lib.initV2(&outputIndex, &monitorRect));
    EXPECT_EQ(selected, outputIndex);
    EXPECT_EQ(heads[selected], monitorRect) << "the X server's head";
}

// A capture into a fresh buffer of the monitor's size that must deliver the next pattern frame.
void expectFrame(Library &lib, const RECT &monitor)
{
    Buffer buffer(widthOf(monitor), heightOf(monitor));
    int width = buffer.width, height = buffer.height;
    ASSERT_EQ(VITRINE_OK, lib.capture(&width, &height, buffer.bytes.data()));
    EXPECT_EQ(buffer.width, width);
    EXPECT_EQ(buffer.height, height);
    EXPECT_TRUE(holdsPattern(buffer, provider::frameSequence()));
}

// A capture with a wrong size that must write the monitor's size back and nothing else.
void expectSizeNegotiated(Library &lib, int width, int height, const RECT &monitor)
{
    SCOPED_TRACE("capture at " + std::to_string(width) + " x " + std::to_string(height));
    Buffer buffer(width, height);
    EXPECT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, lib.capture(&width, &height, buffer.bytes.data()));
    EXPECT_EQ(widthOf(monitor), width);
    EXPECT_EQ(heightOf(monitor), height);
    EXPECT_TRUE(untouched(buffer));
}

// Every test starts from a reset provider; the library's duplication is given up at the end
// (it releases nothing at unload), after which the provider must hold no live duplication.
class RealCapture : public ::testing::Test {
protected:
    void SetUp() override { provider::reset(); }
    void TearDown() override
    {
        for (const std::string &problem : provider::violations())
            ADD_FAILURE() << "provider: " << problem;
    }
    static void finish(Library &lib)
    {
        lib.pause();
        EXPECT_EQ(0, provider::duplicationsLive()) << "a duplication was not released";
    }
};

class BothBuilds : public RealCapture, public ::testing::WithParamInterface<int> {};

// The check before the patch, on an object whose vtable the test owns: only Wine's stub
// answer is replaced; anything else is refused and left as it was.
HRESULT fakeAnswer;
int fakeCalls;
HRESULT STDMETHODCALLTYPE fakeDuplicateOutput(IDXGIOutput1 *, IUnknown *,
                                              IDXGIOutputDuplication **duplication)
{
    ++fakeCalls;
    *duplication = nullptr;
    return fakeAnswer;
}

TEST_F(RealCapture, InstallReplacesOnlyTheStubThatAnswersNotImplemented)
{
    struct Row {
        const char *name;
        HRESULT answer;
        bool replaced;
    } rows[] = {
        {"E_NOTIMPL", E_NOTIMPL, true},
        {"S_OK", S_OK, false},
        {"DXGI_ERROR_UNSUPPORTED", DXGI_ERROR_UNSUPPORTED, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        void *vtable[32] = {};
        vtable[22] = reinterpret_cast<void *>(&fakeDuplicateOutput);
        void **object = vtable;
        IDXGIOutput1 *fake = reinterpret_cast<IDXGIOutput1 *>(&object);
        fakeAnswer = row.answer;
        fakeCalls = 0;
        std::string refusal = provider::installOn(fake, nullptr);
        EXPECT_EQ(1, fakeCalls) << "the slot is called once to check it";
        EXPECT_EQ(row.replaced, refusal.empty()) << refusal;
        EXPECT_EQ(row.replaced, vtable[22] != reinterpret_cast<void *>(&fakeDuplicateOutput));
        if (!row.replaced) {
            EXPECT_NE(std::string::npos, refusal.find("refusing")) << refusal;
            continue;
        }
        // The slot now reaches the provider, which refuses a missing device as documented;
        // installing again finds it there and calls nothing.
        IDXGIOutputDuplication *duplication = nullptr;
        EXPECT_EQ(E_INVALIDARG, fake->DuplicateOutput(nullptr, &duplication));
        EXPECT_EQ(nullptr, duplication);
        EXPECT_EQ("", provider::installOn(fake, nullptr));
        EXPECT_EQ(1, fakeCalls);
    }
}

TEST_P(BothBuilds, FirstCaptureNegotiatesTheSizeThenDeliversTheFrame)
{
    const int outputs = GetParam() == 2 ? 2 : 1;
    for (int i = 0; i < outputs; ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        provider::reset();
        LOAD(vitrine, GetParam());
        initialise(vitrine, i, i);
        const RECT &monitor = heads[i];
        struct Row {
            const char *name;
            int width, height;
        } rows[] = {
            {"zero size", 0, 0},
            {"negative width", -1, heightOf(monitor)},
            {"height one more", widthOf(monitor), heightOf(monitor) + 1},
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            expectSizeNegotiated(vitrine, row.width, row.height, monitor);
        }
        expectFrame(vitrine, monitor);
        EXPECT_EQ(1, provider::duplicationsCreated());
        finish(vitrine);
    }
}

TEST_P(BothBuilds, SteadyCaptureIsByteExactAndLeavesWinesReferenceCountsAlone)
{
    LOAD(vitrine, GetParam());
    initialise(vitrine, 0, 0);
    expectSizeNegotiated(vitrine, 0, 0, heads[0]);
    expectFrame(vitrine, heads[0]);
    ASSERT_NE(nullptr, provider::lastFrameTexture());
    struct Counted {
        const char *name;
        IUnknown *object;
        ULONG references;
    } counted[] = {
        {"device", provider::lastDevice(), 0},
        {"output", provider::lastOutput(), 0},
        {"frame texture", provider::lastFrameTexture(), 0},
    };
    for (Counted &c : counted)
        c.references = referencesOf(c.object);
    const UINT first = provider::frameSequence();
    for (int i = 1; i <= 100; ++i) {
        SCOPED_TRACE("capture " + std::to_string(i) + " after the first");
        expectFrame(vitrine, heads[0]);
        EXPECT_EQ(first + i, provider::frameSequence());
        if (HasFailure())
            break;
    }
    for (const Counted &c : counted)
        EXPECT_EQ(c.references, referencesOf(c.object)) << "Wine's " << c.name;
    EXPECT_EQ(1, provider::duplicationsCreated());
    finish(vitrine);
}

TEST_P(BothBuilds, PauseGivesTheDuplicationUpAndTheNextCaptureStartsAnother)
{
    LOAD(vitrine, GetParam());
    initialise(vitrine, 0, 0);
    expectSizeNegotiated(vitrine, 0, 0, heads[0]);
    expectFrame(vitrine, heads[0]);
    // The frame is still held: the pause ends it with its duplication.
    vitrine.pause();
    EXPECT_EQ(0, provider::duplicationsLive());
    vitrine.pause();
    expectFrame(vitrine, heads[0]);
    EXPECT_EQ(2, provider::duplicationsCreated());
    EXPECT_EQ(1, provider::duplicationsLive());
    finish(vitrine);
}

TEST_P(BothBuilds, QueuedWaitOutcomes)
{
    struct Row {
        const char *name;
        HRESULT wait;
        long result;
        bool duplicationKept;
    } rows[] = {
        {"time-out", DXGI_ERROR_WAIT_TIMEOUT, VITRINE_CAPTURE_TIMEOUT, true},
        {"access lost", DXGI_ERROR_ACCESS_LOST, VITRINE_CAPTURE_WAIT_FAILED, false},
        {"another failure", DXGI_ERROR_DEVICE_REMOVED, VITRINE_CAPTURE_WAIT_FAILED, false},
    };
    LOAD(vitrine, GetParam());
    initialise(vitrine, 0, 0);
    expectSizeNegotiated(vitrine, 0, 0, heads[0]);
    expectFrame(vitrine, heads[0]);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const UINT sequence = provider::frameSequence();
        const int created = provider::duplicationsCreated();
        provider::queueWait(row.wait);
        Buffer buffer(widthOf(heads[0]), heightOf(heads[0]));
        int width = buffer.width, height = buffer.height;
        EXPECT_EQ(row.result, vitrine.capture(&width, &height, buffer.bytes.data()));
        EXPECT_EQ(buffer.width, width);
        EXPECT_EQ(buffer.height, height);
        EXPECT_TRUE(untouched(buffer));
        EXPECT_EQ(sequence, provider::frameSequence()) << "a frame was drawn";
        EXPECT_EQ(row.duplicationKept ? 1 : 0, provider::duplicationsLive());
        // The next capture goes on, on a new duplication where the old one was dropped; the
        // staging texture survived, so no size is negotiated.
        expectFrame(vitrine, heads[0]);
        EXPECT_EQ(created + (row.duplicationKept ? 0 : 1), provider::duplicationsCreated());
    }
    finish(vitrine);
}

INSTANTIATE_TEST_SUITE_P(Version, BothBuilds, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "v" + std::to_string(info.param);
                         });

// Each selection duplicates its own monitor at its size; the staging texture of the other
// size is replaced when the caller passes the new size at once, and the size is negotiated
// when it does not.
TEST_F(RealCapture, Version2ReselectionAndFallBack)
{
    LOAD(vitrine, 2);
    initialise(vitrine, 0, 0);
    expectSizeNegotiated(vitrine, 0, 0, heads[0]);
    expectFrame(vitrine, heads[0]);
    struct Step {
        int requested, selected;
        bool passesNewSize;
    } steps[] = {
        {1, 1, true},
        {7, 0, true},
        {1, 1, false},
        {-1, 0, false},
        {1, 1, true},
    };
    int previous = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE("DXGI_Init(" + std::to_string(step.requested) + ") after output " +
                     std::to_string(previous));
        initialise(vitrine, step.requested, step.selected);
        EXPECT_EQ(1, provider::duplicationsLive()) << "the previous duplication is not released";
        const RECT &monitor = heads[step.selected];
        if (!step.passesNewSize)
            expectSizeNegotiated(vitrine, widthOf(heads[previous]), heightOf(heads[previous]),
                                 monitor);
        expectFrame(vitrine, monitor);
        previous = step.selected;
    }
    EXPECT_EQ(1 + 5, provider::duplicationsCreated());
    finish(vitrine);
}

// A version 1 re-initialisation gives everything up, the device included: the next frame is a
// texture of the new device, copied through a new staging texture.
TEST_F(RealCapture, Version1ReinitialisationCapturesOnTheNewDevice)
{
    LOAD(vitrine, 1);
    initialise(vitrine, 0, 0);
    expectSizeNegotiated(vitrine, 0, 0, heads[0]);
    expectFrame(vitrine, heads[0]);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("re-initialisation " + std::to_string(round));
        initialise(vitrine, 0, 0);
        EXPECT_EQ(1, provider::duplicationsLive());
        expectFrame(vitrine, heads[0]);
        EXPECT_EQ(1 + round, provider::duplicationsCreated());
    }
    finish(vitrine);
}

// An X screen that GDI cannot read is a failed wait, never a frame: the library drops the
// duplication, and the next one reads the screen again.
TEST_F(RealCapture, ScreenReadThatFailsIsAFailedWait)
{
    LOAD(vitrine, 2);
    provider::setSource(provider::Source::Screen);
    initialise(vitrine, 1, 1);
    provider::failScreenReads(1);
    Buffer none(0, 0);
    int width = 0, height = 0;
    EXPECT_EQ(VITRINE_CAPTURE_WAIT_FAILED, vitrine.capture(&width, &height, none.bytes.data()));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    EXPECT_EQ(0U, provider::frameSequence());
    EXPECT_EQ(0, provider::duplicationsLive());
    expectSizeNegotiated(vitrine, 0, 0, heads[1]);
    Buffer buffer(widthOf(heads[1]), heightOf(heads[1]));
    width = buffer.width;
    height = buffer.height;
    EXPECT_EQ(VITRINE_OK, vitrine.capture(&width, &height, buffer.bytes.data()));
    EXPECT_EQ(2U, provider::frameSequence());
    EXPECT_EQ(2, provider::duplicationsCreated());
    finish(vitrine);
}

// A fault inside the library ends the run at once with its code, instead of waiting for Wine's
// debugger.
LONG WINAPI reportCrash(EXCEPTION_POINTERS *exception)
{
    void *address = exception->ExceptionRecord->ExceptionAddress;
    HMODULE module = nullptr;
    char name[MAX_PATH] = "an unknown module";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char *>(address), &module))
        GetModuleFileNameA(module, name, sizeof name);
    std::fprintf(stderr, "crashed: exception 0x%08lx at %p in %s\n",
                 exception->ExceptionRecord->ExceptionCode, address, name);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char **argv)
{
    SetUnhandledExceptionFilter(reportCrash);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        RECT head;
        int end = 0;
        if (std::sscanf(argv[i], "%ld,%ld,%ld,%ld%n", &head.left, &head.top, &head.right,
                        &head.bottom, &end) != 4 || argv[i][end] != '\0') {
            std::fprintf(stderr, "not a head \"left,top,right,bottom\": %s\n", argv[i]);
            return 2;
        }
        heads.push_back(head);
    }
    if (heads.size() != 2 || widthOf(heads[0]) == widthOf(heads[1])) {
        std::fprintf(stderr, "usage: %s LEFT,TOP,RIGHT,BOTTOM LEFT,TOP,RIGHT,BOTTOM (two "
                             "monitors of different widths, as the X server reports them)\n",
                     argv[0]);
        return 2;
    }
    // Before any DXGI_Init: the patch is process-wide and outputs made earlier share it.
    std::string refusal = provider::install();
    if (!refusal.empty()) {
        std::fprintf(stderr, "duplication provider: %s\n", refusal.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
