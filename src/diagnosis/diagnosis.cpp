/*
 * Turns the facts about a stopped capture into one verdict: a cause with a stable id, an
 * explanation, a remedy and whether a retry can ever help. diagnose tests the session and the
 * failing step first, then leaves failures of Duplicate and Wait to byResult, which chooses by
 * HRESULT and sometimes hands on to otherAdapter. In both chains the first match wins, so the
 * order of the tests decides between causes that hold at once. The functions read only the Facts
 * they are given and share no state but constant texts.
 */
#include "diagnosis.h"

#include "platform_names.h"

#include <windows.h>

namespace {

const char kInstallDriver[] = "install the graphics driver of the adapter's maker; in a virtual "
                              "machine, turn on its 3D acceleration";
// Closes the remedies whose cause is not certain. It is a plain array, so joining it to a string
// literal needs one side made a std::string first, as the callers below do.
const char kReport[] = "if it goes on, attach this diagnosis to a bug report of the program";
// The page of Microsoft's reference that lists DuplicateOutput's results and what each means,
// which the verdicts cite rather than say more of Windows than it does.
const char kDuplicateOutputPage[] =
    "Microsoft's reference page \"IDXGIOutput1::DuplicateOutput method (dxgi1_2.h)\"";

// The number is the index EnumOutputs takes, so the first output reads "output 0".
std::string outputName(const Facts &facts) { return "output " + std::to_string(facts.output); }

// Where this Windows keeps a program's GPU preference: Settings' page from Windows 10 1803
// (build 17134) on, named anew by Windows 11 (build 22000); before, the driver's own panel.
std::string graphicsSettings(const Facts &facts)
{
    // The newest build is tested first, since 22631 would pass the 17134 test as well. Build 19045
    // gets "Graphics settings", and 0, a build that was not told, falls through to the driver's
    // panel.
    if (facts.windowsBuild >= 22000)
        return "in Settings > System > Display > Graphics";
    if (facts.windowsBuild >= 17134)
        return "in Settings > System > Display > Graphics settings";
    return "in the graphics driver's control panel (its per-program GPU choice)";
}

// Which call of the repeat failed, with its answer.
std::string found(const Facts &facts)
{
    // Shared by the cases of a failed step; the sentence for Step::None does not use it, because
    // hr tells nothing there.
    const std::string answer = " answers " + hresultName(facts.hr);
    switch (facts.failedAt) {
    case Step::Device:
        return "D3D11CreateDevice on the default adapter" + answer;
    case Step::Output:
        return "EnumOutputs(" + std::to_string(facts.output) + ") of the default adapter (" +
               facts.defaultAdapter + ")" + answer;
    case Step::Duplicate: // the output's IDXGIOutput1 first, then its DuplicateOutput
        // Step::Duplicate covers two calls, and E_NOINTERFACE is what tells them apart: with it
        // the text blames the QueryInterface, with another result DuplicateOutput. byResult reads
        // the code the same way for "old-windows".
        return (facts.hr == E_NOINTERFACE ? "QueryInterface(IDXGIOutput1) of "
                                          : "DuplicateOutput of ") +
               outputName(facts) + answer;
    case Step::Wait:
        return "AcquireNextFrame on " + outputName(facts) + answer;
    case Step::None:
        break;
    }
    return "a device of its own, " + outputName(facts) +
           ", DuplicateOutput and AcquireNextFrame all succeed now";
}

// A laptop's two GPUs: the monitor is not the default adapter's to duplicate.
Verdict otherAdapter(const Facts &facts)
{
    // The choice must move the program onto the GPU that drives the monitor. If that one has less
    // dedicated memory than the default adapter, it is the one Windows offers as "Power saving";
    // otherwise it is "High performance".
    const char *choice = facts.drivingHasLessMemory ? "Power saving" : "High performance";
    // Callers must have checked that drivingAdapter is not empty, as it is named in both the cause
    // and the remedy. The last member is false because retrying in the same process keeps the same
    // adapter: the preference takes a new start of the program.
    return {"", "other-adapter",
            "the monitor is driven by " + facts.drivingAdapter + ", not by " +
                facts.defaultAdapter +
                ", the adapter Windows gives this program's Direct3D device (its graphics "
                "preference): a machine with two GPUs",
            graphicsSettings(facts) + ", add " + facts.program + " and choose \"" + choice +
                "\" (" + facts.drivingAdapter + "), then start it again",
            false};
}

// The failures of DuplicateOutput and AcquireNextFrame, by their result.
Verdict byResult(const Facts &facts)
{
    // Several results are tested more than once, the narrower condition first; a general test
    // moved up would hide the ones after it. Verdicts that leave out the last member keep
    // canWorkHere's default, true.
    const long hr = facts.hr;
    // Has to come before the plain E_NOTIMPL test, which would otherwise send a Wine user looking
    // for a graphics driver.
    if (hr == E_NOTIMPL && !facts.wineVersion.empty())
        return {"", "no-duplication-here",
                "Wine " + facts.wineVersion +
                    "'s own Direct3D 11 has no desktop duplication: its "
                    "IDXGIOutput1::DuplicateOutput answers E_NOTIMPL",
                "capture on Windows: no setting of Wine's gives it desktop duplication", false};
    if (hr == E_NOTIMPL)
        return {"", "no-duplication-here",
                "the graphics driver does not implement desktop duplication",
                "install the graphics driver of the adapter's maker (not Microsoft's Basic "
                "Display driver)",
                false};
    if (hr == E_NOINTERFACE)
        return {"", "old-windows",
                "the output has no IDXGIOutput1: this Windows is older than Windows 8, which "
                "brought desktop duplication",
                "run the program on Windows 8 or later", false};
    // The first of three readings of DXGI_ERROR_UNSUPPORTED, from the surest to the vaguest: here
    // another adapter is known to list the monitor, so it can be named.
    if (hr == DXGI_ERROR_UNSUPPORTED && !facts.drivingAdapter.empty())
        return otherAdapter(facts);
    // With two adapters and an empty drivingAdapter, the other GPU is only a guess. The wording
    // therefore says "may", and canWorkHere is true so that a host does not give up on a guess.
    if (hr == DXGI_ERROR_UNSUPPORTED && facts.adapterCount > 1)
        return {"", "other-adapter",
                facts.defaultAdapter + " cannot duplicate " + outputName(facts) +
                    ": the machine has " + std::to_string(facts.adapterCount) +
                    " adapters, and the monitor may be driven by another one",
                graphicsSettings(facts) + ", add " + facts.program +
                    " and choose the GPU that drives the monitor, then start it again; or "
                    "update the graphics driver",
                true};
    // Reached with one adapter, so the wrong GPU is ruled out and only the mode, the output or the
    // driver is left.
    if (hr == DXGI_ERROR_UNSUPPORTED)
        return {"", "no-duplication-here",
                facts.defaultAdapter + ", the machine's only adapter, cannot duplicate " +
                    outputName(facts) + ": " + kDuplicateOutputPage +
                    " gives DXGI_ERROR_UNSUPPORTED when the interface does not support the "
                    "current video mode or output",
                "update the graphics driver, or try another display mode (resolution, colour "
                "depth, refresh rate)",
                false};
    // Both denial codes are handled alike. An empty inputDesktop also differs from "Default", so a
    // desktop that could not be opened lands here too and is worded as such, while a name like
    // "Winlogon" is quoted. The state passes by itself, hence canWorkHere stays true.
    if ((hr == E_ACCESSDENIED || hr == DXGI_ERROR_ACCESS_DENIED) && facts.inputDesktop != "Default")
        return {"", "secure-desktop",
                "the platform answered " + hresultName(hr) + " while the input desktop is " +
                    (facts.inputDesktop.empty() ? std::string("not this program's to open")
                                                : "\"" + facts.inputDesktop + "\"") +
                    ", not the user's \"Default\": " + kDuplicateOutputPage +
                    " gives E_ACCESSDENIED when the application has no access to the current "
                    "desktop image, and only an application running as LOCAL_SYSTEM can access "
                    "the secure desktop",
                "once the user's own desktop has the input again (a prompt answered, the machine "
                "unlocked), capture again: the library makes a new duplication by itself"};
    // What remains of the denials has inputDesktop equal to "Default": the secure desktop is not
    // the reason, so the remedy turns to the account and session the program was started from.
    if (hr == E_ACCESSDENIED || hr == DXGI_ERROR_ACCESS_DENIED)
        return {"", "access-denied",
                "the platform answered " + hresultName(hr) +
                    " while the user's own desktop has "
                    "the input: " +
                    kDuplicateOutputPage +
                    " gives E_ACCESSDENIED when the application has no access to the current "
                    "desktop image",
                "start the program as the logged-on user, from the user's own desktop (not from "
                "a service or a task set to run whether the user is logged on or not); " +
                    std::string(kReport)};
    // Not a property of the machine: a place comes free when another program ends its duplication,
    // so a retry can succeed.
    if (hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE)
        return {"", "duplication-busy",
                outputName(facts) + " cannot be duplicated now: " + kDuplicateOutputPage +
                    " gives DXGI_ERROR_NOT_CURRENTLY_AVAILABLE when the most applications that "
                    "may duplicate at once (four by default) already do",
                "close the other capture program (a screen recorder, a streaming, remote-support "
                "or screen-sharing tool), then capture again"};
    if (hr == DXGI_ERROR_ACCESS_LOST)
        return {"", "mode-change",
                "the platform ended the duplication (DXGI_ERROR_ACCESS_LOST): the desktop "
                "changed while it was duplicated",
                "capture again once the display has settled: the library makes a new "
                "duplication by itself"};
    // Comes after the results that have an explanation of their own, so a lost duplication in a
    // remote session is still "mode-change". Testing the session earlier would blame it for
    // failures it may have no part in.
    if (facts.remoteSession)
        return {"", "remote-session",
                "this program runs in a Remote Desktop session (SM_REMOTESESSION), and the "
                "platform answered " +
                    hresultName(hr) + ": of the results " + kDuplicateOutputPage +
                    " lists, only DXGI_ERROR_SESSION_DISCONNECTED is tied to the session, so "
                    "whether the remote session is the cause is not known",
                "run the program in the session at the machine's own console: if it captures "
                "there, the remote session is the cause; " +
                    std::string(kReport)};
    // The cause names no result here, but diagnose still adds found, which holds the call and its
    // HRESULT for the report.
    return {"", "unknown",
            "the platform refused the step with a result that has no explanation here",
            std::string("update the graphics driver; ") + kReport};
}

} // namespace

