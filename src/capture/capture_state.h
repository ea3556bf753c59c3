// The module-wide capture state that both builds share, and the device-creation step they share.
//
// Every member is null when it holds nothing and otherwise holds exactly one reference, owned
// here. The members live in zero-filled storage, so they are null at load without any code
// running; nothing here is ever torn down (the library has no teardown and releases nothing at
// unload).
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

namespace vitrine {

extern ID3D11Device *_pDX11Device;
extern ID3D11DeviceContext *_pDX11Context;        // the immediate context of _pDX11Device
extern IDXGIOutput1 *_pDXGIOutput1;               // the selected output
extern IDXGIOutputDuplication *_pDXGIDuplication; // duplication of _pDXGIOutput1
extern ID3D11Texture2D *_pCopyBuffer;             // CPU-readable staging texture

// Tried in this order, one attempt each; every attempt requests all four feature levels.
extern const D3D_DRIVER_TYPE DriverTypeOrder[3];
extern const D3D_FEATURE_LEVEL RequestedFeatureLevels[4];

// Releases the member's reference, if it holds one, and leaves it null.
template <class Interface> inline void drop(Interface *&member)
{
    if (member) {
        member->Release();
        member = nullptr;
    }
}

// Creates _pDX11Device and _pDX11Context on the default adapter with the first driver type of
// DriverTypeOrder that succeeds. Both members must be null on entry; on failure they stay null.
bool createDevice();

} // namespace vitrine
