// Both builds of Vitrine.dll capturing on Wine's own Direct3D 11, on an X server with two
// monitors, with only the desktop duplication supplied by the test-side provider. The staging
// texture, CopyResource, Map and Unmap the library relies on are Wine's; so are the device, the
// outputs and the frame textures the provider hands out. run-on-xvfb.sh passes the heads the X
// server reports as "left,top,right,bottom" arguments.
//
// Padded pitches, fault injection and the call log stay with the stand-in's tests: Wine chooses
// its own mapped pitch and cannot be made to fail.
#include <gtest/gtest.h>
#include <guarded_buffer.h>
#include <high_memory.h>
#include <provider.h>
#include <rect.h>
#include <vitrine.h>
#include <wine_host.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<RECT> heads; // the X server's monitors, in its order

int widthOf(const RECT &r) { return r.right - r.left; }
int heightOf(const RECT &r) { return r.bottom - r.top; }

// A reference count of one of Wine's objects, read without changing it.
ULONG referencesOf(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

// The buffer holds the provider's pattern frame `sequence` over width x height pixels, and
// nothing around them was written.
::testing::AssertionResult holdsPattern(const harness::GuardedBuffer &buffer, int width, int height,
                                        UINT sequence)
{
    return buffer.holds(
        static_cast<UINT>(width), static_cast<UINT>(height),
        [sequence](UINT x, UINT y) { return provider::patternPixel(x, y, sequence); },
        "frame " + std::to_string(sequence));
}

// DXGI_Init of either build; version 2 asks for `requested` and must end on `selected`, with
// the X server's rectangle of that head.
::testing::AssertionResult initialises(harness::ProbedBuild &lib, int requested, int selected)
{
    if (lib.version == 1) {
        long result = lib.initV1();
        if (result == VITRINE_OK)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "DXGI_Init returned " << result;
    }
    return harness::selects(lib, heads, requested, selected);
}

// A capture into a fresh buffer of the monitor's size delivers the newest pattern frame.
::testing::AssertionResult capturesFrame(harness::ProbedBuild &lib, const RECT &monitor)
{
    const int givenWidth = widthOf(monitor), givenHeight = heightOf(monitor);
    auto buffer = harness::GuardedBuffer::forFrame(givenWidth, givenHeight);
    int width = givenWidth, height = givenHeight;
    long result = lib.capture(&width, &height, buffer.data());
    if (result != VITRINE_OK || width != givenWidth || height != givenHeight)
        return ::testing::AssertionFailure()
               << "DXGI_Capture at " << givenWidth << " x " << givenHeight << " returned " << result
               << " with " << width << " x " << height;
    return holdsPattern(buffer, width, height, provider::frameSequence());
}

// A capture at a size that is not the monitor's writes the monitor's size back, -4, and
// nothing else.
::testing::AssertionResult negotiatesSize(harness::ProbedBuild &lib, int width, int height,
                                          const RECT &monitor)
{
    const int givenWidth = width, givenHeight = height;
    auto buffer = harness::GuardedBuffer::forFrame(width, height);
    long result = lib.capture(&width, &height, buffer.data());
    if (result != VITRINE_CAPTURE_SIZE_CHANGED || width != widthOf(monitor) ||
        height != heightOf(monitor))
        return ::testing::AssertionFailure()
               << "DXGI_Capture at " << givenWidth << " x " << givenHeight << " returned " << result
               << " with " << width << " x " << height << "; expected -4 with " << widthOf(monitor)
               << " x " << heightOf(monitor);
    return buffer.untouched();
}

// The usual start: selected, the size negotiated from 0 x 0, the first frame delivered.
::testing::AssertionResult capturing(harness::ProbedBuild &lib, int output)
{
    ::testing::AssertionResult step = initialises(lib, output, output);
    if (step)
        step = negotiatesSize(lib, 0, 0, heads[output]);
    if (step)
        step = capturesFrame(lib, heads[output]);
    return step;
}

// Every test starts from a reset provider and ends with no violation. The library's duplication
// is given up at the end (the library releases nothing at unload), after which the provider
// must hold no live duplication.
class RealCapture : public ::testing::Test {
protected:
    void SetUp() override { provider::reset(); }
    void TearDown() override
    {
        for (const std::string &problem : provider::violations())
            ADD_FAILURE() << "provider: " << problem;
    }
    static void finish(harness::ProbedBuild &lib)
    {
        // As a 64-bit Windows process has it: a duplication the case made lay above 4 GiB.
        IDXGIOutputDuplication *duplication = provider::lastDuplication();
        EXPECT_TRUE(!duplication || high_memory::above(duplication))
            << "the provider's duplication at " << duplication;
        lib.pause();
        EXPECT_EQ(0, provider::duplicationsLive()) << "a duplication was not released";
    }
};

std::string buildName(int version) { return "Version" + std::to_string(version); }

// --- The provider's own check before it patches ----------------------------------------------

// On an object whose vtable the test owns: only Wine's stub answer is replaced; anything else
// is refused and left as it was.
struct InstallCase {
    const char *name;
    HRESULT answer;
    bool replaced;
};
std::ostream &operator<<(std::ostream &out, const InstallCase &row) { return out << row.name; }
const InstallCase kInstallCases[] = {
    {"NotImplementedIsReplaced", E_NOTIMPL, true},
    {"SuccessIsRefused", S_OK, false},
    {"UnsupportedIsRefused", DXGI_ERROR_UNSUPPORTED, false},
};

HRESULT fakeAnswer;
int fakeCalls;
HRESULT STDMETHODCALLTYPE fakeDuplicateOutput(IDXGIOutput1 *, IUnknown *,
                                              IDXGIOutputDuplication **duplication)
{
    ++fakeCalls;
    *duplication = nullptr;
    return fakeAnswer;
}

class Install : public RealCapture, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(Install, ReplacesOnlyTheStubThatAnswersNotImplemented)
{
    const InstallCase &row = GetParam();
    // Slot 22 of IDXGIOutput1's vtable: IUnknown 3, IDXGIObject 4, IDXGIOutput 12, then the
    // fourth of IDXGIOutput1.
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
        return;
    }
    // The slot now reaches the provider, which refuses a missing device as documented;
    // installing again finds it there and calls nothing.
    IDXGIOutputDuplication *duplication = nullptr;
    EXPECT_EQ(E_INVALIDARG, fake->DuplicateOutput(nullptr, &duplication));
    EXPECT_EQ(nullptr, duplication);
    EXPECT_EQ("", provider::installOn(fake, nullptr));
    EXPECT_EQ(1, fakeCalls);
}

