// D3D11CreateDevice and CreateDXGIFactory1, and the device-side interfaces: the device, its
// immediate context, its IDXGIDevice, the adapter, and the factory with the adapters it lists.
#include "internal.h"

#include <cstring>
#include <cwchar>

namespace standin {
namespace {

// These tables are filled by buildDeviceVtables; a slot it does not assign keeps what
// prepareVtable put there.
ID3D11DeviceVtbl deviceVtbl;
ID3D11DeviceContextVtbl contextVtbl;
IDXGIDeviceVtbl dxgiDeviceVtbl;
IDXGIAdapterVtbl adapterVtbl;
IDXGIAdapter1Vtbl adapter1Vtbl;
IDXGIFactory1Vtbl factoryVtbl;

// Logs the whole description before anything can refuse it, so a test can read what was asked for
// even when the call fails.
HRESULT STDMETHODCALLTYPE createTexture2D(ID3D11Device *This, const D3D11_TEXTURE2D_DESC *desc,
                                          const D3D11_SUBRESOURCE_DATA *initialData,
                                          ID3D11Texture2D **texture)
{
    requireLive(This, "CreateTexture2D");
    // The reference stays good to the end of the method, even if further calls are logged
    // meanwhile, because push_back on a deque does not move its elements.
    StandInCall &call = logCall(SI_OP_CREATE_TEXTURE2D, This);
    if (desc) {
        // The order is what readers of the log rely on: the description fills args 0 to 10, and
        // the two pointer flags follow at 11 and 12. With a null description the first eleven stay
        // 0.
        const UINT fields[11] = {desc->Width,
                                 desc->Height,
                                 desc->MipLevels,
                                 desc->ArraySize,
                                 static_cast<UINT>(desc->Format),
                                 desc->SampleDesc.Count,
                                 desc->SampleDesc.Quality,
                                 static_cast<UINT>(desc->Usage),
                                 desc->BindFlags,
                                 desc->CPUAccessFlags,
                                 desc->MiscFlags};
        for (int i = 0; i < 11; ++i)
            call.args[i] = static_cast<int>(fields[i]);
    }
    call.args[11] = initialData != nullptr;
    call.args[12] = texture != nullptr;
    // A scripted failure comes before validation, so the description is not checked and no texture
    // is made.
    HRESULT hr = scriptedResult(SI_OP_CREATE_TEXTURE2D);
    if (SUCCEEDED(hr))
        hr = createStagingTexture(entryOf(This)->object, desc, texture);
    else if (texture)
        *texture = nullptr;
    call.result = hr;
    return hr;
}

// The method returns nothing, so misuse can only be reported through violation(), and it is the
// checks here and in copyFrame that do so.
void STDMETHODCALLTYPE copyResource(ID3D11DeviceContext *This, ID3D11Resource *destination,
                                    ID3D11Resource *source)
{
    requireLive(This, "CopyResource");
    StandInCall &call = logCall(SI_OP_COPY_RESOURCE, This);
    // The ids are logged before the null check, so a refused copy still shows which side was
    // missing, as id 0.
    call.args[0] = destination ? entryOf(destination)->id : 0;
    call.args[1] = source ? entryOf(source)->id : 0;
    if (!destination || !source) {
        violation("CopyResource with a null resource");
        return;
    }
    requireLive(destination, "CopyResource (destination)");
    requireLive(source, "CopyResource (source)");
    Entry *to = entryOf(destination), *from = entryOf(source);
    // The check is on the interface of each pointer, not just on the object behind it: the source
    // has to be the frame's texture view and the destination the staging texture's own view.
    if (to->iface != SI_STAGING_TEXTURE || from->iface != SI_FRAME_TEXTURE) {
        violation("CopyResource from entry #%d into #%d: expected a frame into a staging texture",
                  from->id, to->id);
        return;
    }
    // Recorded without returning, so the copy still takes place and copyFrame can report further
    // violations of the same call.
    if (to->object->device != entryOf(This)->object->device)
        violation("CopyResource into a staging texture of another device");
    copyFrame(to->object, from->object);
}

// Only IDXGIAdapter is answered as a device's parent; a scripted failure takes precedence over the
// E_NOINTERFACE for other interfaces.
HRESULT STDMETHODCALLTYPE getParent(IDXGIDevice *This, REFIID riid, void **parent)
{
    requireLive(This, "GetParent");
    StandInCall &call = logCall(SI_OP_GET_PARENT, This);
    bool adapterAsked = IsEqualGUID(riid, IID_IDXGIAdapter);
    call.args[0] = adapterAsked;
    HRESULT hr = scriptedResult(SI_OP_GET_PARENT);
    if (SUCCEEDED(hr) && !adapterAsked)
        hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        Object *device = entryOf(This)->object;
        // Made at the first request and kept on the device, so asking again gives another
        // reference to the same adapter rather than a second one.
        if (!device->adapter) {
            device->adapter = newObject(AdapterObject);
            device->adapter->device = device;
        }
        *parent = take(device->adapter, SI_ADAPTER);
    } else {
        *parent = nullptr;
    }
    call.result = hr;
    return hr;
}

HRESULT STDMETHODCALLTYPE enumOutputs(IDXGIAdapter *This, UINT index, IDXGIOutput **output)
{
    requireLive(This, "EnumOutputs");
    StandInCall &call = logCall(SI_OP_ENUM_OUTPUTS, This);
    call.args[0] = static_cast<int>(index);
    HRESULT hr = scriptedResult(SI_OP_ENUM_OUTPUTS);
    // An adapter that lists no outputs answers as if the index were past the end. With two outputs
    // on the driving adapter, indices 0 and 1 succeed and 2 gives DXGI_ERROR_NOT_FOUND, which ends
    // a caller's enumeration.
    if (SUCCEEDED(hr) && (index >= static_cast<UINT>(config.outputCount) ||
                          !listsOutputs(entryOf(This)->object->adapterIndex)))
        hr = DXGI_ERROR_NOT_FOUND;
    if (SUCCEEDED(hr))
        *output = static_cast<IDXGIOutput *>(
            take(outputObject(entryOf(This)->object, static_cast<int>(index)), SI_OUTPUT));
    else
        *output = nullptr;
    call.result = hr;
    return hr;
}

HRESULT STDMETHODCALLTYPE adapter1EnumOutputs(IDXGIAdapter1 *This, UINT index, IDXGIOutput **output)
{
    // The cast is enough because enumOutputs uses This only to look up its entry and never calls
    // through it; the log therefore shows the same operation for both interfaces.
    return enumOutputs(reinterpret_cast<IDXGIAdapter *>(This), index, output);
}

// An adapter's parent: the factory that lists it, made with the first adapter asked.
HRESULT STDMETHODCALLTYPE adapterGetParent(IDXGIAdapter *This, REFIID riid, void **parent)
{
    requireLive(This, "GetParent");
    StandInCall &call = logCall(SI_OP_GET_PARENT, This);
    bool factoryAsked = IsEqualGUID(riid, IID_IDXGIFactory1);
    // The value 2 sets this apart from the device's GetParent, which logs 1 for an adapter under
    // the same operation; 0 means some other interface was asked for.
    call.args[0] = factoryAsked ? 2 : 0;
    HRESULT hr = scriptedResult(SI_OP_GET_PARENT);
    if (SUCCEEDED(hr) && !factoryAsked)
        hr = E_NOINTERFACE;
    *parent = nullptr;
    if (SUCCEEDED(hr)) {
        Object *adapter = entryOf(This)->object;
        // An adapter that came from EnumAdapters1 already has its factory and returns that one.
        // Only an adapter reached through a device gets a new factory here, with itself at
        // position 0, so that EnumAdapters1(0) leads back to the same adapter object.
        if (!adapter->factory) {
            adapter->factory = newObject(FactoryObject);
            adapter->factory->adapters.push_back(adapter);
        }
        *parent = take(adapter->factory, SI_FACTORY);
    }
    call.result = hr;
    return hr;
}

HRESULT STDMETHODCALLTYPE adapter1GetParent(IDXGIAdapter1 *This, REFIID riid, void **parent)
{
    return adapterGetParent(reinterpret_cast<IDXGIAdapter *>(This), riid, parent);
}

// "Stand-in adapter N": adapter 0, the one a device takes, with the most dedicated memory.
HRESULT describeAdapter(const void *This, bool desc1, DXGI_ADAPTER_DESC1 *desc)
{
    requireLive(This, "IDXGIAdapter::GetDesc");
    StandInCall &call = logCall(SI_OP_ADAPTER_GET_DESC, This);
    // Tells GetDesc1 (1) from GetDesc (0), since both are logged as one operation.
    call.args[0] = desc1;
    HRESULT hr = scriptedResult(SI_OP_ADAPTER_GET_DESC);
    if (SUCCEEDED(hr) && !desc)
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        const int index = entryOf(This)->object->adapterIndex;
        *desc = DXGI_ADAPTER_DESC1();
        // 128 is the length of the Description array in wide characters, the terminator included.
        std::swprintf(desc->Description, 128, L"Stand-in adapter %d", index);
        desc->VendorId = 0x1414;
        desc->DeviceId = 0x5100 + index;
        // Megabytes shifted to bytes: 2048 << 20 is 2 GiB and 128 << 20 is 128 MiB. The cast comes
        // before the shift because 2 GiB does not fit in a signed 32-bit int.
        desc->DedicatedVideoMemory = static_cast<SIZE_T>(index == 0 ? 2048 : 128) << 20;
        // The index is added so that the adapters of one factory can be told apart by LUID as well
        // as by name.
        desc->AdapterLuid.LowPart = 0x5100 + index;
    }
    call.result = hr;
    return hr;
}

