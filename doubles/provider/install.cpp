// Putting the provider into the IDXGIOutput1 vtable of Wine's DXGI, or of DXVK's.
#include "internal.h"

#include <messages.h>

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace provider {

std::string patchSlot(void *object, unsigned slot, void *value)
{
    void **entry = *static_cast<void ***>(object) + slot;
    DWORD protection = 0;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection))
        return "VirtualProtect of a vtable failed: error " + std::to_string(GetLastError());
    *entry = value;
    DWORD ignored;
    VirtualProtect(entry, sizeof *entry, protection, &ignored);
    return "";
}

// The slot is read, then the function in it called once: Wine's stub answers E_NOTIMPL, and
// DXVK's DXGI_ERROR_UNSUPPORTED, which is taken only from code of a module that is DXVK's by its
// version resource; a slot that does anything else is not the one to replace (another DXGI, or
// a layout the headers do not share with it).
std::string installOn(IDXGIOutput1 *output, IUnknown *device)
{
    void **slot = *reinterpret_cast<void ***>(output) + provider_duplicate_output_slot;
    void *ours = reinterpret_cast<void *>(&duplicateOutput);
    if (*slot == ours)
        return "";
    ComPtr<IDXGIOutputDuplication> duplication;
    HRESULT hr = reinterpret_cast<decltype(&duplicateOutput)>(*slot)(output, device, &duplication);
    const bool dxvk = isDxvkCode(*slot);
    if (hr != E_NOTIMPL && !(hr == DXGI_ERROR_UNSUPPORTED && dxvk)) {
        return "IDXGIOutput1::DuplicateOutput (vtable slot " +
               std::to_string(provider_duplicate_output_slot) + ") answered " +
               host::hresultCode(hr) +
               ", not Wine's E_NOTIMPL: refusing to replace it (nor DXVK's "
               "DXGI_ERROR_UNSUPPORTED, which is taken from a module of DXVK's only)";
    }
    return patchSlot(output, provider_duplicate_output_slot, ours);
}

Installation install(std::string *why)
{
    // The vtable lives in dxgi.dll: keep it loaded for the life of the process.
    HMODULE dxgi = nullptr;
    if (!LoadLibraryA("dxgi.dll") ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "dxgi.dll", &dxgi)) {
        *why = "cannot load and pin dxgi.dll: error " + std::to_string(GetLastError());
        return Installation::NoOutput;
    }
    ComPtr<ID3D11Device> device;
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIOutput> output;
    ComPtr<IDXGIOutput1> output1;
    std::string step;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                   D3D11_SDK_VERSION, &device, nullptr, nullptr);
    if (FAILED(hr))
        step = "D3D11CreateDevice";
    if (step.empty() && FAILED(hr = device.As(&dxgiDevice)))
        step = "QueryInterface(IDXGIDevice)";
    if (step.empty() && FAILED(hr = dxgiDevice->GetParent(IID_PPV_ARGS(&adapter))))
        step = "GetParent(IDXGIAdapter)";
    if (step.empty() && FAILED(hr = adapter->EnumOutputs(0, &output)))
        step = "EnumOutputs(0)";
    if (step.empty() && FAILED(hr = output.As(&output1)))
        step = "QueryInterface(IDXGIOutput1)";
    if (!step.empty()) {
        *why = "no output to patch: " + step + " failed with " + host::hresultCode(hr);
        return Installation::NoOutput;
    }
    // Whose slot it was, read before it is ours: DXVK's brings the mend of its surface's Map.
    const void *answering =
        (*reinterpret_cast<void ***>(output1.Get()))[provider_duplicate_output_slot];
    *why = installOn(output1.Get(), device.Get());
    if (why->empty() && isDxvkCode(answering)) {
        state().dxvk = true;
        *why = mendDxvkSurfaceMap(device.Get());
    }
    return why->empty() ? Installation::Done : Installation::Refused;
}

} // namespace provider
