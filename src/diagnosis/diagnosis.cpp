#include "diagnosis.h"

#include "platform_names.h"

#include <windows.h>

namespace {

const char kInstallDriver[] = "install the graphics driver of the adapter's maker; in a virtual "
                              "machine, turn on its 3D acceleration";
const char kReport[] = "if it goes on, attach this diagnosis to a bug report of the program";

std::string outputName(const Facts &facts) { return "output " + std::to_string(facts.output); }

// Where this Windows keeps a program's GPU preference: Settings' page from Windows 10 1803
// (build 17134) on, named anew by Windows 11 (build 22000); before, the driver's own panel.
std::string graphicsSettings(const Facts &facts)
{
    if (facts.windowsBuild >= 22000)
        return "in Settings > System > Display > Graphics";
    if (facts.windowsBuild >= 17134)
        return "in Settings > System > Display > Graphics settings";
    return "in the graphics driver's control panel (its per-program GPU choice)";
}

// Which call of the repeat failed, with its answer.
std::string found(const Facts &facts)
{
    const std::string answer = " answers " + hresultName(facts.hr);
    switch (facts.failedAt) {
    case Step::Device:
        return "D3D11CreateDevice on the default adapter" + answer;
    case Step::Output:
        return "EnumOutputs(" + std::to_string(facts.output) + ") of the default adapter (" +
               facts.defaultAdapter + ")" + answer;
    case Step::Duplicate: // the output's IDXGIOutput1 first, then its DuplicateOutput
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
    const char *choice = facts.drivingHasLessMemory ? "Power saving" : "High performance";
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
    const long hr = facts.hr;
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
    if (hr == DXGI_ERROR_UNSUPPORTED && !facts.drivingAdapter.empty())
        return otherAdapter(facts);
    if (hr == DXGI_ERROR_UNSUPPORTED && facts.adapterCount > 1)
        return {"", "other-adapter",
                facts.defaultAdapter + " cannot duplicate " + outputName(facts) +
                    ": the machine has " + std::to_string(facts.adapterCount) +
                    " adapters, and the monitor may be driven by another one",
                graphicsSettings(facts) + ", add " + facts.program +
                    " and choose the GPU that drives the monitor, then start it again; or "
                    "update the graphics driver",
                true};
    if (hr == DXGI_ERROR_UNSUPPORTED)
        return {"", "no-duplication-here",
                facts.defaultAdapter + ", the machine's only adapter, cannot duplicate " +
                    outputName(facts) + " in this display mode",
                "update the graphics driver, or try another display mode (resolution, colour "
                "depth, refresh rate)",
                false};
    if ((hr == E_ACCESSDENIED || hr == DXGI_ERROR_ACCESS_DENIED) && facts.inputDesktop != "Default")
        return {"", "secure-desktop",
                "the secure desktop is showing (the input desktop is " +
                    (facts.inputDesktop.empty() ? std::string("not this program's to open")
                                                : "\"" + facts.inputDesktop + "\"") +
                    "): a UAC prompt, the lock screen or Ctrl+Alt+Del, which no program may "
                    "duplicate",
                "answer the prompt or unlock the machine, then capture again: the library "
                "recovers by itself once it is gone"};
    if (hr == E_ACCESSDENIED || hr == DXGI_ERROR_ACCESS_DENIED)
        return {"", "access-denied",
                "the desktop refuses duplication (access denied) while this program's input "
                "desktop is the user's own: the program runs on a desktop, or with rights, "
                "that may not read the user's screen",
                "start the program as the logged-on user, from the user's own desktop (not from "
                "a service or a task set to run whether the user is logged on or not); " +
                    std::string(kReport)};
    if (hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE)
        return {"", "duplication-busy",
                "another program is duplicating " + outputName(facts) +
                    " already, and Windows allows only a few duplications of one monitor",
                "close the other capture program (a screen recorder, a streaming, remote-support "
                "or screen-sharing tool), then capture again"};
    if (hr == DXGI_ERROR_ACCESS_LOST)
        return {"", "mode-change",
                "the desktop changed while it was duplicated: a display mode or resolution "
                "change, a full-screen program switching, or a switch of desktops",
                "capture again once the display has settled: the library makes a new "
                "duplication by itself"};
    if (facts.remoteSession)
        return {"", "remote-session",
                "this program runs in a Remote Desktop session (SM_REMOTESESSION), and the "
                "platform refused the step with a result that says no more",
                "run the program in the session at the machine's own console to tell whether "
                "the remote session is the cause: whether its desktop can be duplicated "
                "depends on the Windows version and the remote display driver; " +
                    std::string(kReport)};
    return {"", "unknown",
            "the platform refused the step with a result that has no explanation here",
            std::string("update the graphics driver; ") + kReport};
}

} // namespace

Verdict diagnose(const Facts &facts)
{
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
                   "this program's session is disconnected: its desktop is on no screen",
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
    verdict.found = found(facts);
    return verdict;
}