HRESULT STDMETHODCALLTYPE adapterGetDesc(IDXGIAdapter *This, DXGI_ADAPTER_DESC *desc)
{
    DXGI_ADAPTER_DESC1 full;
    // A null desc is passed on as null, so that describeAdapter logs the call and refuses it with
    // E_INVALIDARG.
    HRESULT hr = describeAdapter(This, false, desc ? &full : nullptr);
    // On failure `full` was never written, so nothing may be copied from it and the caller's
    // structure stays as it was.
    if (SUCCEEDED(hr))
        std::memcpy(desc, &full, sizeof *desc); // DXGI_ADAPTER_DESC1 begins with it
    return hr;
}

HRESULT STDMETHODCALLTYPE adapter1GetDesc(IDXGIAdapter1 *This, DXGI_ADAPTER_DESC *desc)
{
    return adapterGetDesc(reinterpret_cast<IDXGIAdapter *>(This), desc);
}

HRESULT STDMETHODCALLTYPE adapter1GetDesc1(IDXGIAdapter1 *This, DXGI_ADAPTER_DESC1 *desc)
{
    return describeAdapter(This, true, desc);
}

// The user-mode driver's version, which a diagnosis reports: 31.0.101.5000 for IDXGIDevice, as
// a driver answers; the platform's DXGI_ERROR_UNSUPPORTED for anything else.
HRESULT STDMETHODCALLTYPE adapter1CheckInterfaceSupport(IDXGIAdapter1 *This, REFGUID iid,
                                                        LARGE_INTEGER *version)
{
    requireLive(This, "IDXGIAdapter::CheckInterfaceSupport");
    if (!IsEqualGUID(iid, IID_IDXGIDevice))
        return DXGI_ERROR_UNSUPPORTED;
    // Four 16-bit parts, the highest first: 31, 0, 101 and 5000 land in bits 48, 32, 16 and 0. The
    // version is optional; a null pointer still gets S_OK.
    if (version)
        version->QuadPart = (31ll << 48) | (0ll << 32) | (101ll << 16) | 5000;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE enumAdapters1(IDXGIFactory1 *This, UINT index, IDXGIAdapter1 **adapter)
{
    requireLive(This, "EnumAdapters1");
    StandInCall &call = logCall(SI_OP_ENUM_ADAPTERS, This);
    call.args[0] = static_cast<int>(index);
    HRESULT hr = scriptedResult(SI_OP_ENUM_ADAPTERS);
    if (SUCCEEDED(hr) && !adapter)
        hr = E_INVALIDARG;
    // adapterCount is at least 1 once standin_set_adapters has set it, and the first index past it
    // ends the caller's enumeration.
    if (SUCCEEDED(hr) && index >= static_cast<UINT>(config.adapterCount))
        hr = DXGI_ERROR_NOT_FOUND;
    // Cleared before the outcome is acted on, so that every failure with a valid pointer leaves
    // null behind.
    if (adapter)
        *adapter = nullptr;
    if (SUCCEEDED(hr)) {
        Object *factory = entryOf(This)->object;
        // Adapters are made on demand, and any gap before the index is filled too: asking for
        // index 2 when only adapter 0 exists makes 1 and 2. This keeps an adapter's position in
        // the list equal to its adapterIndex, and repeated calls return the same objects.
        while (factory->adapters.size() <= index) {
            Object *added = newObject(AdapterObject);
            added->adapterIndex = static_cast<int>(factory->adapters.size());
            added->factory = factory;
            factory->adapters.push_back(added);
        }
        *adapter = static_cast<IDXGIAdapter1 *>(take(factory->adapters[index], SI_ADAPTER1));
    }
    call.result = hr;
    return hr;
}

} // namespace