// A cause that overrides the rest is tested before the HRESULT's own meaning: in session 0,
// DXGI_ERROR_UNSUPPORTED gives "service-session", not "other-adapter". A failed Output step has
// three readings in turn: another adapter lists the monitor, the device is not a hardware one, or
// no monitor is listed at all.
Verdict diagnose(const Facts &facts)
{
    // A detached output is tested before Step::None, so it is reported even if every step worked
    // when repeated. The HDR test likewise precedes the plain "passed", which would swallow it.
    // Only Duplicate and Wait on an attached output reach byResult.
    Verdict verdict;
    if (facts.sessionId == 0)
        verdict = {"", "service-session",
                   "this program runs in session 0, where services run, which has no desktop "
                   "to duplicate",
                   "run it in the user's session: started by the logged-on user (for a task, "
                   "\"Run only when user is logged on\"), not as a service",
                   false};
    else if (facts.hr == DXGI_ERROR_SESSION_DISCONNECTED)
        verdict = {"", "session-disconnected",
                   std::string("this program's session is disconnected: ") + kDuplicateOutputPage +
                       " gives DXGI_ERROR_SESSION_DISCONNECTED when the session is currently "
                       "disconnected",
                   "connect to the session again, or run the program in the session at the "
                   "console"};
    else if (facts.failedAt == Step::Device) // a driver restarting, too
        verdict = {"", "no-device", "no Direct3D 11 device can be made on this machine",
                   kInstallDriver};
    else if (facts.failedAt == Step::Output && !facts.drivingAdapter.empty())
        verdict = otherAdapter(facts);
    else if (facts.failedAt == Step::Output && facts.driver != std::string("hardware"))
        verdict = {"", "no-device",
                   "no hardware Direct3D 11 device could be made, and the " + facts.driver +
                       " device's adapter drives no monitor",
                   kInstallDriver, false};
    else if (facts.failedAt == Step::Output)
        verdict = {"", "no-output", "no adapter lists a monitor attached to the desktop",
                   "connect and turn on a monitor; on a machine without one (a server, a "
                   "virtual machine), add a display or a virtual display adapter",
                   false};
    else if (!facts.attached)
        verdict = {"", "output-detached",
                   outputName(facts) + " is not attached to the desktop: the display is "
                                       "turned off or disconnected in the display settings",
                   "extend the desktop to it (Settings > System > Display > Multiple "
                   "displays), or capture another output"};
    else if (facts.failedAt == Step::None && facts.hdr)
        verdict = {"", "hdr-converted",
                   "the platform duplicates " + outputName(facts) +
                       ", an HDR monitor: frames are Windows' conversion of it to SDR, whose "
                       "colours may look washed out",
                   "turn HDR off for the monitor (Settings > System > Display > HDR) for "
                   "true colours"};
    else if (facts.failedAt == Step::None)
        verdict = {"", "passed",
                   "the platform duplicates " + outputName(facts) +
                       " now: what stopped the capture has passed (the secure desktop, a "
                       "mode change)",
                   std::string("capture again; ") + kReport};
    else
        verdict = byResult(facts);
    // Filled in once for whichever branch was taken, which is why each initializer starts with an
    // empty string; text put there by a new branch would be overwritten.
    verdict.found = found(facts);
    return verdict;
}
