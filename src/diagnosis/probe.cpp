/*
 * Repeats a capture's start on a separate device and records how each platform call answered. The
 * session's facts are gathered first, so a result that stops early still carries them. Each call
 * goes through called() into the ordered list of steps, and the first step that cannot go on is
 * marked by failed(), which ends the probe. The adapter list read beforehand only explains the
 * result; the calls themselves run on the device made here.
 */
#include "probe.h"

#include "platform.h"
#include "platform_names.h"
#include "windows_facts.h"

#include <system_function.h>

using Microsoft::WRL::ComPtr;

namespace {

// The name of the desktop that receives the user's input: "Default", "Winlogon" while the secure
// desktop shows, empty when it cannot be opened (which a secure desktop refuses too).
std::string inputDesktop()
{
    HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!desktop)
        return "";
    wchar_t name[256] = {};
    DWORD size = 0;
    // The size is passed in bytes, as this call expects, not in characters.
    const bool named = GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name, &size);
    CloseDesktop(desktop);
    return named ? utf8(name) : "";
}

// Only Wine's ntdll exports this function, so a failed lookup means real Windows and gives an
// empty version.
std::string wineVersion()
{
    typedef const char *(__cdecl * WineGetVersion)();
    const WineGetVersion version =
        host::systemFunction<WineGetVersion>(L"ntdll.dll", "wine_get_version");
    return version ? version() : "";
}

bool sameMonitor(const OutputFacts &a, const OutputFacts &b)
{
    // Either match is enough, so an output listed under two adapters is recognised by its handle
    // or by its device name.
    return a.monitor == b.monitor || a.deviceName == b.deviceName;
}

// The adapters' part of the facts: the default adapter's name and another adapter that lists
// the output (or, when the default adapter has none, any output).
void findAdapters(const Platform &platform, const OutputFacts *output, Facts *facts)
{
    const AdapterFacts *fallback = platform.defaultAdapter();
    facts->defaultAdapter = fallback ? fallback->description : "the default adapter";
    for (const AdapterFacts &adapter : platform.adapters) {
        // The default adapter is the one being probed; only a different one can explain a missing
        // or foreign output.
        if (adapter.isDefault)
            continue;
        for (const OutputFacts &other : adapter.outputs)
            if (!output || sameMonitor(other, *output)) {
                facts->drivingAdapter = adapter.description;
                // Stays false when no default adapter is known, as there is nothing to compare
                // with.
                facts->drivingHasLessMemory =
                    fallback && adapter.dedicatedMemory < fallback->dedicatedMemory;
                // The first matching adapter in list order wins. When none matches, the driving
                // fields keep their initial values.
                return;
            }
    }
}

// A call of the repeat and its answer, in the order made.
void called(Facts *facts, Step step, const std::string &call, HRESULT hr)
{
    facts->steps.push_back({step, call, hr});
}

// The failing step's facts.
Facts &failed(Facts *facts, Step step, HRESULT hr)
{
    // Records the failure only; the call itself must already have been logged with called().
    facts->failedAt = step;
    facts->hr = hr;
    return *facts;
}

} // namespace

Facts sessionFacts()
{
    Facts facts;
    facts.remoteSession = GetSystemMetrics(SM_REMOTESESSION) != 0;
    // The session id is copied to the facts only when the lookup succeeds; otherwise their own
    // default stands.
    DWORD session = 1;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session))
        facts.sessionId = session;
    facts.inputDesktop = inputDesktop();
    facts.wineVersion = wineVersion();
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    facts.program = utf8(path);
    facts.windowsBuild = windowsVersion().build;
    return facts;
}

Facts probe(int output) { return probe(output, readPlatform()); }

Facts probe(int output, const Platform &platform)
{
    Facts facts = sessionFacts();
    facts.output = output;
    facts.adapterCount = static_cast<int>(platform.adapters.size());
    OwnDevice own;
    const bool made = makeOwnDevice(&own);
    // Finding the adapter can fail after the device was made, so the failing call's name comes
    // from makeOwnDevice.
    called(&facts, Step::Device, made ? "D3D11CreateDevice" : own.failedCall, own.hr);
    if (!made)
        return failed(&facts, Step::Device, own.hr);
    facts.driver = own.driver;
    ComPtr<IDXGIOutput> dxgiOutput;
    HRESULT hr = own.adapter->EnumOutputs(output, dxgiOutput.ReleaseAndGetAddressOf());
    called(&facts, Step::Output, "EnumOutputs(" + std::to_string(output) + ")", hr);
    // Asked for output 3 on an adapter with one monitor, the steps show EnumOutputs(3) failing,
    // then EnumOutputs(0), and facts.output becomes 0. A request for output 0 is not repeated.
    if (FAILED(hr) && output != 0) {
        facts.output = 0;
        hr = own.adapter->EnumOutputs(0, dxgiOutput.ReleaseAndGetAddressOf());
        called(&facts, Step::Output, "EnumOutputs(0)", hr);
    }
    if (FAILED(hr)) {
        // With no output to compare, any other adapter that lists one is named.
        findAdapters(platform, nullptr, &facts);
        return failed(&facts, Step::Output, hr);
    }
    const AdapterFacts *fallback = platform.defaultAdapter();
    // The list was read separately from this enumeration, so the index is checked against its
    // size. A negative index cannot get here: EnumOutputs takes it as a huge one and fails, which
    // resets it to 0.
    const OutputFacts *listed =
        fallback && facts.output < static_cast<int>(fallback->outputs.size())
            ? &fallback->outputs[facts.output]
            : nullptr;
    findAdapters(platform, listed, &facts);
    // An output absent from the list is taken as attached, since EnumOutputs has just returned it,
    // and as not HDR.
    facts.attached = !listed || listed->attached;
    facts.hdr = listed && listed->hdr;
    ComPtr<IDXGIOutput1> output1;
    ComPtr<IDXGIOutputDuplication> duplication;
    hr = dxgiOutput->QueryInterface(IID_IDXGIOutput1,
                                    reinterpret_cast<void **>(output1.ReleaseAndGetAddressOf()));
    called(&facts, Step::Duplicate, "QueryInterface(IDXGIOutput1)", hr);
    if (SUCCEEDED(hr)) {
        // Duplication needs a device on the output's own adapter, which holds here because the
        // output was enumerated from this device's adapter.
        hr = output1->DuplicateOutput(own.device.Get(), duplication.ReleaseAndGetAddressOf());
        called(&facts, Step::Duplicate, "DuplicateOutput", hr);
    }
    if (FAILED(hr))
        return failed(&facts, Step::Duplicate, hr);
    DXGI_OUTDUPL_FRAME_INFO info;
    ComPtr<IDXGIResource> frame;
    // Waits at most 500 ms, so the probe cannot hang on a desktop that does not change.
    hr = duplication->AcquireNextFrame(500, &info, frame.ReleaseAndGetAddressOf());
    called(&facts, Step::Wait, "AcquireNextFrame", hr);
    if (SUCCEEDED(hr))
        duplication->ReleaseFrame();
    // A still desktop brings nothing new within the wait: no failure.
    if (FAILED(hr) && hr != DXGI_ERROR_WAIT_TIMEOUT)
        return failed(&facts, Step::Wait, hr);
    return facts;
}