// prepareVtable is handed the whole table, so for each interface it has to run before the
// implemented methods are assigned.
void buildDeviceVtables()
{
    prepareVtable(&deviceVtbl, sizeof deviceVtbl, SI_DEVICE);
    deviceVtbl.CreateTexture2D = createTexture2D;
    prepareVtable(&contextVtbl, sizeof contextVtbl, SI_CONTEXT);
    contextVtbl.CopyResource = copyResource;
    prepareVtable(&dxgiDeviceVtbl, sizeof dxgiDeviceVtbl, SI_DXGI_DEVICE);
    dxgiDeviceVtbl.GetParent = getParent;
    prepareVtable(&adapterVtbl, sizeof adapterVtbl, SI_ADAPTER);
    adapterVtbl.EnumOutputs = enumOutputs;
    adapterVtbl.GetParent = adapterGetParent;
    adapterVtbl.GetDesc = adapterGetDesc;
    // IDXGIAdapter1 has a table of its own, whose methods take an IDXGIAdapter1 pointer; most of
    // them forward to the IDXGIAdapter versions so that the two interfaces cannot drift apart.
    prepareVtable(&adapter1Vtbl, sizeof adapter1Vtbl, SI_ADAPTER1);
    adapter1Vtbl.EnumOutputs = adapter1EnumOutputs;
    adapter1Vtbl.GetParent = adapter1GetParent;
    adapter1Vtbl.GetDesc = adapter1GetDesc;
    adapter1Vtbl.GetDesc1 = adapter1GetDesc1;
    adapter1Vtbl.CheckInterfaceSupport = adapter1CheckInterfaceSupport;
    prepareVtable(&factoryVtbl, sizeof factoryVtbl, SI_FACTORY);
    factoryVtbl.EnumAdapters1 = enumAdapters1;
}

} // namespace standin

