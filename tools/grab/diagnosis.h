// Why a capture keeps failing, and what the user can do: from what the tool learnt by repeating
// the failing step on its own device (the call that failed there and its HRESULT), the session
// it runs in and the adapters that list the monitor. No Windows call (only windows.h's result
// codes), so that its unit test runs every case in one program.
#pragma once

#include <string>

// The platform's side of a capture in the library's order, as the tool repeats it.
enum class Step {
    Device,    // D3D11CreateDevice and the device's adapter
    Output,    // EnumOutputs on the default adapter
    Duplicate, // the output's IDXGIOutput1, then its DuplicateOutput
    Wait,      // AcquireNextFrame on the tool's own duplication
    None,      // every step worked when the tool repeated it
};

struct Facts {
    int output = 0; // the output the library was asked for
    Step failedAt = Step::None;
    long hr = 0; // the failing step's result
    // What the repeat found of the output and the adapters.
    bool attached = true;              // the output is attached to the desktop
    std::string defaultAdapter;        // the description of the adapter the library's device takes
    std::string drivingAdapter;        // another adapter that lists the output's monitor, or empty
    bool drivingHasLessMemory = false; // it has less dedicated memory: the power-saving GPU
    std::string driver;                // the own device's driver type ("hardware", "WARP", ...)
    // The session, from GetSystemMetrics(SM_REMOTESESSION), ProcessIdToSessionId and the input
    // desktop's name (empty when it cannot be opened, as while the secure desktop shows).
    bool remoteSession = false;
    unsigned long sessionId = 1;
    std::string inputDesktop = "Default";
    std::string wineVersion; // wine_get_version's answer; empty on Windows
    std::string program;     // this program's full path, for the graphics preference
};

struct Verdict {
    std::string found;  // the step and the HRESULT: "DuplicateOutput on output 0 answers ..."
    std::string cause;  // the likely cause
    std::string remedy; // what the user can do
};

// The likeliest cause of the facts and its remedy.
Verdict diagnose(const Facts &facts);
