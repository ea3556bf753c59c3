// D3D11CreateDevice and the device-side interfaces: the device, its immediate context, its
// IDXGIDevice and the adapter.
#include "internal.h"

namespace standin {
namespace {

ID3D11DeviceVtbl deviceVtbl;
ID3D11DeviceContextVtbl contextVtbl;
IDXGIDeviceVtbl dxgiDeviceVtbl;
IDXGIAdapterVtbl adapterVtbl;

// The call is logged with its arguments before anything is decided, so refused calls show up with
// what the caller passed. A scripted failure wins; otherwise createStagingTexture checks the
// descriptor and makes the texture.
HRESULT STDMETHODCALLTYPE createTexture2D(ID3D11Device *This, const D3D11_TEXTURE2D_DESC *desc,
                                          const D3D11_SUBRESOURCE_DATA *initialData,
                                          ID3D11Texture2D **texture)
{
    requireLive(This, "CreateTexture2D");
    StandInCall &call = logCall(SI_OP_CREATE_TEXTURE2D, This);
    if (desc) {
        // Arguments 0 to 10 follow the order of the descriptor's fields. A null descriptor skips
        // them; createStagingTexture then refuses it with E_INVALIDARG.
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
    HRESULT hr = scriptedResult(SI_OP_CREATE_TEXTURE2D);
    // Both branches cope with a null `texture`: createStagingTexture tests it before writing, and
    // the failure branch writes null only through a pointer that exists.
    if (SUCCEEDED(hr))
        hr = createStagingTexture(entryOf(This)->object, desc, texture);
    else if (texture)
        *texture = nullptr;
    call.result = hr;
    return hr;
}

// CopyResource returns nothing, so misuse can only be reported through violation(). The checks run
// from null, to live, to kind, to device, because the later ones dereference what the earlier ones
// established.
void STDMETHODCALLTYPE copyResource(ID3D11DeviceContext *This, ID3D11Resource *destination,
                                    ID3D11Resource *source)
{
    requireLive(This, "CopyResource");
    StandInCall &call = logCall(SI_OP_COPY_RESOURCE, This);
    // An id of 0 stands for a null resource, and both ids are recorded before the null check
    // returns.
    call.args[0] = destination ? entryOf(destination)->id : 0;
    call.args[1] = source ? entryOf(source)->id : 0;
    if (!destination || !source) {
        violation("CopyResource with a null resource");
        return;
    }
    requireLive(destination, "CopyResource (destination)");
    requireLive(source, "CopyResource (source)");
    Entry *to = entryOf(destination), *from = entryOf(source);
    // Only a frame copied into a staging texture goes on. copyFrame relies on that direction: it
    // reads the duplication from the source and writes the pixel buffer of the destination.
    if (to->iface != SI_STAGING_TEXTURE || from->iface != SI_FRAME_TEXTURE) {
        violation("CopyResource from entry #%d into #%d: expected a frame into a staging texture",
                  from->id, to->id);
        return;
    }
    // Unlike the checks above, a device mismatch is recorded without a return, so the copy still
    // takes place.
    if (to->object->device != entryOf(This)->object->device)
        violation("CopyResource into a staging texture of another device");
    copyFrame(to->object, from->object);
}

HRESULT STDMETHODCALLTYPE getParent(IDXGIDevice *This, REFIID riid, void **parent)
{
    requireLive(This, "GetParent");
    StandInCall &call = logCall(SI_OP_GET_PARENT, This);
    bool adapterAsked = IsEqualGUID(riid, IID_IDXGIAdapter);
    call.args[0] = adapterAsked;
    HRESULT hr = scriptedResult(SI_OP_GET_PARENT);
    // IDXGIAdapter is the one parent offered. A scripted failure is kept as it is, since this
    // applies only while the result is still a success.
    if (SUCCEEDED(hr) && !adapterAsked)
        hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        Object *device = entryOf(This)->object;
        // The adapter is made at the first request and kept on the device, so repeated GetParent
        // calls on one device reach the same adapter object.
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
    // With outputCount 2, indexes 0 and 1 succeed and 2 answers DXGI_ERROR_NOT_FOUND, the code
    // that ends a caller's enumeration loop. The cast is sound because standin_set_outputs keeps
    // the count from going negative.
    if (SUCCEEDED(hr) && index >= static_cast<UINT>(config.outputCount))
        hr = DXGI_ERROR_NOT_FOUND;
    if (SUCCEEDED(hr))
        *output = static_cast<IDXGIOutput *>(
            take(outputObject(entryOf(This)->object, static_cast<int>(index)), SI_OUTPUT));
    else
        *output = nullptr;
    call.result = hr;
    return hr;
}

} // namespace

void buildDeviceVtables()
{
    // A table is prepared as a whole before its own method is assigned, so the assignment is what
    // finally stands in the slot. Keep that order when adding methods.
    prepareVtable(&deviceVtbl, sizeof deviceVtbl, SI_DEVICE);
    deviceVtbl.CreateTexture2D = createTexture2D;
    prepareVtable(&contextVtbl, sizeof contextVtbl, SI_CONTEXT);
    contextVtbl.CopyResource = copyResource;
    prepareVtable(&dxgiDeviceVtbl, sizeof dxgiDeviceVtbl, SI_DXGI_DEVICE);
    dxgiDeviceVtbl.GetParent = getParent;
    prepareVtable(&adapterVtbl, sizeof adapterVtbl, SI_ADAPTER);
    adapterVtbl.EnumOutputs = enumOutputs;
}

} // namespace standin

using namespace standin;

// Creates a device and its immediate context as two linked objects. The result is settled in
// steps: the scripted result first, then the failure set for the driver type, then the parameter
// check. Objects are made only if all three leave a success.
extern "C" HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driverType,
                                            HMODULE software, UINT flags,
                                            const D3D_FEATURE_LEVEL *featureLevels,
                                            UINT featureLevelCount, UINT sdkVersion,
                                            ID3D11Device **device, D3D_FEATURE_LEVEL *featureLevel,
                                            ID3D11DeviceContext **context)
{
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
    // At most six levels are logged, filling arguments 6 to 11, because 12 to 14 record which
    // output pointers were given. A longer list is cut here, but argument 4 still holds its full
    // count.
    for (UINT i = 0; featureLevels && i < featureLevelCount && i < 6; ++i)
        call.args[6 + i] = featureLevels[i];
    call.args[12] = device != nullptr;
    call.args[13] = featureLevel != nullptr;
    call.args[14] = context != nullptr;

    HRESULT hr = scriptedResult(SI_OP_CREATE_DEVICE);
    // A driver type's failure applies only where no result was scripted for this very call.
    if (hr == S_OK && driverType >= 0 && static_cast<int>(driverType) < SI_DRIVER_TYPE_LIMIT)
        hr = config.driverFailure[driverType];
    // Only the default adapter without a software module is supported. An earlier failure is not
    // overwritten, so a test sees the result it set even when the parameters are also wrong.
    if (SUCCEEDED(hr) && (adapter || software || sdkVersion != D3D11_SDK_VERSION))
        hr = E_INVALIDARG;
    // The outputs are cleared before the success branch, so a failed call leaves null in them
    // rather than what the caller had there.
    if (device)
        *device = nullptr;
    if (context)
        *context = nullptr;
    if (SUCCEEDED(hr)) {
        Object *deviceObject = newObject(DeviceObject);
        deviceObject->device = deviceObject;
        Object *contextObject = newObject(ContextObject);
        // copyResource compares this with the device of the staging texture. createTexture2D
        // stores the same device object there, so a copy within one device passes.
        contextObject->device = deviceObject;
        if (device)
            *device = static_cast<ID3D11Device *>(take(deviceObject, SI_DEVICE));
        if (context)
            *context = static_cast<ID3D11DeviceContext *>(take(contextObject, SI_CONTEXT));
        // The first requested level is granted without a check: a list of 11_1, 11_0 yields 11_1.
        // A null or empty list yields 11_0.
        if (featureLevel)
            *featureLevel =
                featureLevels && featureLevelCount ? featureLevels[0] : D3D_FEATURE_LEVEL_11_0;
    }
    call.result = hr;
    return hr;
}
