// DXVK's Direct3D 11 beneath the provider: its modules told by their own version resource, and
// the one defect of DXVK's that capturing there meets, mended in the test process.
#include "internal.h"

#include <messages.h>

#include <wrl/client.h>

#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace provider {

namespace {

SurfaceMap dxvkSurfaceMap = nullptr;

// The string `name` of the version resource of `file`, in its first translation; "" without one.
std::wstring versionString(const wchar_t *file, const wchar_t *name)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    std::vector<unsigned char> info(size);
    struct Translation {
        WORD language, codePage;
    } *translation = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoW(file, 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&translation), &length) ||
        length < sizeof *translation)
        return L"";
    wchar_t path[64];
    swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
             translation->codePage, name);
    wchar_t *value = nullptr;
    if (!VerQueryValueW(info.data(), path, reinterpret_cast<void **>(&value), &length) || !length)
        return L"";
    return value;
}

// DXVK 2.6.0's IDXGISurface::Map maps a surface asked for reading alone as READ_WRITE (it tests
// for either flag where both are meant), which a staging texture made for CPU reads only refuses
// with E_INVALIDARG: DXVK's defect (Windows maps it for reading). A map for reading alone goes
// through the immediate context's Map with D3D11_MAP_READ, as Windows does; every other call is
// DXVK's own, and so is Unmap, which unmaps that same subresource.
HRESULT STDMETHODCALLTYPE mappedForReading(IDXGISurface *surface, DXGI_MAPPED_RECT *rect,
                                           UINT flags)
{
    ComPtr<ID3D11Texture2D> texture;
    if (flags != DXGI_MAP_READ || !rect || FAILED(surface->QueryInterface(IID_PPV_ARGS(&texture))))
        return dxvkSurfaceMap(surface, rect, flags);
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    texture->GetDevice(&device);
    device->GetImmediateContext(&context);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT hr = context->Map(texture.Get(), 0, D3D11_MAP_READ, 0, &mapped);
    if (FAILED(hr))
        return hr;
    rect->Pitch = static_cast<INT>(mapped.RowPitch);
    rect->pBits = static_cast<BYTE *>(mapped.pData);
    return S_OK;
}

} // namespace

bool isDxvkCode(const void *code)
{
    HMODULE module = nullptr;
    wchar_t file[MAX_PATH];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const wchar_t *>(code), &module) ||
        !GetModuleFileNameW(module, file, MAX_PATH))
        return false;
    return versionString(file, L"ProductName") == L"DXVK";
}

std::string mendDxvkSurfaceMap(ID3D11Device *device)
{
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = desc.Height = desc.MipLevels = desc.ArraySize = desc.SampleDesc.Count = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    ComPtr<IDXGISurface> surface;
    HRESULT hr = device->CreateTexture2D(&desc, nullptr, &staging);
    if (SUCCEEDED(hr))
        hr = staging.As(&surface);
    if (FAILED(hr))
        return "no staging surface on DXVK's device to mend: " + host::hresultCode(hr);
    void *slot = (*reinterpret_cast<void ***>(surface.Get()))[provider_surface_map_slot];
    void *ours = reinterpret_cast<void *>(&mappedForReading);
    if (slot == ours)
        return "";
    if (!isDxvkCode(slot))
        return "IDXGISurface::Map of DXVK's staging texture is not DXVK's: refusing to mend it";
    dxvkSurfaceMap = reinterpret_cast<SurfaceMap>(slot);
    return patchSlot(surface.Get(), provider_surface_map_slot, ours);
}

SurfaceMap unmendedSurfaceMap() { return dxvkSurfaceMap; }

} // namespace provider
