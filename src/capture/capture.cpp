// DXGI_Capture and DXGI_Pause, the same in both builds.
//
// A frame acquired by one DXGI_Capture stays acquired until the next call releases it,
// immediately before its own wait, or until the duplication is released with it. The staging
// texture is kept from call to call and replaced only when the frame size changes.
#include "capture_state.h"
#include "kernel_choice.h"

#include <vitrine.h>

namespace vitrine {
namespace {

const UINT kFrameWaitMilliseconds = 40;

// Makes sure a duplication exists, releases the frame held since the previous call and waits
// for the next one. On success *frame is the acquired image as a texture, one reference the
// caller releases; the frame itself stays acquired.
int acquireFrame(ID3D11Texture2D **frame)
{
    IDXGIResource *desktopResource = nullptr;
    if (!_pDXGIDuplication) {
        // Nothing was ever selected (or the last selection failed): there is nothing to
        // duplicate, and the state is left as it is.
        if (!_pDXGIOutput1)
            return VITRINE_CAPTURE_NO_DUPLICATION;
        if (FAILED(_pDXGIOutput1->DuplicateOutput(_pDX11Device, &_pDXGIDuplication)))
            return VITRINE_CAPTURE_NO_DUPLICATION;
    }

    // Releasing also when nothing is held is harmless, and no work may come between the release
    // and the wait, so that the duplication can queue the next frame meanwhile.
    _pDXGIDuplication->ReleaseFrame();
    DXGI_OUTDUPL_FRAME_INFO frameInfo;
    HRESULT hr =
        _pDXGIDuplication->AcquireNextFrame(kFrameWaitMilliseconds, &frameInfo, &desktopResource);
    if (FAILED(hr)) {
        drop(desktopResource);
        if (hr == DXGI_ERROR_WAIT_TIMEOUT)
            return VITRINE_CAPTURE_TIMEOUT;
        // Access lost (mode change, desktop switch) or worse: the next call starts afresh.
        drop(_pDXGIDuplication);
        return VITRINE_CAPTURE_WAIT_FAILED;
    }

    ID3D11Texture2D *_pDX11Texture = nullptr;
    hr = desktopResource->QueryInterface(__uuidof(ID3D11Texture2D),
                                         reinterpret_cast<void **>(&_pDX11Texture));
    drop(desktopResource);
    if (FAILED(hr))
        return VITRINE_CAPTURE_NO_FRAME_TEXTURE;
    *frame = _pDX11Texture;
    return VITRINE_OK;
}

// The size _pCopyBuffer was created with, meaningful while it holds a texture: kept so that a
// steady call need not ask the platform for the texture's description on every frame.
UINT stagingWidth, stagingHeight;

// Makes _pCopyBuffer a staging texture of width x height, keeping the present one if it fits.
int prepareStagingTexture(UINT width, UINT height)
{
    if (_pCopyBuffer) {
        if (stagingWidth == width && stagingHeight == height)
            return VITRINE_OK;
        drop(_pCopyBuffer);
    }
    D3D11_TEXTURE2D_DESC CopyBufferDesc;
    CopyBufferDesc.Width = width;
    CopyBufferDesc.Height = height;
    CopyBufferDesc.MipLevels = 1;
    CopyBufferDesc.ArraySize = 1;
    CopyBufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    CopyBufferDesc.SampleDesc.Count = 1;
    CopyBufferDesc.SampleDesc.Quality = 0;
    CopyBufferDesc.Usage = D3D11_USAGE_STAGING;
    CopyBufferDesc.BindFlags = 0;
    CopyBufferDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    CopyBufferDesc.MiscFlags = 0;
    if (FAILED(_pDX11Device->CreateTexture2D(&CopyBufferDesc, nullptr, &_pCopyBuffer)))
        return VITRINE_CAPTURE_STAGING_FAILED;
    stagingWidth = width;
    stagingHeight = height;
    return VITRINE_OK;
}

// Copies the frame through the staging texture into buffer, which holds width x height pixels.
int readBack(ID3D11Texture2D *frame, UINT width, UINT height, unsigned char *buffer)
{
    int result = prepareStagingTexture(width, height);
    if (result != VITRINE_OK)
        return result;
    _pDX11Context->CopyResource(_pCopyBuffer, frame);

    IDXGISurface *CopySurface = nullptr;
    if (FAILED(_pCopyBuffer->QueryInterface(__uuidof(IDXGISurface),
                                            reinterpret_cast<void **>(&CopySurface))))
        return VITRINE_CAPTURE_NO_STAGING_SURFACE;
    // Mapping waits for the GPU copy above to finish.
    DXGI_MAPPED_RECT MappedSurface;
    if (FAILED(CopySurface->Map(&MappedSurface, DXGI_MAP_READ))) {
        CopySurface->Release();
        return VITRINE_CAPTURE_MAP_FAILED;
    }
    copyWithChosenKernel(buffer, MappedSurface.pBits, static_cast<unsigned>(MappedSurface.Pitch),
                         width * 4, height);
    CopySurface->Unmap();
    CopySurface->Release();
    return VITRINE_OK;
}

} // namespace
} // namespace vitrine

using namespace vitrine;

extern "C" int __stdcall DXGI_Capture(int *width, int *height, unsigned char *buffer)
{
    ID3D11Texture2D *_pDX11Texture = nullptr;
    int result = acquireFrame(&_pDX11Texture);
    if (result != VITRINE_OK)
        return result;

    D3D11_TEXTURE2D_DESC desc;
    _pDX11Texture->GetDesc(&desc);
    if (*width != static_cast<int>(desc.Width) || *height != static_cast<int>(desc.Height)) {
        // The host lays its buffer out anew; a staging texture of the old size is of no use.
        _pDX11Texture->Release();
        drop(_pCopyBuffer);
        *width = static_cast<int>(desc.Width);
        *height = static_cast<int>(desc.Height);
        return VITRINE_CAPTURE_SIZE_CHANGED;
    }

    result = readBack(_pDX11Texture, desc.Width, desc.Height, buffer);
    _pDX11Texture->Release();
    return result;
}

extern "C" void __stdcall DXGI_Pause()
{
    // A frame still held ends with its duplication.
    drop(_pDXGIDuplication);
}
