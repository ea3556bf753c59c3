// The IUnknown methods every stand-in interface shares: AddRef and Release on the ledger entry,
// QueryInterface by the routes between the interfaces of one object.
#include "internal.h"

namespace standin {
namespace {

ULONG STDMETHODCALLTYPE addRef(IUnknown *This)
{
    Entry *entry = entryOf(This);
    logCall(SI_OP_ADDREF, This);
    violation("AddRef on %s #%d: the library is not to add references",
              standin_iface_name(entry->iface), entry->id);
    return handOut(entry);
}

ULONG STDMETHODCALLTYPE release(IUnknown *This)
{
    Entry *entry = entryOf(This);
    StandInCall &call = logCall(SI_OP_RELEASE, This);
    if (entry->refs == 0)
        violation("Release past zero on %s #%d", standin_iface_name(entry->iface), entry->id);
    else if (--entry->refs == 0 && entry->iface == SI_DUPLICATION)
        dropDesktopImage(entry->object);
    else if (entry->refs == 0 && entry->object->kind == StagingObject)
        dropStagingPixels(entry->object);
    call.args[0] = entry->refs;
    call.result = entry->refs;
    return entry->refs;
}

HRESULT STDMETHODCALLTYPE queryInterfaceMethod(IUnknown *This, REFIID riid, void **out)
{
    requireLive(This, "QueryInterface");
    return queryInterface(This, riid, out);
}

// Which interface of an object a QueryInterface may reach, and the operation it is logged as.
struct QueryRoute {
    int from;
    const IID *iid;
    int to;
    int op;
};
const QueryRoute queryRoutes[] = {
    {SI_DEVICE, &IID_IDXGIDevice, SI_DXGI_DEVICE, SI_OP_QUERY_DXGI_DEVICE},
    {SI_OUTPUT, &IID_IDXGIOutput1, SI_OUTPUT1, SI_OP_QUERY_OUTPUT1},
    {SI_OUTPUT, &IID_IDXGIOutput6, SI_OUTPUT6, SI_OP_QUERY_OUTPUT6},
    {SI_FRAME_RESOURCE, &IID_ID3D11Texture2D, SI_FRAME_TEXTURE, SI_OP_QUERY_TEXTURE2D},
    {SI_STAGING_TEXTURE, &IID_IDXGISurface, SI_STAGING_SURFACE, SI_OP_QUERY_SURFACE},
};

int queryOp(const IID &riid)
{
    for (const QueryRoute &route : queryRoutes)
        if (IsEqualGUID(riid, *route.iid))
            return route.op;
    return SI_OP_QUERY_OTHER;
}

} // namespace

HRESULT queryInterface(IUnknown *This, REFIID riid, void **out)
{
    Entry *entry = entryOf(This);
    int op = queryOp(riid);
    StandInCall &call = logCall(op, This);
    HRESULT hr = scriptedResult(op);
    const QueryRoute *route = nullptr;
    for (const QueryRoute &candidate : queryRoutes)
        if (candidate.from == entry->iface && IsEqualGUID(riid, *candidate.iid))
            route = &candidate;
    if (SUCCEEDED(hr) && !route)
        hr = E_NOINTERFACE;
    if (out)
        *out = SUCCEEDED(hr) ? take(entry->object, route->to) : nullptr;
    call.result = hr;
    return hr;
}

void setUnknownMethods(void *vtbl)
{
    IUnknownVtbl *unknown = static_cast<IUnknownVtbl *>(vtbl);
    unknown->QueryInterface = queryInterfaceMethod;
    unknown->AddRef = addRef;
    unknown->Release = release;
}

} // namespace standin
