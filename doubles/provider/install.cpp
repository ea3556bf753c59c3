// Putting the provider into Wine's IDXGIOutput1 vtable.
#include "internal.h"

#include <messages.h>

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace provider {

// The slot is read, then the function in it called once: only Wine's stub answers E_NOTIMPL,
// so a slot that does anything else is not the one to replace (another DXGI, or a layout the
// headers do not share with it). The vtable sits in a read-only page: unprotect one pointer,
// write, restore.
std::string installOn(IDXGIOutput1 *output, IUnknown *device)
{
    void **slot = *reinterpret_cast<void ***>(output) + provider_duplicate_output_slot;
    void *ours = reinterpret_cast<void *>(&duplicateOutput);
    if (*slot == ours)
        return "";
    ComPtr<IDXGIOutputDuplication> duplication;
    HRESULT hr = reinterpret_cast<decltype(&duplicateOutput)>(*slot)(output, device, &duplication);
    if (hr != E_NOTIMPL) {
        return "IDXGIOutput1::DuplicateOutput (vtable slot " +
               std::to_string(provider_duplicate_output_slot) + ") answered " +
               host::hresultCode(hr) + ", not Wine's E_NOTIMPL: refusing to replace it";
    }
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
        return "VirtualProtect of the IDXGIOutput1 vtable failed: error " +
               std::to_string(GetLastError());
    *slot = ours;
    DWORD ignored;
    VirtualProtect(slot, sizeof *slot, protection, &ignored);
    return "";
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
    *why = step.empty() ? installOn(output1.Get(), device.Get())
                        : "no output to patch: " + step + " failed with " + host::hresultCode(hr);
    if (!step.empty())
        return Installation::NoOutput;
    return why->empty() ? Installation::Done : Installation::Refused;
}

} // namespace provider