INSTANTIATE_TEST_SUITE_P(Cases, Install, ::testing::ValuesIn(kInstallCases),
                         [](const ::testing::TestParamInfo<InstallCase> &info) {
                             return std::string(info.param.name);
                         });

// The documented rules the library's tests rely on, called directly on Wine's objects: one
// duplication per output, no frame info refused, one frame held at a time, a time-out holds
// nothing, a lost duplication stays lost, and a Release past zero is recorded, not a crash.
TEST_F(RealCapture, DuplicationKeepsThePlatformsRules)
{
    ID3D11Device *device = nullptr;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                      D3D11_SDK_VERSION, &device, nullptr, nullptr));
    IDXGIDevice *dxgiDevice = nullptr;
    IDXGIAdapter *adapter = nullptr;
    IDXGIOutput *output = nullptr;
    IDXGIOutput1 *output1 = nullptr;
    ASSERT_EQ(S_OK, device->QueryInterface(__uuidof(IDXGIDevice),
                                           reinterpret_cast<void **>(&dxgiDevice)));
    ASSERT_EQ(S_OK,
              dxgiDevice->GetParent(__uuidof(IDXGIAdapter), reinterpret_cast<void **>(&adapter)));
    ASSERT_EQ(S_OK, adapter->EnumOutputs(1, &output));
    ASSERT_EQ(S_OK,
              output->QueryInterface(__uuidof(IDXGIOutput1), reinterpret_cast<void **>(&output1)));

    IDXGIOutputDuplication *duplication = nullptr, *second = nullptr;
    ASSERT_EQ(S_OK, output1->DuplicateOutput(device, &duplication));
    EXPECT_EQ(E_INVALIDARG, output1->DuplicateOutput(device, &second)) << "one per output";
    EXPECT_EQ(nullptr, second);
    DXGI_OUTDUPL_DESC desc;
    duplication->GetDesc(&desc);
    EXPECT_EQ(static_cast<UINT>(widthOf(heads[1])), desc.ModeDesc.Width);
    EXPECT_EQ(static_cast<UINT>(heightOf(heads[1])), desc.ModeDesc.Height);

    DXGI_OUTDUPL_FRAME_INFO info;
    IDXGIResource *resource = nullptr, *another = nullptr;
    EXPECT_EQ(E_INVALIDARG, duplication->AcquireNextFrame(40, nullptr, &resource))
        << "no frame info";
    EXPECT_EQ(nullptr, resource);
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, duplication->ReleaseFrame()) << "nothing held";
    ASSERT_EQ(S_OK, duplication->AcquireNextFrame(40, &info, &resource));
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, duplication->AcquireNextFrame(40, &info, &another))
        << "a frame is still held";
    EXPECT_EQ(nullptr, another);
    // The frame is a texture of Wine's on the caller's device.
    ID3D11Texture2D *texture = nullptr;
    ASSERT_EQ(S_OK, resource->QueryInterface(__uuidof(ID3D11Texture2D),
                                             reinterpret_cast<void **>(&texture)));
    ID3D11Device *owner = nullptr;
    texture->GetDevice(&owner);
    EXPECT_EQ(device, owner);
    owner->Release();
    texture->Release();
    resource->Release();
    EXPECT_EQ(S_OK, duplication->ReleaseFrame());

    provider::queueWait(DXGI_ERROR_WAIT_TIMEOUT);
    EXPECT_EQ(DXGI_ERROR_WAIT_TIMEOUT, duplication->AcquireNextFrame(40, &info, &resource));
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, duplication->ReleaseFrame()) << "a time-out holds nothing";
    provider::queueWait(DXGI_ERROR_ACCESS_LOST);
    EXPECT_EQ(DXGI_ERROR_ACCESS_LOST, duplication->AcquireNextFrame(40, &info, &resource));
    EXPECT_EQ(DXGI_ERROR_ACCESS_LOST, duplication->AcquireNextFrame(40, &info, &resource))
        << "a lost duplication stays lost";
    EXPECT_EQ(DXGI_ERROR_ACCESS_LOST, duplication->ReleaseFrame());

    EXPECT_EQ(0u, duplication->Release());
    EXPECT_EQ(0, provider::duplicationsLive());
    EXPECT_TRUE(provider::violations().empty());
    duplication->Release();
    ASSERT_EQ(1u, provider::violations().size()) << "a Release past zero is recorded";
    EXPECT_NE(std::string::npos, provider::violations()[0].find("released duplication"));
    provider::reset();

    output1->Release();
    output->Release();
    adapter->Release();
    dxgiDevice->Release();
    EXPECT_EQ(0u, device->Release()) << "the duplication gave the device up";
}

