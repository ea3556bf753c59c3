/*
 * Turns what a repeated capture learnt into three texts for the user: what was found, the likely
 * cause and the remedy. diagnose tests the session first, then the step that failed, and leaves
 * the failures of duplicating and waiting to byResult, which goes by the HRESULT. In both, the
 * first test that matches decides, so the order of the tests is part of the logic. The code reads
 * nothing but the Facts it is given and keeps no state between calls.
 */
#include "diagnosis.h"

#include "platform_names.h"

#include <windows.h>

namespace {

// The remedy of two verdicts in diagnose: no device at all, and a device that is not a hardware
// one on an adapter without monitors.
const char kInstallDriver[] = "install the graphics driver of the adapter's maker; in a virtual "
                              "machine, turn on its 3D acceleration";
// Starts in lower case because it is joined on after a first piece of advice and a semicolon.
// Those places wrap that advice in std::string, since two character arrays cannot be added.
const char kReport[] = "if it goes on, attach the report of vitrine-grab --report FILE to a bug "
                       "report";

std::string outputName(const Facts &facts) { return "output " + std::to_string(facts.output); }

// Which call of the repeat failed, with its answer.
std::string found(const Facts &facts)
{
    // Ends the sentence for each failing step: a Wait failure on output 1 reads "AcquireNextFrame
    // on output 1 answers" and the name of the result. Step::None leaves it unused, as nothing
    // failed.
    const std::string answer = " answers " + hresultName(facts.hr);
    switch (facts.failedAt) {
    case Step::Device:
        return "D3D11CreateDevice on the default adapter" + answer;
    case Step::Output:
        return "EnumOutputs(" + std::to_string(facts.output) + ") of the default adapter (" +
               facts.defaultAdapter + ")" + answer;
    case Step::Duplicate: // the output's IDXGIOutput1 first, then its DuplicateOutput
        // One step covers two calls, so the result tells them apart: E_NOINTERFACE is put down to
        // the query for the interface, anything else to DuplicateOutput. byResult reads
        // E_NOINTERFACE the same way, and the two must stay in agreement.
        return (facts.hr == E_NOINTERFACE ? "QueryInterface(IDXGIOutput1) of "
                                          : "DuplicateOutput of ") +
               outputName(facts) + answer;
    case Step::Wait:
        return "AcquireNextFrame on " + outputName(facts) + answer;
    case Step::None:
        break;
    }
    // Reached through Step::None, where there is no failing call to name.
    return "the tool's own device, " + outputName(facts) +
           ", DuplicateOutput and AcquireNextFrame "
           "all succeed now";
}

// A laptop's two GPUs: the monitor is not the default adapter's to duplicate.
Verdict otherAdapter(const Facts &facts)
{
    // Both callers check that drivingAdapter is not empty before they come here, as the texts
    // below name it. The choice follows the memory comparison: a driving adapter with less
    // dedicated memory than the default one gives "Power saving", otherwise "High performance".
    const char *choice = facts.drivingHasLessMemory ? "Power saving" : "High performance";
    return {"",
            "the monitor is driven by " + facts.drivingAdapter + ", not by " +
                facts.defaultAdapter +
                ", the adapter Windows gives this program's Direct3D "
                "device (its graphics preference): a machine with two GPUs",
            "in Settings > System > Display > Graphics, add " + facts.program + " and choose \"" +
                choice + "\" (" + facts.drivingAdapter + "), then start it again"};
}

// The failures of DuplicateOutput and AcquireNextFrame, by their result.
Verdict byResult(const Facts &facts)
{
    const long hr = facts.hr;
    // Must come before the plain E_NOTIMPL test below, which would otherwise blame a graphics
    // driver for what Wine's own Direct3D lacks.
    if (hr == E_NOTIMPL && !facts.wineVersion.empty())
        return {"",
                "Wine " + facts.wineVersion +
                    "'s own Direct3D 11 has no desktop "
                    "duplication: its IDXGIOutput1::DuplicateOutput answers E_NOTIMPL",
                "capture on Windows; on Wine, scripts/grab.sh runs a build of this tool that "
                "supplies the duplication"};
    if (hr == E_NOTIMPL)
        return {"", "the graphics driver does not implement desktop duplication",
                "install the graphics driver of the adapter's maker (not Microsoft's Basic "
                "Display driver)"};
    if (hr == E_NOINTERFACE)
        return {"",
                "the output has no IDXGIOutput1: this Windows is older than Windows 8, which "
                "brought desktop duplication",
                "run the program on Windows 8 or later"};
    // Another adapter is known to list the monitor, so the verdict can name it and the exact
    // setting to choose.
    if (hr == DXGI_ERROR_UNSUPPORTED && !facts.drivingAdapter.empty())
        return otherAdapter(facts);
    // The same result with no other adapter found: the cause stays open between a second GPU and
    // the driver, and the remedy offers a step for each.
    if (hr == DXGI_ERROR_UNSUPPORTED)
        return {"",
                facts.defaultAdapter + " cannot duplicate " + outputName(facts) +
                    ": on a machine with two GPUs the monitor is driven by the other one, or "
                    "the driver does not support duplication in this display mode",
                "in Settings > System > Display > Graphics, set this program's preference to "
                "the GPU that drives the monitor (try \"Power saving\" first), or update the "
                "graphics driver"};
    // Access was denied and the input desktop is still not the user's. An empty name counts too,
    // since it means the desktop could not be opened: the text then says so, while a name such as
    // Winlogon is shown in quotes.
    if ((hr == E_ACCESSDENIED || hr == DXGI_ERROR_ACCESS_DENIED) && facts.inputDesktop != "Default")
        return {"",
                "the secure desktop is showing (the input desktop is " +
                    (facts.inputDesktop.empty() ? std::string("not this program's to open")
                                                : "\"" + facts.inputDesktop + "\"") +
                    "): a UAC prompt, the lock screen or Ctrl+Alt+Del, which no program may "
                    "duplicate",
                "answer the prompt or unlock the machine, then capture again: the library "
                "recovers by itself once it is gone"};
    // Left for an input desktop that is "Default" again: the refusal came earlier than the reading
    // of the name, hence the advice simply to capture again.
    if (hr == E_ACCESSDENIED || hr == DXGI_ERROR_ACCESS_DENIED)
        return {"",
                "the desktop refused duplication (access denied), as it does while the "
                "secure desktop (a UAC prompt, the lock screen) shows; it shows no longer",
                std::string("capture again; ") + kReport};
    if (hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE)
        return {"",
                "another program is duplicating " + outputName(facts) +
                    " already, and Windows allows only a few duplications of one monitor",
                "close the other capture program (a screen recorder, a streaming, remote-support "
                "or screen-sharing tool), then capture again"};
    if (hr == DXGI_ERROR_ACCESS_LOST)
        return {"",
                "the desktop changed while it was duplicated: a display mode or resolution "
                "change, a full-screen program switching, or a switch of desktops",
                "capture again once the display has settled: the library makes a new "
                "duplication by itself"};
    // No result matched. The HRESULT itself is not lost, as diagnose puts it into the found text.
    return {"", "the platform refused the step with a result the tool has no explanation for",
            std::string("update the graphics driver; ") + kReport};
}

} // namespace

