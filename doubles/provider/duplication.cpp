// The duplication object and the function that replaces Wine's DuplicateOutput.
//
// A duplication holds a reference to its output, to the caller's device and its immediate
// context, and to one frame texture of the output's size made on that device; each delivered
// frame is drawn into that texture and handed out as Wine's own IDXGIResource of it.
#include "internal.h"
#include "platform/duplication_rules.h"

#include <physical_pixels.h>

namespace provider {

// The object's memory belongs to State::duplications, not to its reference count. At zero
// references it lets go of its COM objects but stays allocated, so a later call through a stale
// pointer is recorded as a violation instead of reading freed memory.
class Duplication final : public IDXGIOutputDuplication {
public:
    // Takes over one reference to each of the four objects without adding any; destroy() gives
    // them back.
    Duplication(IDXGIOutput1 *output, ID3D11Device *device, ID3D11DeviceContext *context,
                ID3D11Texture2D *frame, const DXGI_OUTPUT_DESC &desc)
        : output_(output), device_(device), context_(context), frame_(frame), desc_(desc)
    {
    }

    bool live() const { return refs_ > 0; }
    // Null once destroy() has run, so callers check live() as well.
    const IDXGIOutput1 *output() const { return output_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        // The liveness test comes before anything else, so a misuse is logged whatever the
        // arguments are.
        if (!requireLive("QueryInterface"))
            return E_FAIL;
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(riid, __uuidof(IUnknown)) && !IsEqualGUID(riid, __uuidof(IDXGIObject)) &&
            !IsEqualGUID(riid, __uuidof(IDXGIOutputDuplication)))
            return E_NOINTERFACE;
        ++refs_;
        *object = static_cast<IDXGIOutputDuplication *>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        if (!requireLive("AddRef"))
            return 0;
        return ++refs_;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (!requireLive("Release"))
            return 0;
        // destroy() does not delete the object, so refs_ can still be read for the return value.
        if (--refs_ == 0)
            destroy();
        return refs_;
    }