// --- Both builds ---------------------------------------------------------------------------

class BothBuilds : public RealCapture, public ::testing::WithParamInterface<int> {};

TEST_P(BothBuilds, FirstCaptureNegotiatesTheSizeThenDeliversTheFrame)
{
    const int outputs = GetParam() == 2 ? 2 : 1;
    for (int i = 0; i < outputs; ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        provider::reset();
        LOAD_BUILD(vitrine, GetParam());
        ASSERT_TRUE(initialises(vitrine, i, i));
        const RECT &monitor = heads[i];
        // Each writes both values back, even where one was right.
        EXPECT_TRUE(negotiatesSize(vitrine, 0, 0, monitor));
        EXPECT_TRUE(negotiatesSize(vitrine, -1, heightOf(monitor), monitor));
        EXPECT_TRUE(negotiatesSize(vitrine, widthOf(monitor), heightOf(monitor) + 1, monitor));
        EXPECT_TRUE(capturesFrame(vitrine, monitor));
        EXPECT_EQ(1, provider::duplicationsCreated());
        finish(vitrine);
    }
}

TEST_P(BothBuilds, SteadyCaptureIsByteExactAndLeavesWinesReferenceCountsAlone)
{
    LOAD_BUILD(vitrine, GetParam());
    ASSERT_TRUE(capturing(vitrine, 0));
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
        ASSERT_TRUE(capturesFrame(vitrine, heads[0])) << "capture " << i << " after the first";
        ASSERT_EQ(first + i, provider::frameSequence());
    }
    for (const Counted &c : counted)
        EXPECT_EQ(c.references, referencesOf(c.object)) << "Wine's " << c.name;
    EXPECT_EQ(1, provider::duplicationsCreated());
    finish(vitrine);
}