// Session facts outrank the failing step: in a remote session, DXGI_ERROR_UNSUPPORTED gives the
// remote session as the cause, not a second GPU. Step::Output has three tests, from the most
// specific to the least: another adapter lists the monitor, the device is not a hardware one
// (driver "WARP", say), no monitor anywhere. Device and Output are settled before attached is
// looked at, and None after it, so byResult gets only Duplicate and Wait failures on an attached
// output.
Verdict diagnose(const Facts &facts)
{
    Verdict verdict;
    if (facts.remoteSession)
        verdict = {"",
                   "this program runs in a remote desktop session, whose desktop Windows "
                   "does not duplicate",
                   "run it in the session at the machine's own console (a remote tool that "
                   "shows the console session, not Remote Desktop)"};
    else if (facts.sessionId == 0)
        verdict = {"",
                   "this program runs in session 0, where services run, which has no "
                   "desktop to duplicate",
                   "run it in the user's session: started by the logged-on user (for a task, "
                   "\"Run only when user is logged on\"), not as a service"};
    else if (facts.hr == DXGI_ERROR_SESSION_DISCONNECTED)
        verdict = {"", "this program's session is disconnected: its desktop is on no screen",
                   "connect to the session again, or run the program in the session at the "
                   "console"};
    else if (facts.failedAt == Step::Device)
        verdict = {"", "no Direct3D 11 device can be made on this machine", kInstallDriver};
    else if (facts.failedAt == Step::Output && !facts.drivingAdapter.empty())
        verdict = otherAdapter(facts);
    else if (facts.failedAt == Step::Output && facts.driver != std::string("hardware"))
        verdict = {"",
                   "no hardware Direct3D 11 device could be made, and the " + facts.driver +
                       " device's adapter drives no monitor",
                   kInstallDriver};
    else if (facts.failedAt == Step::Output)
        verdict = {"", "no adapter lists a monitor attached to the desktop",
                   "connect and turn on a monitor; on a machine without one (a server, a "
                   "virtual machine), add a display or a virtual display adapter"};
    else if (!facts.attached)
        verdict = {"",
                   outputName(facts) + " is not attached to the desktop: the display is "
                                       "turned off or disconnected in the display settings",
                   "extend the desktop to it (Settings > System > Display > Multiple "
                   "displays), or capture another output (vitrine-grab --list)"};
    else if (facts.failedAt == Step::None)
        verdict = {"",
                   "the platform duplicates " + outputName(facts) +
                       " now: what stopped the capture has passed (the secure desktop, a "
                       "mode change)",
                   std::string("capture again; ") + kReport};
    else
        verdict = byResult(facts);
    // Set after the branches because each assigns a whole Verdict with an empty found, which would
    // wipe a text set earlier.
    verdict.found = found(facts);
    return verdict;
}
