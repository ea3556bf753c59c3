// The diagnosis's reading of a failure's facts: the cause id, whether capture can work here, the
// cause and remedy of the facts that Wine and the stand-in cannot bring about (a remote or
// service session, the secure desktop showing, no device, a software device, no monitor at all,
// a driver without duplication on Windows, Windows before 8), which fact wins when several hold,
// the remedy's setting names on each Windows version, and the platform's names.
#include <case_table.h>
#include <diagnosis.h>
#include <platform_names.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <ostream>

namespace {

// Compared whole with the verdict's cause, as are the two texts below with its remedy: a changed
// word in the diagnosis has to be changed here too. Shared by the rows that expect session 0 to
// win.
const char kService[] = "this program runs in session 0, where services run, which has no desktop "
                        "to duplicate";
// Expected both when no device can be made and when only a software one can: the two causes differ
// in text, the way out does not.
const char kDriver[] = "install the graphics driver of the adapter's maker; in a virtual machine, "
                       "turn on its 3D acceleration";
// The same remedy whether the input desktop could be named or could not be opened.
const char kSecureShowing[] = "once the user's own desktop has the input again (a prompt answered, "
                              "the machine unlocked), capture again: the library makes a new "
                              "duplication by itself";

// One failure as the probe would report it, and the verdict expected of it. No platform call is
// made, so a row can state facts that no test machine has.
struct DiagnosisCase {
    // Labels the row in gtest's output, where names within a suite have to be unique and free of
    // spaces and punctuation.
    const char *name;
    Step step;
    long hr;
    // Called after the step, the result and the driver are set, so it can replace these as well as
    // add to them.
    std::function<void(Facts *)> also; // the facts beyond the step and its answer
    const char *id;
    bool canWorkHere;
    const char *cause;  // null: not looked at, as it comes with a cause checked elsewhere
    const char *remedy; // null likewise
};

// Found by gtest through the argument's type, so it has to stay in the namespace of DiagnosisCase;
// without it a failing row would be printed as raw bytes.
void PrintTo(const DiagnosisCase &row, std::ostream *out) { *out << row.name; }

// For rows with no further facts. An empty std::function in its place would throw when diagnosedAs
// calls it.
void nothing(Facts *) {}

// Many rows differ from a neighbour in one fact only, which pins down the order in which the
// diagnosis weighs them. Duplicate with E_NOTIMPL, for example, gives the driver's text with no
// Wine version, Wine's text with one, and "service-session" once the session is 0 as well.
const DiagnosisCase kCases[] = {
    // A remote session is the cause only of what the result itself does not explain, and
    // claims no more of Windows than its reference page on DuplicateOutput does.
    {"RemoteSessionUnexplained", Step::Wait, DXGI_ERROR_DEVICE_REMOVED,
     [](Facts *f) { f->remoteSession = true; }, "remote-session", true,
     "this program runs in a Remote Desktop session (SM_REMOTESESSION), and the platform answered "
     "DXGI_ERROR_DEVICE_REMOVED (0x887A0005): of the results Microsoft's reference page "
     "\"IDXGIOutput1::DuplicateOutput method (dxgi1_2.h)\" lists, only "
     "DXGI_ERROR_SESSION_DISCONNECTED is tied to the session, so whether the remote session is the "
     "cause is not known",
     "run the program in the session at the machine's own console: if it captures there, the "
     "remote session is the cause; if it goes on, attach this diagnosis to a bug report of the "
     "program"},
    {"RemoteSessionBusy", Step::Duplicate, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE,
     [](Facts *f) { f->remoteSession = true; }, "duplication-busy", true, nullptr, nullptr},
    {"OtherAdapterBeforeRemote", Step::Output, DXGI_ERROR_NOT_FOUND,
     [](Facts *f) {
         // Two explanations hold at once. The adapter that drives the monitor accounts for
         // DXGI_ERROR_NOT_FOUND by itself, so it wins over the remote session, and capture is said
         // not to work here.
         f->remoteSession = true;
         f->drivingAdapter = "GPU 1";
     },
     "other-adapter", false, nullptr, nullptr},
    {"ServiceSession", Step::Output, DXGI_ERROR_NOT_FOUND, [](Facts *f) { f->sessionId = 0; },
     "service-session", false, kService,
     "run it in the user's session: started by the logged-on user (for a task, \"Run only when "
     "user is logged on\"), not as a service"},
    // Session 0 explains a failure before Wine does.
    {"ServiceBeforeWine", Step::Duplicate, E_NOTIMPL,
     [](Facts *f) {
         // Without this line the same facts are those of NoDuplicationOnWine, whose id is
         // "no-duplication-here".
         f->sessionId = 0;
         f->wineVersion = "8.0";
     },
     "service-session", false, kService, nullptr},
    {"NoDevice", Step::Device, DXGI_ERROR_UNSUPPORTED, nothing, "no-device", true,
     "no Direct3D 11 device can be made on this machine", kDriver},
    {"SoftwareDeviceWithoutMonitor", Step::Output, DXGI_ERROR_NOT_FOUND,
     [](Facts *f) { f->driver = "WARP"; }, "no-device", false,
     "no hardware Direct3D 11 device could be made, and the WARP device's adapter drives no "
     "monitor",
     kDriver},
    {"NoMonitorAnywhere", Step::Output, DXGI_ERROR_NOT_FOUND, nothing, "no-output", false,
     "no adapter lists a monitor attached to the desktop",
     "connect and turn on a monitor; on a machine without one (a server, a virtual machine), add "
     "a display or a virtual display adapter"},
    {"NoDuplicationOffWine", Step::Duplicate, E_NOTIMPL, nothing, "no-duplication-here", false,
     "the graphics driver does not implement desktop duplication",
     "install the graphics driver of the adapter's maker (not Microsoft's Basic Display driver)"},
    {"NoDuplicationOnWine", Step::Duplicate, E_NOTIMPL, [](Facts *f) { f->wineVersion = "8.0"; },
     "no-duplication-here", false,
     "Wine 8.0's own Direct3D 11 has no desktop duplication: its IDXGIOutput1::DuplicateOutput "
     "answers E_NOTIMPL",
     "capture on Windows: no setting of Wine's gives it desktop duplication"},
    {"SecureDesktopShowing", Step::Duplicate, E_ACCESSDENIED,
     [](Facts *f) { f->inputDesktop = "Winlogon"; }, "secure-desktop", true,
     "the platform answered E_ACCESSDENIED (0x80070005) while the input desktop is \"Winlogon\", "
     "not the user's \"Default\": Microsoft's reference page \"IDXGIOutput1::DuplicateOutput "
     "method (dxgi1_2.h)\" gives E_ACCESSDENIED when the application has no access to the current "
     "desktop image, and only an application running as LOCAL_SYSTEM can access the secure "
     "desktop",
     kSecureShowing},
    {"InputDesktopRefused", Step::Duplicate, DXGI_ERROR_ACCESS_DENIED,
     [](Facts *f) { f->inputDesktop = ""; }, "secure-desktop", true,
     "the platform answered DXGI_ERROR_ACCESS_DENIED (0x887A002B) while the input desktop is not "
     "this program's to open, not the user's \"Default\": Microsoft's reference page "
     "\"IDXGIOutput1::DuplicateOutput method (dxgi1_2.h)\" gives E_ACCESSDENIED when the "
     "application has no access to the current desktop image, and only an application running as "
     "LOCAL_SYSTEM can access the secure desktop",
     kSecureShowing},
    // Refused while the user's own desktop has the input: a step to take, not a contradiction.
    {"AccessDeniedOnTheUsersDesktop", Step::Duplicate, E_ACCESSDENIED, nothing, "access-denied",
     true, nullptr,
     "start the program as the logged-on user, from the user's own desktop (not from a service "
     "or a task set to run whether the user is logged on or not); if it goes on, attach this "
     "diagnosis to a bug report of the program"},
    // The other adapter has the more memory: the program is to run on the dedicated GPU, in the
    // settings of Windows 11.
    {"DrivenByTheDedicatedGpu", Step::Duplicate, DXGI_ERROR_UNSUPPORTED,
     [](Facts *f) {
         // Both adapters are named, as the expected cause sets one against the other; the driving
         // one also appears in brackets in the remedy.
         f->defaultAdapter = "Integrated";
         f->drivingAdapter = "Dedicated";
         // Repeated in the remedy as the program to add, so the user can copy the path from the
         // text.
         f->program = "C:\\host.exe";
         // A Windows 11 build, for which the settings page is called "Graphics".
         f->windowsBuild = 22631;
     },
     "other-adapter", false,
     "the monitor is driven by Dedicated, not by Integrated, the adapter Windows gives this "
     "program's Direct3D device (its graphics preference): a machine with two GPUs",
     "in Settings > System > Display > Graphics, add C:\\host.exe and choose \"High "
     "performance\" (Dedicated), then start it again"},
    // Windows 10 names the page otherwise; before 1803 it has none.
    {"PowerSavingOnWindows10", Step::Output, DXGI_ERROR_NOT_FOUND,
     [](Facts *f) {
         f->defaultAdapter = "Dedicated";
         f->drivingAdapter = "Integrated";
         // Turns the advice round: the remedy names the choice that leads to the driving adapter,
         // "Power saving" when that one has less memory, "High performance" when it does not.
         f->drivingHasLessMemory = true;
         f->program = "C:\\host.exe";
         // A Windows 10 build that has the page, there called "Graphics settings". Apart from the
         // build and the power choice the remedy is worded as in the row above.
         f->windowsBuild = 19045;
     },
     "other-adapter", false, nullptr,
     "in Settings > System > Display > Graphics settings, add C:\\host.exe and choose \"Power "
     "saving\" (Integrated), then start it again"},
    {"OtherAdapterBefore1803", Step::Output, DXGI_ERROR_NOT_FOUND,
     [](Facts *f) {
         // The default adapter is not named here; the cause, which would speak of it, is not
         // looked at in this row.
         f->drivingAdapter = "Integrated";
         f->drivingHasLessMemory = true;
         f->program = "C:\\host.exe";
         // A build before 1803, so the remedy sends the user to the driver's control panel instead
         // of a settings page that is not there.
         f->windowsBuild = 16299;
     },
     "other-adapter", false, nullptr,
     "in the graphics driver's control panel (its per-program GPU choice), add C:\\host.exe and "
     "choose \"Power saving\" (Integrated), then start it again"},
    // With one adapter there is no GPU to choose.
    {"UnsupportedOnTheOnlyAdapter", Step::Duplicate, DXGI_ERROR_UNSUPPORTED,
     [](Facts *f) { f->defaultAdapter = "GPU"; }, "no-duplication-here", false,
     "GPU, the machine's only adapter, cannot duplicate output 0: Microsoft's reference page "
     "\"IDXGIOutput1::DuplicateOutput method (dxgi1_2.h)\" gives DXGI_ERROR_UNSUPPORTED when the "
     "interface does not support the current video mode or output",
     "update the graphics driver, or try another display mode (resolution, colour depth, "
     "refresh rate)"},
    {"UnsupportedWithTwoAdapters", Step::Duplicate, DXGI_ERROR_UNSUPPORTED,
     [](Facts *f) {
         f->defaultAdapter = "GPU";
         // The same step and result as the row above, where one adapter means
         // "no-duplication-here" and no hope of capture. With two, and none found to drive the
         // monitor, the cause only says that another may, and capture is still held possible.
         f->adapterCount = 2;
         f->program = "C:\\host.exe";
         f->windowsBuild = 22631;
     },
     "other-adapter", true,
     "GPU cannot duplicate output 0: the machine has 2 adapters, and the monitor may be driven "
     "by another one",
     "in Settings > System > Display > Graphics, add C:\\host.exe and choose the GPU that drives "
     "the monitor, then start it again; or update the graphics driver"},
    // Not attached explains a refusal before the result does.
    {"DetachedBeforeResult", Step::Duplicate, E_ACCESSDENIED, [](Facts *f) { f->attached = false; },
     "output-detached", true,
     "output 0 is not attached to the desktop: the display is turned off or disconnected in the "
     "display settings",
     nullptr},
    {"BeforeWindows8", Step::Duplicate, E_NOINTERFACE, nothing, "old-windows", false,
     "the output has no IDXGIOutput1: this Windows is older than Windows 8, which brought desktop "
     "duplication",
     "run the program on Windows 8 or later"},
    {"UnknownResult", Step::Wait, DXGI_ERROR_DEVICE_REMOVED, nothing, "unknown", true,
     "the platform refused the step with a result that has no explanation here",
     "update the graphics driver; if it goes on, attach this diagnosis to a bug report of the "
     "program"},
    {"EveryStepWorksNow", Step::None, 0, nothing, "passed", true,
     "the platform duplicates output 0 now: what stopped the capture has passed (the secure "
     "desktop, a mode change)",
     "capture again; if it goes on, attach this diagnosis to a bug report of the program"},
    {"HdrMonitorWorks", Step::None, 0, [](Facts *f) { f->hdr = true; }, "hdr-converted", true,
     "the platform duplicates output 0, an HDR monitor: frames are Windows' conversion of it to "
     "SDR, whose colours may look washed out",
     nullptr},
};

::testing::AssertionResult diagnosedAs(const DiagnosisCase &row)
{
    // New for each row, so a fact that the row does not set keeps its default and nothing carries
    // over from the row before.
    Facts facts;
    facts.failedAt = row.step;
    facts.hr = row.hr;
    // Set before the row's own facts, so that SoftwareDeviceWithoutMonitor can put "WARP" in its
    // place. Set after them, that row would have the facts of NoMonitorAnywhere, and be diagnosed
    // "no-output" instead of "no-device".
    facts.driver = "hardware";
    row.also(&facts);
    const Verdict verdict = diagnose(facts);
    // Looked at before the texts: with a wrong id these would differ too, and the message would
    // hide which cause was chosen.
    if (verdict.id != row.id || verdict.canWorkHere != row.canWorkHere)
        return ::testing::AssertionFailure()
               << "cause " << verdict.id << " (can work here: " << verdict.canWorkHere
               << "), expected " << row.id << " (" << row.canWorkHere << ")";
    // A null in the row skips the check, and has to be tested first, as a null C string cannot be
    // compared with.
    if (row.cause && verdict.cause != row.cause)
        return ::testing::AssertionFailure()
               << "cause \"" << verdict.cause << "\", expected \"" << row.cause << "\"";
    if (row.remedy && verdict.remedy != row.remedy)
        return ::testing::AssertionFailure()
               << "remedy \"" << verdict.remedy << "\", expected \"" << row.remedy << "\"";
    // Reached only when the id, the answer on whether capture can work and each text the row gives
    // all agree.
    return ::testing::AssertionSuccess();
}

// Empty, as the rows carry everything; it gives the parameterised suite a name and its parameter
// type.
class Diagnosis : public ::testing::TestWithParam<DiagnosisCase> {};

// The check returns an AssertionResult, so a failing row prints the verdict and the expectation
// side by side and not just "false".
TEST_P(Diagnosis, NamesTheCauseAndRemedyOfTheRow) { EXPECT_TRUE(diagnosedAs(GetParam())); }

// Makes one test of each row, so a wrong verdict in one does not keep the others from being
// checked.
INSTANTIATE_TEST_SUITE_P(Cases, Diagnosis, ::testing::ValuesIn(kCases),
                         harness::rowName<DiagnosisCase>);

// The finding names the step of each kind and its answer.
TEST(Diagnosis, FindingNamesTheStep)
{
    // The same facts are used throughout, changed a field at a time: whatever is not set again
    // still holds in the next check, as output 2 does to the end.
    Facts facts;
    facts.output = 2;
    facts.hr = DXGI_ERROR_DEVICE_REMOVED;
    // Output 2 is set already, yet the expected text leaves it out: the device is made before any
    // output is asked for.
    facts.failedAt = Step::Device;
    EXPECT_EQ(diagnose(facts).found,
              "D3D11CreateDevice on the default adapter answers DXGI_ERROR_DEVICE_REMOVED "
              "(0x887A0005)");
    facts.failedAt = Step::Duplicate;
    EXPECT_EQ(diagnose(facts).found,
              "DuplicateOutput of output 2 answers DXGI_ERROR_DEVICE_REMOVED (0x887A0005)");
    // The step stays Duplicate, which stands for two calls. E_NOINTERFACE is taken as the answer
    // of the query for IDXGIOutput1, any other result here as that of DuplicateOutput.
    facts.hr = E_NOINTERFACE;
    EXPECT_EQ(diagnose(facts).found,
              "QueryInterface(IDXGIOutput1) of output 2 answers E_NOINTERFACE (0x80004002)");
    // Put back before the step changes, as E_NOINTERFACE would otherwise carry over into the
    // wait's finding.
    facts.hr = DXGI_ERROR_DEVICE_REMOVED;
    facts.failedAt = Step::Wait;
    EXPECT_EQ(diagnose(facts).found,
              "AcquireNextFrame on output 2 answers DXGI_ERROR_DEVICE_REMOVED (0x887A0005)");
    // hr still holds DXGI_ERROR_DEVICE_REMOVED, and the finding must not mention it: with no
    // failed step the result is not read.
    facts.failedAt = Step::None;
    EXPECT_EQ(diagnose(facts).found, "a device of its own, output 2, DuplicateOutput and "
                                     "AcquireNextFrame all succeed now");
}

TEST(PlatformNames, NameResultsAndColourSpaces)
{
    // A known result gives its symbol and the number in brackets, so that the text can be searched
    // for by either.
    EXPECT_EQ(hresultName(DXGI_ERROR_NOT_CURRENTLY_AVAILABLE),
              "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE (0x887A0022)");
    // An unknown result gives the number alone, filled up to eight digits: 0x1234 becomes
    // 0x00001234.
    EXPECT_EQ(hresultName(0x1234), "0x00001234");
    // The symbol alone is empty for an unknown result, which lets a caller tell it from a known
    // one.
    EXPECT_EQ(hresultSymbol(0x1234), "");
    // Starts as the opposite of what the first call should store, so the check after it fails if
    // the call leaves the flag alone. The second call in turn starts from false and must store
    // true.
    bool hdr = true;
    EXPECT_EQ(colourSpaceName(0, &hdr), "DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 (SDR)");
    EXPECT_FALSE(hdr);
    // The studio range variant; the probe's tests use the full range one. Both count as HDR10.
    EXPECT_EQ(colourSpaceName(0xE, &hdr), "DXGI_COLOR_SPACE_RGB_STUDIO_G2084_NONE_P2020 (HDR10)");
    EXPECT_TRUE(hdr);
    // A number without a name is still shown, and is taken for SDR.
    EXPECT_EQ(colourSpaceName(99, &hdr), "colour space 99 (SDR)");
    // The sharp s, U+00DF, becomes the two bytes C3 9F. The literal is split after them because a
    // \x escape takes in every hex digit that follows, and the "e" would be read as one.
    EXPECT_EQ(utf8(L"Stra\u00dfe"), "Stra\xc3\x9f"
                                    "e");
}

} // namespace