    // IDXGIObject: nothing the library calls.
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void *) override
    {
        return notProvided("SetPrivateData");
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown *) override
    {
        return notProvided("SetPrivateDataInterface");
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT *, void *) override
    {
        return notProvided("GetPrivateData");
    }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void **) override
    {
        return notProvided("GetParent");
    }

    // IDXGIOutputDuplication
    void STDMETHODCALLTYPE GetDesc(DXGI_OUTDUPL_DESC *desc) override
    {
        // A null desc is ignored without a violation, whereas a released duplication is logged.
        if (!requireLive("GetDesc") || !desc)
            return;
        *desc = DXGI_OUTDUPL_DESC();
        desc->ModeDesc.Width = width();
        desc->ModeDesc.Height = height();
        desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        desc->DesktopImageInSystemMemory = FALSE;
    }

    // The rules' refusals first, then a scripted result, then the frame itself: a source that
    // gives none fails the wait as a lost duplication does.
    HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeout, DXGI_OUTDUPL_FRAME_INFO *info,
                                               IDXGIResource **resource) override
    {
        // After destroy() the context and texture pointers are null, so nothing below may run on a
        // released duplication.
        if (!requireLive("AcquireNextFrame"))
            return DXGI_ERROR_ACCESS_LOST;
        // Cleared before any refusal, so a failed call leaves the caller a null resource rather
        // than an old pointer.
        if (resource)
            *resource = nullptr;
        HRESULT hr = platform::argumentsRefusal(info, resource);
        if (SUCCEEDED(hr))
            hr = platform::stateRefusal(rules_);
        if (FAILED(hr))
            return hr;
        State &s = state();
        // Counted only once the rules let the call through: a refused call uses up no scripted
        // wait. The count must precede result(), which looks up the call counted last.
        s.faults.count(Wait);
        hr = s.faults.result(Wait);
        // Only a scripted timeout spends the caller's waiting time; other scripted results and
        // frames come at once.
        if (hr == DXGI_ERROR_WAIT_TIMEOUT)
            Sleep(timeout);
        // A scripted failure skips the drawing, so the frame sequence advances only for frames
        // actually drawn.
        if (SUCCEEDED(hr) && !drawFrame(context_, frame_, desc_.DesktopCoordinates))
            hr = DXGI_ERROR_ACCESS_LOST;
        // QueryInterface gives the caller a reference of its own to the texture, apart from the
        // one in frame_. The same texture serves every frame, so a later acquire overwrites its
        // pixels.
        if (SUCCEEDED(hr))
            hr = frame_->QueryInterface(__uuidof(IDXGIResource),
                                        reinterpret_cast<void **>(resource));
        // Recorded after the last step that can fail, so a frame counts as held only if the caller
        // received its resource. A failed drawing marks the duplication lost here.
        platform::acquireEnded(&rules_, hr);
        if (FAILED(hr))
            return hr;
        *info = DXGI_OUTDUPL_FRAME_INFO();
        // A nonzero present time tells the caller that the desktop image itself was updated; zero
        // would mean that it was not.
        QueryPerformanceCounter(&info->LastPresentTime);
        info->AccumulatedFrames = 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFrameDirtyRects(UINT, RECT *, UINT *) override
    {
        return notProvided("GetFrameDirtyRects");
    }
    HRESULT STDMETHODCALLTYPE GetFrameMoveRects(UINT, DXGI_OUTDUPL_MOVE_RECT *, UINT *) override
    {
        return notProvided("GetFrameMoveRects");
    }
    HRESULT STDMETHODCALLTYPE GetFramePointerShape(UINT, void *, UINT *,
                                                   DXGI_OUTDUPL_POINTER_SHAPE_INFO *) override
    {
        return notProvided("GetFramePointerShape");
    }
    // The desktop image is not in system memory, so mapping it is unsupported, as documented.
    HRESULT STDMETHODCALLTYPE MapDesktopSurface(DXGI_MAPPED_RECT *) override
    {
        return requireLive("MapDesktopSurface") ? DXGI_ERROR_UNSUPPORTED : DXGI_ERROR_ACCESS_LOST;
    }
    HRESULT STDMETHODCALLTYPE UnMapDesktopSurface() override
    {
        return requireLive("UnMapDesktopSurface") ? DXGI_ERROR_UNSUPPORTED : DXGI_ERROR_ACCESS_LOST;
    }

    HRESULT STDMETHODCALLTYPE ReleaseFrame() override
    {
        if (!requireLive("ReleaseFrame"))
            return DXGI_ERROR_ACCESS_LOST;
        // Only the state changes: the caller's reference to the resource is the caller's own to
        // release.
        return platform::releaseFrame(&rules_);
    }

private:
    UINT width() const
    {
        return static_cast<UINT>(desc_.DesktopCoordinates.right - desc_.DesktopCoordinates.left);
    }
    UINT height() const
    {
        return static_cast<UINT>(desc_.DesktopCoordinates.bottom - desc_.DesktopCoordinates.top);
    }

    // A frame still held ends with its duplication.
    void destroy()
    {
        // Cleared only if it is still this texture, since a newer duplication may have put its own
        // there.
        if (state().lastFrame == frame_)
            state().lastFrame = nullptr;
        frame_->Release();
        context_->Release();
        device_->Release();
        output_->Release();
        frame_ = nullptr;
        context_ = nullptr;
        device_ = nullptr;
        // Together with refs_ at zero, this frees the output to be duplicated again.
        output_ = nullptr;
        rules_.holding = false;
    }

    // Logs the misuse and returns false, leaving each method to choose its own failure value.
    bool requireLive(const char *method)
    {
        if (refs_ > 0)
            return true;
        violation("IDXGIOutputDuplication::%s on a released duplication", method);
        return false;
    }

    // Makes no liveness test: the call is a violation either way, and it is logged as this one.
    HRESULT notProvided(const char *method)
    {
        violation("IDXGIOutputDuplication::%s called: the library is not to call it", method);
        return E_NOTIMPL;
    }

    // The first reference is the one duplicateOutput hands to its caller.
    ULONG refs_ = 1;
    IDXGIOutput1 *output_;
    ID3D11Device *device_;
    ID3D11DeviceContext *context_;
    ID3D11Texture2D *frame_;
    // Read once at creation: the texture's size, GetDesc and the area drawn all come from this
    // copy, so they agree with one another.
    DXGI_OUTPUT_DESC desc_;
    platform::DuplicationState rules_;
};

