// The graphics platform as seen on a device of our own, made as the library makes its: every
// adapter of the default adapter's factory and every output of each, with what DXGI, GDI and the
// display settings tell of it. Text is UTF-8. For the diagnosis and the tool's --list; and one
// output's colour space without a device, for a host whose capture worked.
#pragma once

#include <d3d11.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <string>
#include <vector>

// Our own device on the default adapter: D3D11CreateDevice with no adapter, the driver
// types in the library's order, from the System32 d3d11.dll the library uses.
struct OwnDevice {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<IDXGIAdapter> adapter;
    const char *driver = ""; // "hardware", "WARP" or "reference"
    std::string failedCall;  // the call that failed, empty when the device and adapter are made
    long hr = 0;             // its result
};

// Makes the device and finds its adapter; false with failedCall and hr set when it cannot.
bool makeOwnDevice(OwnDevice *own);

struct OutputFacts {
    int libraryIndex = -1;  // the index DXGI_Init (version 2) gives it: the default adapter's only
    std::string deviceName; // "\\.\DISPLAY1"
    RECT desktop = {};
    bool attached = false;
    int dxgiDegrees = 0;     // DXGI_OUTPUT_DESC::Rotation in degrees (0 for unspecified)
    int settingsDegrees = 0; // the display settings' dmDisplayOrientation in degrees
    int refreshHz = 0;       // 0 when not told
    int scalePercent = 0;    // the monitor's DPI against 96; 0 when not told
    std::string colourSpace; // empty without IDXGIOutput6
    bool hdr = false;
    HMONITOR monitor = nullptr;
    std::string gdiMonitor; // "\\.\DISPLAY1 (primary)", or why none answers
};

struct AdapterFacts {
    std::string description;
    unsigned vendorId = 0, deviceId = 0;
    unsigned long long dedicatedMemory = 0;
    std::string driverVersion; // "31.0.15.3623"; empty when the adapter tells none
    bool isDefault = false;    // the adapter the library's device takes
    std::vector<OutputFacts> outputs;
};

struct Platform {
    std::string problem; // why the adapters could not all be read, empty when they could
    const char *driver = "";
    std::vector<AdapterFacts> adapters;
    // The default adapter, or null when none of the list is.
    const AdapterFacts *defaultAdapter() const;
};

// Reads every adapter and output on a device of its own; what cannot be read is said in problem.
// A run reads it once and passes it to each of its users.
Platform readPlatform();

// The colour space of the default adapter's output (the first adapter a factory lists, the one a
// device made with no adapter takes), on a factory of System32's dxgi.dll and no device; empty,
// with hdr false, when it cannot be read.
std::string outputColourSpace(int output, bool *hdr);
