// DXGI_Init of the version 2 build: the output is chosen by index and its monitor's rectangle is
// reported.
//
// Device creation is resumable: _initStage records how far the device objects have got, so a
// call after a failure resumes at the failed step and never makes a second device. Once the
// adapter is held, every call only selects the output anew.
#include "capture_state.h"

#include <vitrine.h>

namespace vitrine {
namespace {

enum InitStage { NothingCreated, DeviceCreated, DXGIDeviceObtained, AdapterObtained };

// The members only this build keeps. The device objects are never released.
int _initStage;
IDXGIDevice *_pDXGIDev;
IDXGIAdapter *_pDXGIAdapter;
IDXGIOutput *_pDXGIOutput; // the selected output, replaced by every selection

// Gives up the previous selection and selects output *outputIndex, falling back to output 0.
long selectOutput(int *outputIndex, RECT *monitorRect)
{
    // The duplication goes before its output. A frame it still holds ends with it.
    drop(_pDXGIDuplication);
    drop(_pDXGIOutput);

    // A negative index arrives as a very large one that names no output.
    if (FAILED(_pDXGIAdapter->EnumOutputs(static_cast<UINT>(*outputIndex), &_pDXGIOutput))) {
        if (*outputIndex == 0)
            return VITRINE_INIT_NO_OUTPUT;
        *outputIndex = 0;
        if (FAILED(_pDXGIAdapter->EnumOutputs(0, &_pDXGIOutput)))
            return VITRINE_INIT_NO_OUTPUT;
    }

    DXGI_OUTPUT_DESC desc;
    if (FAILED(_pDXGIOutput->GetDesc(&desc)))
        return VITRINE_INIT_NO_OUTPUT_DESC;
    MONITORINFO monitorInfo;
    monitorInfo.cbSize = sizeof monitorInfo;
    if (!GetMonitorInfoA(desc.Monitor, &monitorInfo))
        return VITRINE_INIT_NO_MONITOR_INFO;
    // The whole monitor, not its work area.
    monitorRect->left = monitorInfo.rcMonitor.left;
    monitorRect->top = monitorInfo.rcMonitor.top;
    monitorRect->right = monitorInfo.rcMonitor.right;
    monitorRect->bottom = monitorInfo.rcMonitor.bottom;

    // The earlier output interface is kept until here, so that a selection failing above leaves
    // the previous monitor capturable.
    drop(_pDXGIOutput1);
    if (FAILED(_pDXGIOutput->QueryInterface(__uuidof(IDXGIOutput1),
                                            reinterpret_cast<void **>(&_pDXGIOutput1))))
        return VITRINE_INIT_NO_OUTPUT1;

    // Not judged: DXGI_Capture creates the duplication itself when this one failed.
    _pDXGIOutput1->DuplicateOutput(_pDX11Device, &_pDXGIDuplication);
    return VITRINE_OK;
}

} // namespace
} // namespace vitrine

using namespace vitrine;

static_assert(sizeof(MONITORINFO) == 40, "MONITORINFO as GetMonitorInfoA expects it");

extern "C" long __stdcall DXGI_Init(int *outputIndex, RECT *monitorRect)
{
    if (_initStage < DeviceCreated) {
        if (!createDevice())
            return VITRINE_INIT_NO_DEVICE;
        _initStage = DeviceCreated;
    }
    if (_initStage < DXGIDeviceObtained) {
        if (FAILED(_pDX11Device->QueryInterface(__uuidof(IDXGIDevice),
                                                reinterpret_cast<void **>(&_pDXGIDev))))
            return VITRINE_INIT_NO_DXGI_DEVICE;
        _initStage = DXGIDeviceObtained;
    }
    if (_initStage < AdapterObtained) {
        if (FAILED(_pDXGIDev->GetParent(__uuidof(IDXGIAdapter),
                                        reinterpret_cast<void **>(&_pDXGIAdapter))))
            return VITRINE_INIT_NO_ADAPTER;
        _initStage = AdapterObtained;
    }
    return selectOutput(outputIndex, monitorRect);
}
