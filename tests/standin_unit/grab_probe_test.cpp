// The diagnosis's own side of the platform, on the stand-in: what its repeat of the library's
// steps finds (the failing step, its result, every call made, the adapter that drives the
// monitor, an output not attached), what it reads of the adapters and outputs, and an output's
// colour space read on a factory without a device, with every reference it took given back and
// nothing the platform forbids done.
#include <harness.h>
#include <platform.h>
#include <probe.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

struct ProbeCase {
    const char *name;
    std::function<void()> platform; // the stand-in's configuration beyond its defaults
    int output;                     // asked for
    Step failedAt;
    long hr;
    int probed;                 // the output the repeat used
    const char *drivingAdapter; // found to drive the monitor, "" for none
    bool attached;
};

void PrintTo(const ProbeCase &row, std::ostream *out) { *out << row.name; }

void defaults() {}

// Every driver type the tool tries fails.
void noDevice()
{
    for (int driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_REFERENCE})
        standin_fail_driver(driver,
                            driver == D3D_DRIVER_TYPE_HARDWARE ? DXGI_ERROR_UNSUPPORTED : E_FAIL);
}

const ProbeCase kCases[] = {
    {"EveryStepWorks", defaults, 0, Step::None, S_OK, 0, "", true},
    {"FallsBackToOutputZero", defaults, 3, Step::None, S_OK, 0, "", true},
    {"NoDevice", noDevice, 0, Step::Device, DXGI_ERROR_UNSUPPORTED, 0, "", true},
    {"SecondAdapterDrives", [] { standin_set_adapters(2, 1, 0); }, 0, Step::Output,
     DXGI_ERROR_NOT_FOUND, 0, "Stand-in adapter 1", true},
    {"SecondAdapterDrivesListedOnBoth", [] { standin_set_adapters(3, 2, 1); }, 0, Step::Duplicate,
     DXGI_ERROR_UNSUPPORTED, 0, "Stand-in adapter 2", true},
    {"NotAttached",
     [] {
         standin_set_outputs(2);
         standin_set_output_attached(1, 0);
     },
     1, Step::Duplicate, DXGI_ERROR_UNSUPPORTED, 1, "", false},
    {"AnotherProgramDuplicates",
     [] { standin_fail_always(SI_OP_DUPLICATE_OUTPUT, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE); }, 0,
     Step::Duplicate, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, 0, "", true},
    {"WaitLost", [] { standin_fail_always(SI_OP_ACQUIRE_NEXT_FRAME, DXGI_ERROR_ACCESS_LOST); }, 0,
     Step::Wait, DXGI_ERROR_ACCESS_LOST, 0, "", true},
    // A still desktop: the wait times out, which is no failure.
    {"StillDesktop", [] { standin_set_desktop(0, 0, 0); }, 0, Step::None, S_OK, 0, "", true},
};

::testing::AssertionResult probesAs(const ProbeCase &row)
{
    standin_reset();
    row.platform();
    const Facts facts = probe(row.output);
    if (facts.failedAt != row.failedAt || facts.hr != row.hr || facts.output != row.probed)
        return ::testing::AssertionFailure()
               << "step " << static_cast<int>(facts.failedAt) << " result " << std::hex << facts.hr
               << " output " << std::dec << facts.output << ", expected step "
               << static_cast<int>(row.failedAt) << " result " << std::hex << row.hr << " output "
               << std::dec << row.probed << "; calls: " << harness::describeLog();
    if (facts.drivingAdapter != row.drivingAdapter || facts.attached != row.attached)
        return ::testing::AssertionFailure()
               << "driving adapter \"" << facts.drivingAdapter << "\" attached " << facts.attached
               << ", expected \"" << row.drivingAdapter << "\" " << row.attached;
    return ::testing::AssertionSuccess();
}

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, FindsTheRowsStepAndGivesEveryReferenceBack)
{
    EXPECT_TRUE(probesAs(GetParam()));
    EXPECT_TRUE(harness::holdsExactly({}));
    EXPECT_TRUE(harness::noViolations());
}

INSTANTIATE_TEST_SUITE_P(Cases, Probe, ::testing::ValuesIn(kCases), harness::rowName<ProbeCase>);

// Each call of the repeat in order with its answer, the fall-back to output 0 among them.
TEST(Probe, RecordsEveryCallInOrder)
{
    standin_reset();
    const Facts facts = probe(3);
    std::string calls;
    for (const StepResult &step : facts.steps)
        calls += step.call + "=" + std::to_string(step.hr) + " ";
    EXPECT_EQ(calls, "D3D11CreateDevice=0 EnumOutputs(3)=" +
                         std::to_string(static_cast<long>(DXGI_ERROR_NOT_FOUND)) +
                         " EnumOutputs(0)=0 QueryInterface(IDXGIOutput1)=0 DuplicateOutput=0 "
                         "AcquireNextFrame=0 ");
    EXPECT_TRUE(harness::holdsExactly({}));
}