using namespace standin;

// The log entry is complete before the result is decided, so refused calls can be examined too.
// The result comes from the script first, then from the driver type's configured failure, then
// from the argument check.
extern "C" HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driverType,
                                            HMODULE software, UINT flags,
                                            const D3D_FEATURE_LEVEL *featureLevels,
                                            UINT featureLevelCount, UINT sdkVersion,
                                            ID3D11Device **device, D3D_FEATURE_LEVEL *featureLevel,
                                            ID3D11DeviceContext **context)
{
    // This or CreateDXGIFactory1 may be the first call a program makes, so each sees to the tables
    // itself before handing out an object.
    ensureVtables();
    applyScreenMode();
    StandInCall &call = logCall(SI_OP_CREATE_DEVICE, nullptr);
    const int values[6] = {adapter != nullptr,
                           driverType,
                           software != nullptr,
                           static_cast<int>(flags),
                           static_cast<int>(featureLevelCount),
                           static_cast<int>(sdkVersion)};
    for (int i = 0; i < 6; ++i)
        call.args[i] = values[i];
    // At most six levels are logged, in args 6 to 11, because 12 to 14 hold the pointer flags
    // below. Two requested levels fill args 6 and 7.
    for (UINT i = 0; featureLevels && i < featureLevelCount && i < 6; ++i)
        call.args[6 + i] = featureLevels[i];
    call.args[12] = device != nullptr;
    call.args[13] = featureLevel != nullptr;
    call.args[14] = context != nullptr;

    HRESULT hr = scriptedResult(SI_OP_CREATE_DEVICE);
    // A driver type's failure applies only where no result was scripted for this very call.
    if (hr == S_OK && driverType >= 0 && static_cast<int>(driverType) < SI_DRIVER_TYPE_LIMIT)
        hr = config.driverFailure[driverType];
    // Only the default adapter is accepted here: an explicit adapter, a software module or another
    // SDK version is refused, unless an earlier failure already decided the result.
    if (SUCCEEDED(hr) && (adapter || software || sdkVersion != D3D11_SDK_VERSION))
        hr = E_INVALIDARG;
    if (device)
        *device = nullptr;
    if (context)
        *context = nullptr;
    if (SUCCEEDED(hr)) {
        Object *deviceObject = newObject(DeviceObject);
        // The device names itself as its device, and the context names it too, so that
        // copyResource can compare the device of any two objects in the same way.
        deviceObject->device = deviceObject;
        Object *contextObject = newObject(ContextObject);
        contextObject->device = deviceObject;
        // Both objects are made in any case, but a reference is taken only for a pointer the
        // caller supplied, so there is none left over that the caller could not release.
        if (device)
            *device = static_cast<ID3D11Device *>(take(deviceObject, SI_DEVICE));
        if (context)
            *context = static_cast<ID3D11DeviceContext *>(take(contextObject, SI_CONTEXT));
        // The first level of the caller's list is reported as granted; without a list it is 11.0.
        if (featureLevel)
            *featureLevel =
                featureLevels && featureLevelCount ? featureLevels[0] : D3D_FEATURE_LEVEL_11_0;
    }
    call.result = hr;
    return hr;
}

// A factory of its own, as dxgi.dll makes one without a device; it lists the adapters as an
// adapter's parent does. Only IDXGIFactory1 is asked for by the programs under test.
extern "C" HRESULT WINAPI CreateDXGIFactory1(REFIID riid, void **factory)
{
    ensureVtables();
    applyScreenMode();
    StandInCall &call = logCall(SI_OP_CREATE_FACTORY, nullptr);
    const bool factoryAsked = IsEqualGUID(riid, IID_IDXGIFactory1);
    call.args[0] = factoryAsked;
    HRESULT hr = scriptedResult(SI_OP_CREATE_FACTORY);
    if (SUCCEEDED(hr) && !factory)
        hr = E_INVALIDARG;
    else if (SUCCEEDED(hr) && !factoryAsked)
        hr = E_NOINTERFACE;
    // Every successful call makes a new factory with an empty adapter list, which enumAdapters1
    // fills as it is asked. A failure leaves null.
    if (factory)
        *factory = SUCCEEDED(hr) ? take(newObject(FactoryObject), SI_FACTORY) : nullptr;
    call.result = hr;
    return hr;
}