// Defined after Duplication because destroying the owned duplications needs the complete type.
State::State() = default;
State::~State() = default;

bool isLive(const Duplication &duplication) { return duplication.live(); }

namespace {

// The frame texture a duplication hands out: as a real duplication's, a GPU texture the caller
// can copy from but not map.
HRESULT createFrameTexture(ID3D11Device *device, const RECT &desktop, ID3D11Texture2D **frame)
{
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(desktop.right - desktop.left);
    desc.Height = static_cast<UINT>(desktop.bottom - desktop.top);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    // Made without initial data, so the texture has no defined picture until drawFrame fills it in
    // the first successful acquire.
    return device->CreateTexture2D(&desc, nullptr, frame);
}

} // namespace

// The rules' refusals first, then the platform's own failures as they come.
HRESULT STDMETHODCALLTYPE duplicateOutput(IDXGIOutput1 *output, IUnknown *device,
                                          IDXGIOutputDuplication **duplication)
{
    if (duplication)
        *duplication = nullptr;
    State &s = state();
    ID3D11Device *d3dDevice = nullptr;
    // Success adds a reference to d3dDevice, which each failing path below must release; on
    // success it passes to the Duplication.
    const bool deviceValid =
        device && SUCCEEDED(device->QueryInterface(__uuidof(ID3D11Device),
                                                   reinterpret_cast<void **>(&d3dDevice)));
    bool duplicated = false;
    // Released duplications remain in the list, so the live() test is what lets an output be
    // duplicated again after its release.
    for (const auto &existing : s.duplications)
        duplicated = duplicated || (existing->live() && existing->output() == output);
    HRESULT hr = platform::duplicateRefusal(duplication, deviceValid, duplicated);
    if (FAILED(hr)) {
        // The refusal may be about the destination or the output while the device was valid, so
        // its reference may need returning.
        if (d3dDevice)
            d3dDevice->Release();
        return hr;
    }
    DXGI_OUTPUT_DESC desc;
    {
        // Frames are physical pixels, whichever thread duplicates.
        const host::PhysicalPixels physical;
        hr = output->GetDesc(&desc);
    }
    ID3D11Texture2D *frame = nullptr;
    if (SUCCEEDED(hr))
        hr = createFrameTexture(d3dDevice, desc.DesktopCoordinates, &frame);
    // Reached by a failure of GetDesc or of the texture's creation; in both cases the device is
    // the only reference to return.
    if (FAILED(hr)) {
        d3dDevice->Release();
        return hr;
    }
    ID3D11DeviceContext *context = nullptr;
    // GetImmediateContext adds a reference, as does the AddRef below; with the device and the new
    // texture they make up the four that destroy() releases.
    d3dDevice->GetImmediateContext(&context);
    output->AddRef();
    // The list owns each object through a pointer of its own, so the address given to the caller
    // survives the list's growth.
    s.duplications.push_back(
        std::make_unique<Duplication>(output, d3dDevice, context, frame, desc));
    // Set only on success, so a refused call leaves the previous values. This is the pointer the
    // caller passed, not the ID3D11Device queried from it.
    s.lastDevice = device;
    s.lastOutput = output;
    s.lastFrame = frame;
    *duplication = s.duplications.back().get();
    s.lastDuplication = *duplication;
    return S_OK;
}

} // namespace provider
