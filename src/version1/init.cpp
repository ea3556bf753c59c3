// DXGI_Init of the version 1 build: always output 0, and every call starts over.
//
// The DXGI device, adapter and output are only needed on the way to the output interface, so
// they are temporaries of the call, released before it returns on every path.
#include "capture_state.h"

#include <vitrine.h>

namespace vitrine {
namespace {

// Selects output 0 of the adapter and starts its duplication.
long selectFirstOutput(IDXGIAdapter *_pDXGIAdapter)
{
    IDXGIOutput *_pDXGIOutput = nullptr;
    if (FAILED(_pDXGIAdapter->EnumOutputs(0, &_pDXGIOutput)))
        return VITRINE_INIT_NO_OUTPUT;
    HRESULT hr = _pDXGIOutput->QueryInterface(__uuidof(IDXGIOutput1),
                                              reinterpret_cast<void **>(&_pDXGIOutput1));
    // Not judged: DXGI_Capture creates the duplication itself when this one failed.
    if (SUCCEEDED(hr))
        _pDXGIOutput1->DuplicateOutput(_pDX11Device, &_pDXGIDuplication);
    _pDXGIOutput->Release();
    return SUCCEEDED(hr) ? VITRINE_OK : VITRINE_INIT_NO_OUTPUT1;
}

// Walks from the new device to its adapter and selects that adapter's output 0.
long selectFromDevice()
{
    IDXGIDevice *_pDXGIDev = nullptr;
    if (FAILED(_pDX11Device->QueryInterface(__uuidof(IDXGIDevice),
                                            reinterpret_cast<void **>(&_pDXGIDev))))
        return VITRINE_INIT_NO_DXGI_DEVICE;
    IDXGIAdapter *_pDXGIAdapter = nullptr;
    long result = VITRINE_INIT_NO_ADAPTER;
    if (SUCCEEDED(_pDXGIDev->GetParent(__uuidof(IDXGIAdapter),
                                       reinterpret_cast<void **>(&_pDXGIAdapter)))) {
        result = selectFirstOutput(_pDXGIAdapter);
        _pDXGIAdapter->Release();
    }
    _pDXGIDev->Release();
    return result;
}

} // namespace
} // namespace vitrine

using namespace vitrine;

extern "C" long __stdcall DXGI_Init()
{
    // Everything made on the previous device goes before the device itself; a frame still held
    // ends with its duplication.
    drop(_pDXGIDuplication);
    drop(_pDXGIOutput1);
    drop(_pCopyBuffer);
    drop(_pDX11Context);
    drop(_pDX11Device);

    if (!createDevice())
        return VITRINE_INIT_NO_DEVICE;
    return selectFromDevice();
}
