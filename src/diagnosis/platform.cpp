/*
 * Lists the machine's adapters and their outputs, joining what DXGI, GDI and the display settings
 * tell of each. readPlatform makes a Direct3D device, follows it to its adapter and that adapter's
 * factory, and enumerates from there, marking the device's own adapter as the default. Failures do
 * not throw: they end up as text in problem or leave fields at their defaults. outputColourSpace
 * takes a shorter way through DXGI alone, without a device.
 */
#include "platform.h"

#include "orientation.h"
#include "platform_names.h"

#include <system_function.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace {

// The GDI monitor behind the output's handle, and its effective DPI (Windows 8.1's shcore).
void readMonitor(OutputFacts *output)
{
    // cbSize tells GetMonitorInfoW that this is the larger structure with szDevice; it must be set
    // before the call.
    MONITORINFOEXW info = {};
    info.cbSize = sizeof info;
    if (!output->monitor || !GetMonitorInfoW(output->monitor, &info)) {
        output->gdiMonitor =
            "none answers to the output's handle (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    const RECT &r = info.rcMonitor;
    char rect[96];
    std::snprintf(rect, sizeof rect, " (%ld, %ld)-(%ld, %ld)", r.left, r.top, r.right, r.bottom);
    output->gdiMonitor =
        utf8(info.szDevice) + rect + (info.dwFlags & MONITORINFOF_PRIMARY ? ", primary" : "");
    // 96 DPI is 100 percent, so 144 gives 150. Multiplying first keeps the integer division from
    // dropping the fraction: 144 / 96 alone would be 1.
    output->scalePercent = static_cast<int>(host::monitorDpi(output->monitor) * 100 / 96);
}

// The output's colour space by IDXGIOutput6 (Windows 10 1703), empty without it.
std::string colourSpaceOf(IDXGIOutput *output, bool *hdr)
{
    // *hdr is not written when the interface or its description is missing, so the caller must
    // have set it beforehand.
    ComPtr<IDXGIOutput6> output6;
    DXGI_OUTPUT_DESC1 desc1 = {};
    if (FAILED(output->QueryInterface(
            IID_IDXGIOutput6, reinterpret_cast<void **>(output6.ReleaseAndGetAddressOf()))) ||
        FAILED(output6->GetDesc1(&desc1)))
        return "";
    return colourSpaceName(desc1.ColorSpace, hdr);
}

// What the output's descriptions, its display settings and GDI tell of it.
OutputFacts readOutput(IDXGIOutput *output)
{
    // Returned with its defaults if GetDesc fails. The caller stores it all the same, which keeps
    // positions in the list equal to EnumOutputs' indices.
    OutputFacts facts;
    DXGI_OUTPUT_DESC desc = {};
    if (FAILED(output->GetDesc(&desc)))
        return facts;
    facts.deviceName = utf8(desc.DeviceName);
    facts.desktop = desc.DesktopCoordinates;
    facts.attached = desc.AttachedToDesktop != FALSE;
    static const int kDegrees[] = {0, 0, 90, 180, 270}; // DXGI_MODE_ROTATION_UNSPECIFIED first
    // The table is indexed by DXGI's rotation value: 2 gives 90 and 4 gives 270, while 0
    // (unspecified) and 1 (identity) both give 0. The range test keeps an unexpected value from
    // reading past the table.
    facts.dxgiDegrees = desc.Rotation >= 0 && desc.Rotation <= 4 ? kDegrees[desc.Rotation] : 0;
    facts.monitor = desc.Monitor;
    std::string device;
    // Only the degrees are kept; the text in device, a name or a reason, is dropped.
    facts.settingsDegrees = monitorOrientation(desc.DesktopCoordinates, &device);
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsExW(desc.DeviceName, ENUM_CURRENT_SETTINGS, &mode, 0))
        facts.refreshHz = static_cast<int>(mode.dmDisplayFrequency);
    facts.colourSpace = colourSpaceOf(output, &facts.hdr);
    readMonitor(&facts);
    return facts;
}

// The user-mode driver's version, "31.0.15.3623", which CheckInterfaceSupport tells for
// IDXGIDevice; empty when it tells none.
std::string driverVersion(IDXGIAdapter1 *adapter)
{
    LARGE_INTEGER version = {};
    if (FAILED(adapter->CheckInterfaceSupport(IID_IDXGIDevice, &version)))
        return "";
    // Four 16-bit parts are packed from the top down: 0x001F0000000F0E27 reads as 31.0.15.3623.
    const unsigned long long v = static_cast<unsigned long long>(version.QuadPart);
    return std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) + "." +
           std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string(v & 0xFFFF);
}

// Compares the adapter's identity instead of its description, which two equal cards would share,
// or its pointer, which may differ between two objects for one adapter.
bool sameLuid(const LUID &a, const LUID &b)
{
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

} // namespace

