// Why a capture keeps failing, and what the user can do: from what the repeat of the failing
// step on a device of our own found (the call that failed there and its HRESULT), the session it
// runs in, the adapters that list the monitor and the Windows version, whose settings the remedy
// names. No Windows call (only windows.h's result codes), so that its unit test runs every case
// in one program.
#pragma once

#include <string>
#include <vector>

// The platform's side of a capture in the library's order, as the diagnosis repeats it.
enum class Step {
    Device,    // D3D11CreateDevice and the device's adapter
    Output,    // EnumOutputs on the default adapter
    Duplicate, // the output's IDXGIOutput1, then its DuplicateOutput
    Wait,      // AcquireNextFrame on a duplication of our own
    None,      // every step worked when repeated
};

// One call of the repeat and its answer: "DuplicateOutput", DXGI_ERROR_UNSUPPORTED.
struct StepResult {
    Step step;
    std::string call;
    long hr;
};

struct Facts {
    int output = 0; // the output the library was asked for
    Step failedAt = Step::None;
    long hr = 0;                   // the failing step's result
    std::vector<StepResult> steps; // every call of the repeat in order, the failing one last
    // What the repeat found of the output and the adapters.
    bool attached = true;              // the output is attached to the desktop
    std::string defaultAdapter;        // the description of the adapter the library's device takes
    std::string drivingAdapter;        // another adapter that lists the output's monitor, or empty
    bool drivingHasLessMemory = false; // it has less dedicated memory: the power-saving GPU
    int adapterCount = 1;              // the adapters of the default adapter's factory
    bool hdr = false;                  // the output's colour space is HDR10's
    std::string driver;                // the own device's driver type ("hardware", "WARP", ...)
    // The session, from GetSystemMetrics(SM_REMOTESESSION), ProcessIdToSessionId and the input
    // desktop's name (empty when it cannot be opened, as while the secure desktop shows).
    bool remoteSession = false;
    unsigned long sessionId = 1;
    std::string inputDesktop = "Default";
    std::string wineVersion;   // wine_get_version's answer; empty on Windows
    std::string program;       // this program's full path, for the graphics preference
    unsigned windowsBuild = 0; // RtlGetVersion's build number, 0 when not told
};

struct Verdict {
    std::string found;  // the step and the HRESULT: "DuplicateOutput on output 0 answers ..."
    std::string id;     // the cause's stable name, as hosts match it: "other-adapter", ...
    std::string cause;  // the likely cause
    std::string remedy; // what the user can do
    // False where the platform answered that this machine cannot capture the output however
    // long a host retries: no duplication in the driver, no output on the device's adapter.
    bool canWorkHere = true;
};

// The likeliest cause of the facts and its remedy.
Verdict diagnose(const Facts &facts);