TEST_P(BothBuilds, PauseGivesTheDuplicationUpAndTheNextCaptureStartsAnother)
{
    LOAD_BUILD(vitrine, GetParam());
    ASSERT_TRUE(capturing(vitrine, 0));
    // The frame is still held: the pause ends it with its duplication.
    vitrine.pause();
    EXPECT_EQ(0, provider::duplicationsLive());
    vitrine.pause();
    EXPECT_TRUE(capturesFrame(vitrine, heads[0]));
    EXPECT_EQ(2, provider::duplicationsCreated());
    EXPECT_EQ(1, provider::duplicationsLive());
    finish(vitrine);
}

INSTANTIATE_TEST_SUITE_P(Builds, BothBuilds, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return buildName(info.param);
                         });

// --- Wait outcomes, both builds --------------------------------------------------------------

struct WaitCase {
    const char *name;
    HRESULT wait;
    long result;
    bool duplicationKept;
};
std::ostream &operator<<(std::ostream &out, const WaitCase &row) { return out << row.name; }
const WaitCase kWaitCases[] = {
    {"TimeOut", DXGI_ERROR_WAIT_TIMEOUT, VITRINE_CAPTURE_TIMEOUT, true},
    {"AccessLost", DXGI_ERROR_ACCESS_LOST, VITRINE_CAPTURE_WAIT_FAILED, false},
    {"AnotherFailure", DXGI_ERROR_DEVICE_REMOVED, VITRINE_CAPTURE_WAIT_FAILED, false},
};

class WaitOutcome : public RealCapture,
                    public ::testing::WithParamInterface<std::tuple<int, WaitCase>> {};

