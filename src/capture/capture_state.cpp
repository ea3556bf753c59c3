/*
 * Defines the capture state both builds share and fills its device and context pair, falling back
 * from hardware to software drivers.
 */
#include "capture_state.h"

namespace vitrine {

ID3D11Device *_pDX11Device;
ID3D11DeviceContext *_pDX11Context;
IDXGIOutput1 *_pDXGIOutput1;
IDXGIOutputDuplication *_pDXGIDuplication;
ID3D11Texture2D *_pCopyBuffer;

const D3D_DRIVER_TYPE DriverTypeOrder[3] = {
    D3D_DRIVER_TYPE_HARDWARE,
    D3D_DRIVER_TYPE_WARP,
    D3D_DRIVER_TYPE_REFERENCE,
};

// Highest first, since the runtime takes the first level the driver supports: hardware limited to
// 9_3 gets a 9_1 device.
const D3D_FEATURE_LEVEL RequestedFeatureLevels[4] = {
    D3D_FEATURE_LEVEL_11_0,
    D3D_FEATURE_LEVEL_10_1,
    D3D_FEATURE_LEVEL_10_0,
    D3D_FEATURE_LEVEL_9_1,
};

bool createDevice()
{
    for (D3D_DRIVER_TYPE driverType : DriverTypeOrder) {
        // The level obtained is not asked for, so callers cannot learn it here.
        HRESULT hr = D3D11CreateDevice(nullptr, driverType, nullptr, 0, RequestedFeatureLevels, 4,
                                       D3D11_SDK_VERSION, &_pDX11Device, nullptr, &_pDX11Context);
        if (SUCCEEDED(hr))
            return true;
    }
    return false;
}

} // namespace vitrine