// Two adapters, the second driving both outputs, which the first lists too; output 1 not
// attached, output 0 HDR.
TEST(Platform, ReadsEveryAdapterAndOutput)
{
    standin_reset();
    standin_set_adapters(2, 1, 1);
    standin_set_outputs(2);
    standin_set_output_attached(1, 0);
    standin_set_output_colour_space(0, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
    {
        const Platform platform = readPlatform();
        EXPECT_EQ(platform.problem, "");
        ASSERT_EQ(platform.adapters.size(), 2u);
        const AdapterFacts &first = platform.adapters[0], &second = platform.adapters[1];
        EXPECT_EQ(first.description, "Stand-in adapter 0");
        EXPECT_TRUE(first.isDefault);
        EXPECT_FALSE(second.isDefault);
        EXPECT_EQ(platform.defaultAdapter(), &first);
        EXPECT_EQ(second.dedicatedMemory, 128ull << 20);
        EXPECT_EQ(second.deviceId, 0x5101u);
        EXPECT_EQ(second.driverVersion, "31.0.101.5000");
        ASSERT_EQ(first.outputs.size(), 2u);
        ASSERT_EQ(second.outputs.size(), 2u);
        // Only the default adapter's outputs have DXGI_Init's index.
        EXPECT_EQ(first.outputs[1].libraryIndex, 1);
        EXPECT_EQ(second.outputs[1].libraryIndex, -1);
        EXPECT_EQ(second.outputs[1].deviceName, "\\\\.\\DISPLAY2");
        EXPECT_TRUE(first.outputs[0].attached);
        EXPECT_FALSE(first.outputs[1].attached);
        EXPECT_TRUE(first.outputs[0].hdr);
        EXPECT_FALSE(first.outputs[1].hdr);
        RECT monitor, work, desktop;
        standin_output_rects(1, &monitor, &work, &desktop);
        EXPECT_EQ(second.outputs[1].desktop, desktop);
    }
    EXPECT_TRUE(harness::holdsExactly({}));
    EXPECT_TRUE(harness::noViolations());
}

struct ColourCase {
    const char *name;
    std::function<void()> platform; // the stand-in's configuration beyond two outputs, 0 HDR
    int output;
    const char *colourSpace;
    bool hdr;
};

void PrintTo(const ColourCase &row, std::ostream *out) { *out << row.name; }

const char kHdr10[] = "DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 (HDR10)";
const ColourCase kColourCases[] = {
    {"Hdr", defaults, 0, kHdr10, true},
    {"Sdr", defaults, 1, "DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 (SDR)", false},
    {"PastTheLastOutput", defaults, 2, "", false},
    {"NegativeOutput", defaults, -1, "", false},
    {"NoFactory", [] { standin_fail(SI_OP_CREATE_FACTORY, 1, E_FAIL); }, 0, "", false},
    {"NoAdapter", [] { standin_fail(SI_OP_ENUM_ADAPTERS, 1, DXGI_ERROR_NOT_FOUND); }, 0, "", false},
    // The default adapter lists no output: the monitor's adapter is another one.
    {"DefaultAdapterListsNone", [] { standin_set_adapters(2, 1, 0); }, 0, "", false},
};

class ColourSpace : public ::testing::TestWithParam<ColourCase> {
protected:
    // The stand-in's dxgi.dll, loaded before the call, is the one the call finds in the process.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraryW(STANDIN_DXGI_PATH)); }
};

TEST_P(ColourSpace, IsReadOnAFactoryWithoutADevice)
{
    const ColourCase &row = GetParam();
    standin_reset();
    standin_set_outputs(2);
    standin_set_output_colour_space(0, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
    row.platform();
    bool hdr = !row.hdr; // a sentinel: the call must set it either way
    EXPECT_EQ(outputColourSpace(row.output, &hdr), row.colourSpace) << harness::describeLog();
    EXPECT_EQ(hdr, row.hdr);
    for (int i = 0; i < standin_log_count(); ++i)
        EXPECT_NE(standin_log(i)->op, SI_OP_CREATE_DEVICE) << harness::describeLog();
    EXPECT_TRUE(harness::holdsExactly({}));
    EXPECT_TRUE(harness::noViolations());
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourSpace, ::testing::ValuesIn(kColourCases),
                         harness::rowName<ColourCase>);

} // namespace
