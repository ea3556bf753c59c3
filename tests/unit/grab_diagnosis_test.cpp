// vitrine-grab's reading of a failure's facts, from the tool's own source: the cause and remedy
// of the facts that Wine and the stand-in cannot bring about (a remote or service session, the
// secure desktop showing, no device, a software device, no monitor at all, a driver without
// duplication on Windows, Windows before 8), which fact wins when several hold, and the
// platform's names.
#include <case_table.h>
#include <diagnosis.h>
#include <platform_names.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <ostream>

namespace {

const char kRemote[] = "this program runs in a remote desktop session, whose desktop Windows does "
                       "not duplicate";
const char kService[] = "this program runs in session 0, where services run, which has no desktop "
                        "to duplicate";
const char kDriver[] = "install the graphics driver of the adapter's maker; in a virtual machine, "
                       "turn on its 3D acceleration";
const char kAgain[] = "capture again; if it goes on, attach the report of vitrine-grab --report "
                      "FILE to a bug report";
const char kSecureShowing[] = "answer the prompt or unlock the machine, then capture again: the "
                              "library recovers by itself once it is gone";

struct DiagnosisCase {
    const char *name;
    Step step;
    long hr;
    std::function<void(Facts *)> also; // the facts beyond the step and its answer
    const char *cause;
    const char *remedy; // null: not looked at, as it comes with a cause checked elsewhere
};

void PrintTo(const DiagnosisCase &row, std::ostream *out) { *out << row.name; }

void nothing(Facts *) {}

const DiagnosisCase kCases[] = {
    {"RemoteSession", Step::Duplicate, E_ACCESSDENIED, [](Facts *f) { f->remoteSession = true; },
     kRemote,
     "run it in the session at the machine's own console (a remote tool that shows the console "
     "session, not Remote Desktop)"},
    {"ServiceSession", Step::Output, DXGI_ERROR_NOT_FOUND, [](Facts *f) { f->sessionId = 0; },
     kService,
     "run it in the user's session: started by the logged-on user (for a task, \"Run only when "
     "user is logged on\"), not as a service"},
    // The session explains a failure before the adapters or Wine do.
    {"RemoteBeforeOtherAdapter", Step::Output, DXGI_ERROR_NOT_FOUND,
     [](Facts *f) {
         f->remoteSession = true;
         f->drivingAdapter = "GPU 1";
     },
     kRemote, nullptr},
    {"ServiceBeforeWine", Step::Duplicate, E_NOTIMPL,
     [](Facts *f) {
         f->sessionId = 0;
         f->wineVersion = "8.0";
     },
     kService, nullptr},
    {"NoDevice", Step::Device, DXGI_ERROR_UNSUPPORTED, nothing,
     "no Direct3D 11 device can be made on this machine", kDriver},
    {"SoftwareDeviceWithoutMonitor", Step::Output, DXGI_ERROR_NOT_FOUND,
     [](Facts *f) { f->driver = "WARP"; },
     "no hardware Direct3D 11 device could be made, and the WARP device's adapter drives no "
     "monitor",
     kDriver},
    {"NoMonitorAnywhere", Step::Output, DXGI_ERROR_NOT_FOUND, nothing,
     "no adapter lists a monitor attached to the desktop",
     "connect and turn on a monitor; on a machine without one (a server, a virtual machine), add "
     "a display or a virtual display adapter"},
    {"NoDuplicationOffWine", Step::Duplicate, E_NOTIMPL, nothing,
     "the graphics driver does not implement desktop duplication",
     "install the graphics driver of the adapter's maker (not Microsoft's Basic Display driver)"},
    {"SecureDesktopShowing", Step::Duplicate, E_ACCESSDENIED,
     [](Facts *f) { f->inputDesktop = "Winlogon"; },
     "the secure desktop is showing (the input desktop is \"Winlogon\"): a UAC prompt, the lock "
     "screen or Ctrl+Alt+Del, which no program may duplicate",
     kSecureShowing},
    {"InputDesktopRefused", Step::Duplicate, DXGI_ERROR_ACCESS_DENIED,
     [](Facts *f) { f->inputDesktop = ""; },
     "the secure desktop is showing (the input desktop is not this program's to open): a UAC "
     "prompt, the lock screen or Ctrl+Alt+Del, which no program may duplicate",
     kSecureShowing},
    // The other adapter has the more memory: the program is to run on the dedicated GPU.
    {"DrivenByTheDedicatedGpu", Step::Duplicate, DXGI_ERROR_UNSUPPORTED,
     [](Facts *f) {
         f->defaultAdapter = "Integrated";
         f->drivingAdapter = "Dedicated";
         f->program = "C:\\host.exe";
     },
     "the monitor is driven by Dedicated, not by Integrated, the adapter Windows gives this "
     "program's Direct3D device (its graphics preference): a machine with two GPUs",
     "in Settings > System > Display > Graphics, add C:\\host.exe and choose \"High "
     "performance\" (Dedicated), then start it again"},
    // Not attached explains a refusal before the result does.
    {"DetachedBeforeResult", Step::Duplicate, E_ACCESSDENIED, [](Facts *f) { f->attached = false; },
     "output 0 is not attached to the desktop: the display is turned off or disconnected in the "
     "display settings",
     nullptr},
    {"BeforeWindows8", Step::Duplicate, E_NOINTERFACE, nothing,
     "the output has no IDXGIOutput1: this Windows is older than Windows 8, which brought desktop "
     "duplication",
     "run the program on Windows 8 or later"},
    {"UnknownResult", Step::Wait, DXGI_ERROR_DEVICE_REMOVED, nothing,
     "the platform refused the step with a result the tool has no explanation for",
     "update the graphics driver; if it goes on, attach the report of vitrine-grab --report FILE "
     "to a bug report"},
    {"EveryStepWorksNow", Step::None, 0, nothing,
     "the platform duplicates output 0 now: what stopped the capture has passed (the secure "
     "desktop, a mode change)",
     kAgain},
};

::testing::AssertionResult diagnosedAs(const DiagnosisCase &row)
{
    Facts facts;
    facts.failedAt = row.step;
    facts.hr = row.hr;
    facts.driver = "hardware";
    row.also(&facts);
    const Verdict verdict = diagnose(facts);
    if (verdict.cause != row.cause)
        return ::testing::AssertionFailure()
               << "cause \"" << verdict.cause << "\", expected \"" << row.cause << "\"";
    if (row.remedy && verdict.remedy != row.remedy)
        return ::testing::AssertionFailure()
               << "remedy \"" << verdict.remedy << "\", expected \"" << row.remedy << "\"";
    return ::testing::AssertionSuccess();
}

class Diagnosis : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(Diagnosis, NamesTheCauseAndRemedyOfTheRow) { EXPECT_TRUE(diagnosedAs(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Cases, Diagnosis, ::testing::ValuesIn(kCases),
                         harness::rowName<DiagnosisCase>);

// The finding names the step of each kind and its answer.
TEST(Diagnosis, FindingNamesTheStep)
{
    Facts facts;
    facts.output = 2;
    facts.hr = DXGI_ERROR_DEVICE_REMOVED;
    facts.failedAt = Step::Device;
    EXPECT_EQ(diagnose(facts).found,
              "D3D11CreateDevice on the default adapter answers DXGI_ERROR_DEVICE_REMOVED "
              "(0x887A0005)");
    facts.failedAt = Step::Duplicate;
    EXPECT_EQ(diagnose(facts).found,
              "DuplicateOutput of output 2 answers DXGI_ERROR_DEVICE_REMOVED (0x887A0005)");
    facts.hr = E_NOINTERFACE;
    EXPECT_EQ(diagnose(facts).found,
              "QueryInterface(IDXGIOutput1) of output 2 answers E_NOINTERFACE (0x80004002)");
    facts.hr = DXGI_ERROR_DEVICE_REMOVED;
    facts.failedAt = Step::Wait;
    EXPECT_EQ(diagnose(facts).found,
              "AcquireNextFrame on output 2 answers DXGI_ERROR_DEVICE_REMOVED (0x887A0005)");
    facts.failedAt = Step::None;
    EXPECT_EQ(diagnose(facts).found, "the tool's own device, output 2, DuplicateOutput and "
                                     "AcquireNextFrame all succeed now");
}

TEST(PlatformNames, NameResultsAndColourSpaces)
{
    EXPECT_EQ(hresultName(DXGI_ERROR_NOT_CURRENTLY_AVAILABLE),
              "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE (0x887A0022)");
    EXPECT_EQ(hresultName(0x1234), "0x00001234");
    bool hdr = true;
    EXPECT_EQ(colourSpaceName(0, &hdr), "DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 (SDR)");
    EXPECT_FALSE(hdr);
    EXPECT_EQ(colourSpaceName(0xE, &hdr), "DXGI_COLOR_SPACE_RGB_STUDIO_G2084_NONE_P2020 (HDR10)");
    EXPECT_TRUE(hdr);
    EXPECT_EQ(colourSpaceName(99, &hdr), "colour space 99 (SDR)");
}

} // namespace