// On false, failedCall and hr tell what failed; on true, device, adapter and driver are set.
bool makeOwnDevice(OwnDevice *own)
{
    const PFN_D3D11_CREATE_DEVICE create =
        host::systemFunction<PFN_D3D11_CREATE_DEVICE>(L"d3d11.dll", "D3D11CreateDevice");
    if (!create) {
        own->failedCall = "loading d3d11.dll's D3D11CreateDevice";
        own->hr = HRESULT_FROM_WIN32(GetLastError());
        return false;
    }
    static const D3D_DRIVER_TYPE kDrivers[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                                               D3D_DRIVER_TYPE_REFERENCE};
    static const char *const kDriverNames[] = {"hardware", "WARP", "reference"};
    // Tries the driver types in order and stops at the first device made, so driver names the type
    // that worked, or the last one tried.
    for (int i = 0; i < 3 && !own->device; ++i) {
        HRESULT hr = create(nullptr, kDrivers[i], nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                            own->device.ReleaseAndGetAddressOf(), nullptr, nullptr);
        own->driver = kDriverNames[i];
        if (FAILED(hr) && i == 0)
            own->hr = hr; // the hardware device's failure is the one that matters
    }
    // No device means the hardware attempt failed too, so hr holds that failure and not the
    // reference driver's.
    if (!own->device) {
        own->failedCall = "D3D11CreateDevice";
        return false;
    }
    ComPtr<IDXGIDevice> dxgi;
    HRESULT hr = own->device->QueryInterface(
        IID_IDXGIDevice, reinterpret_cast<void **>(dxgi.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr))
        hr = dxgi->GetParent(IID_IDXGIAdapter,
                             reinterpret_cast<void **>(own->adapter.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        own->failedCall = "IDXGIDevice::GetParent (the device's adapter)";
        own->hr = hr;
        return false;
    }
    // Clears the hardware failure that is still stored when WARP or the reference driver stepped
    // in.
    own->hr = S_OK;
    return true;
}

// The pointer refers into adapters, so it lasts only as long as that vector is unchanged; null if
// no adapter was marked.
const AdapterFacts *Platform::defaultAdapter() const
{
    for (const AdapterFacts &adapter : adapters)
        if (adapter.isDefault)
            return &adapter;
    return nullptr;
}

Platform readPlatform()
{
    Platform platform;
    OwnDevice own;
    if (!makeOwnDevice(&own)) {
        platform.problem = own.failedCall + " failed: " + hresultName(own.hr);
        return platform;
    }
    platform.driver = own.driver;
    DXGI_ADAPTER_DESC ownDesc = {};
    ComPtr<IDXGIFactory1> factory;
    HRESULT hr = own.adapter->GetDesc(&ownDesc);
    // Enumerating from the factory of the device's own adapter lets the list be matched against
    // that adapter below.
    if (SUCCEEDED(hr))
        hr = own.adapter->GetParent(IID_IDXGIFactory1,
                                    reinterpret_cast<void **>(factory.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        platform.problem = "the adapter's factory cannot be read: " + hresultName(hr);
        return platform;
    }
    for (UINT a = 0;; ++a) {
        ComPtr<IDXGIAdapter1> adapter;
        hr = factory->EnumAdapters1(a, adapter.ReleaseAndGetAddressOf());
        if (FAILED(hr)) {
            // DXGI_ERROR_NOT_FOUND is the normal end of the list. Another failure is noted, and
            // the adapters read so far are kept.
            if (hr != DXGI_ERROR_NOT_FOUND)
                platform.problem =
                    "EnumAdapters1(" + std::to_string(a) + ") failed: " + hresultName(hr);
            break;
        }
        // Stored even if GetDesc1 fails, so that an adapter's place in the list stays its index.
        AdapterFacts facts;
        DXGI_ADAPTER_DESC1 desc = {};
        if (SUCCEEDED(adapter->GetDesc1(&desc))) {
            facts.description = utf8(desc.Description);
            facts.vendorId = desc.VendorId;
            facts.deviceId = desc.DeviceId;
            facts.dedicatedMemory = desc.DedicatedVideoMemory;
            facts.isDefault = sameLuid(desc.AdapterLuid, ownDesc.AdapterLuid);
        }
        facts.driverVersion = driverVersion(adapter.Get());
        for (UINT o = 0;; ++o) {
            ComPtr<IDXGIOutput> output;
            if (FAILED(adapter->EnumOutputs(o, output.ReleaseAndGetAddressOf())))
                break;
            facts.outputs.push_back(readOutput(output.Get()));
            // Set only here because the library enumerates the outputs of the default adapter
            // alone.
            if (facts.isDefault)
                facts.outputs.back().libraryIndex = static_cast<int>(o);
        }
        platform.adapters.push_back(facts);
    }
    return platform;
}

std::string outputColourSpace(int output, bool *hdr)
{
    *hdr = false;
    typedef HRESULT(WINAPI * CreateFactory)(REFIID, void **);
    const CreateFactory create =
        host::systemFunction<CreateFactory>(L"dxgi.dll", "CreateDXGIFactory1");
    ComPtr<IDXGIFactory1> factory;
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<IDXGIOutput> found;
    // Each call needs the pointer the one before it filled, which the short-circuit guarantees.
    // The test for a negative output precedes the cast, which would turn -1 into 4294967295.
    // Adapter 0 is the one a device made without a given adapter uses.
    if (!create || output < 0 ||
        FAILED(create(IID_IDXGIFactory1,
                      reinterpret_cast<void **>(factory.ReleaseAndGetAddressOf()))) ||
        FAILED(factory->EnumAdapters1(0, adapter.ReleaseAndGetAddressOf())) ||
        FAILED(adapter->EnumOutputs(static_cast<UINT>(output), found.ReleaseAndGetAddressOf())))
        return "";
    return colourSpaceOf(found.Get(), hdr);
}