TEST_P(WaitOutcome, LeavesTheBufferAndGoesOnAtTheNextCapture)
{
    const int version = std::get<0>(GetParam());
    const WaitCase &row = std::get<1>(GetParam());
    LOAD_BUILD(vitrine, version);
    ASSERT_TRUE(capturing(vitrine, 0));
    const UINT sequence = provider::frameSequence();
    provider::queueWait(row.wait);
    const int givenWidth = widthOf(heads[0]), givenHeight = heightOf(heads[0]);
    auto buffer = harness::GuardedBuffer::forFrame(givenWidth, givenHeight);
    int width = givenWidth, height = givenHeight;
    EXPECT_EQ(row.result, vitrine.capture(&width, &height, buffer.data()));
    EXPECT_EQ(givenWidth, width);
    EXPECT_EQ(givenHeight, height);
    EXPECT_TRUE(buffer.untouched());
    EXPECT_EQ(sequence, provider::frameSequence()) << "a frame was drawn";
    EXPECT_EQ(row.duplicationKept ? 1 : 0, provider::duplicationsLive());
    // On a new duplication where the old one was dropped; the staging texture survived, so no
    // size is negotiated.
    EXPECT_TRUE(capturesFrame(vitrine, heads[0]));
    EXPECT_EQ(row.duplicationKept ? 1 : 2, provider::duplicationsCreated());
    finish(vitrine);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitOutcome,
                         ::testing::Combine(::testing::Values(2, 1),
                                            ::testing::ValuesIn(kWaitCases)),
                         [](const ::testing::TestParamInfo<std::tuple<int, WaitCase>> &info) {
                             return buildName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

// --- One build ---------------------------------------------------------------------------------

// Each selection duplicates its own monitor at its size; a staging texture of the other size is
// replaced when the caller passes the new size at once, and the size is negotiated when it does
// not. A step, not a case: each starts where the one before left the library.
TEST_F(RealCapture, Version2ReselectionAndFallBack)
{
    LOAD_BUILD(vitrine, 2);
    ASSERT_TRUE(capturing(vitrine, 0));
    struct Step {
        int requested, selected;
        bool passesNewSize;
    } steps[] = {
        {1, 1, true}, {7, 0, true}, {1, 1, false}, {-1, 0, false}, {1, 1, true},
    };
    int previous = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE("DXGI_Init(" + std::to_string(step.requested) + ") after output " +
                     std::to_string(previous));
        ASSERT_TRUE(initialises(vitrine, step.requested, step.selected));
        EXPECT_EQ(1, provider::duplicationsLive()) << "the previous duplication is not released";
        const RECT &monitor = heads[step.selected];
        if (!step.passesNewSize) {
            EXPECT_TRUE(negotiatesSize(vitrine, widthOf(heads[previous]), heightOf(heads[previous]),
                                       monitor));
        }
        EXPECT_TRUE(capturesFrame(vitrine, monitor));
        previous = step.selected;
    }
    EXPECT_EQ(1 + 5, provider::duplicationsCreated());
    finish(vitrine);
}

// A version 1 re-initialisation gives everything up, the device included: the next frame is a
// texture of the new device, copied through a new staging texture.
TEST_F(RealCapture, Version1ReinitialisationCapturesOnTheNewDevice)
{
    LOAD_BUILD(vitrine, 1);
    ASSERT_TRUE(capturing(vitrine, 0));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("re-initialisation " + std::to_string(round));
        ASSERT_TRUE(initialises(vitrine, 0, 0));
        EXPECT_EQ(1, provider::duplicationsLive());
        EXPECT_TRUE(capturesFrame(vitrine, heads[0]));
        EXPECT_EQ(1 + round, provider::duplicationsCreated());
    }
    finish(vitrine);
}

// An X screen that GDI cannot read is a failed wait, never a frame: the library drops the
// duplication, and the next one reads the screen again.
TEST_F(RealCapture, ScreenReadThatFailsIsAFailedWait)
{
    LOAD_BUILD(vitrine, 2);
    provider::setSource(provider::Source::Screen);
    ASSERT_TRUE(initialises(vitrine, 1, 1));
    provider::failScreenReads(1);
    auto none = harness::GuardedBuffer::forFrame(0, 0);
    int width = 0, height = 0;
    EXPECT_EQ(VITRINE_CAPTURE_WAIT_FAILED, vitrine.capture(&width, &height, none.data()));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    EXPECT_EQ(0U, provider::frameSequence());
    EXPECT_EQ(0, provider::duplicationsLive());
    EXPECT_TRUE(negotiatesSize(vitrine, 0, 0, heads[1]));
    width = widthOf(heads[1]);
    height = heightOf(heads[1]);
    auto buffer = harness::GuardedBuffer::forFrame(width, height);
    EXPECT_EQ(VITRINE_OK, vitrine.capture(&width, &height, buffer.data()));
    EXPECT_EQ(2U, provider::frameSequence());
    EXPECT_EQ(2, provider::duplicationsCreated());
    finish(vitrine);
}

} // namespace

int main(int argc, char **argv)
{
    // Before any DXGI_Init: the patch is process-wide and outputs made earlier share it.
    return harness::runOnHeads(argc, argv, &heads, [] {
        std::string why;
        if (provider::install(&why) == provider::Installation::Done)
            return true;
        std::fprintf(stderr, "duplication provider: %s\n", why.c_str());
        return false;
    });
}
