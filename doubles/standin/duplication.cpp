// Desktop duplication: the duplication, the desktop image it hands out (as IDXGIResource and
// ID3D11Texture2D), and the staging texture with its IDXGISurface.
//
// The duplication's documented rules are the fake platform's (platform/duplication_rules.h);
// beyond them, an output the adapter does not drive, or one not attached to the desktop, cannot
// be duplicated (DXGI_ERROR_UNSUPPORTED). A scripted fault of a call whose arguments are valid
// is its result whatever the duplication holds: a test scripts it to see what the caller does.
#include "internal.h"
#include "high_memory.h"
#include "platform/pattern.h"

#include <cstring>

namespace standin {
namespace {

// One table per interface, filled by buildDuplicationVtables. The frame's texture and the staging
// texture have separate tables although both are ID3D11Texture2D.
IDXGIOutputDuplicationVtbl duplicationVtbl;
IDXGIResourceVtbl resourceVtbl;
ID3D11Texture2DVtbl frameTextureVtbl;
ID3D11Texture2DVtbl stagingTextureVtbl;
IDXGISurfaceVtbl surfaceVtbl;

// Objects outlive their references, so a non-null pointer does not mean the object is in use. The
// view is null for an interface that was never handed out, and its count is 0 once released.
bool isLive(Object *object, int iface)
{
    return object && object->views[iface] && object->views[iface]->refs > 0;
}

// The desktop image of this duplication at the given size; a new size is a new surface.
Object *desktopImage(Object *duplication, UINT width, UINT height)
{
    // A reference to the duplication's own pointer, so that assigning a new object below also
    // replaces the current image. The former image still points to the duplication, which is how
    // copyFrame recognises it as outdated.
    Object *&frame = duplication->frame;
    if (!frame || frame->width != width || frame->height != height) {
        frame = newObject(FrameObject);
        frame->width = width;
        frame->height = height;
        frame->device = duplication->device;
        frame->duplication = duplication;
    }
    return frame;
}

// The frame info of a frame as the outcome scripts it.
void describeFrame(int kind, DXGI_OUTDUPL_FRAME_INFO *info)
{
    *info = DXGI_OUTDUPL_FRAME_INFO();
    switch (kind) {
    case SI_INFO_POINTER_ONLY:
        // LastPresentTime and AccumulatedFrames stay 0, which is how the platform marks an update
        // of the pointer alone. The sequence number serves as a time that grows with each frame.
        info->LastMouseUpdateTime.QuadPart = frameSequence;
        info->PointerPosition.Position.x = 17;
        info->PointerPosition.Position.y = 23;
        info->PointerPosition.Visible = TRUE;
        break;
    case SI_INFO_GARBAGE:
        // Every byte is set, so flags, counts and times all hold meaningless values although the
        // wait itself succeeds.
        std::memset(info, 0xDB, sizeof *info);
        break;
    default:
        info->LastPresentTime.QuadPart = frameSequence;
        info->AccumulatedFrames = 1;
    }
}

void deliverFrame(Object *duplication, const WaitOutcome &outcome, DXGI_OUTDUPL_FRAME_INFO *info,
                  IDXGIResource **resource)
{
    Object *frame = desktopImage(duplication, outcome.width, outcome.height);
    // Incremented before describeFrame, which uses the new number as the frame's time; the first
    // frame therefore has time 1 and not 0, which would read as no new image.
    frame->sequence = ++frameSequence;
    describeFrame(outcome.frameInfo, info);
    *resource = static_cast<IDXGIResource *>(take(frame, SI_FRAME_RESOURCE));
}

// What the wait of this duplication ends with, scripted or not: the next queued outcome, or a
// frame of the output's desktop (a time-out for a desktop of 0 x 0). In screen mode the image
// is read now, and a screen it cannot read fails the wait.
WaitOutcome nextOutcome(Object *duplication)
{
    const int index = duplication->index;
    RECT monitor, work;
    monitorRects(index, &monitor, &work);
    WaitOutcome outcome = {S_OK, false, static_cast<UINT>(monitor.right - monitor.left),
                           static_cast<UINT>(monitor.bottom - monitor.top)};
    const OutputConfig &output = config.outputs[index];
    // A set desktop size replaces the monitor's. It need not match the monitor rectangle, and a
    // zero on either side turns the wait into a time-out.
    if (output.desktopSet) {
        outcome.width = output.desktopWidth;
        outcome.height = output.desktopHeight;
        if (!outcome.width || !outcome.height)
            outcome.hr = DXGI_ERROR_WAIT_TIMEOUT;
    }
    // A queued outcome replaces the default entirely, its size and result included, so a scripted
    // frame is delivered even for a desktop of 0 x 0. Each one is used once.
    if (!config.waits.empty()) {
        outcome = config.waits.front();
        config.waits.pop_front();
    }
    // Read after the queue was consulted, so that the image has the size about to be delivered; a
    // scripted failure does not touch the screen.
    if (SUCCEEDED(outcome.hr) && config.screen)
        outcome.hr = readScreen(desktopImage(duplication, outcome.width, outcome.height));
    return outcome;
}

// Refusals are weighed in a fixed order: null arguments, then a scripted result, then the state of
// the duplication, and only then the outcome of the wait itself. The time-out is logged and not
// slept.
HRESULT STDMETHODCALLTYPE acquireNextFrame(IDXGIOutputDuplication *This, UINT timeout,
                                           DXGI_OUTDUPL_FRAME_INFO *info, IDXGIResource **resource)
{
    requireLive(This, "AcquireNextFrame");
    StandInCall &call = logCall(SI_OP_ACQUIRE_NEXT_FRAME, This);
    call.args[0] = static_cast<int>(timeout);
    call.args[1] = info != nullptr;
    call.args[2] = resource != nullptr;
    Object *duplication = entryOf(This)->object;
    if (resource)
        *resource = nullptr;
    const HRESULT scripted = scriptedResult(SI_OP_ACQUIRE_NEXT_FRAME);
    HRESULT hr = platform::argumentsRefusal(info, resource);
    if (SUCCEEDED(hr))
        hr = scripted;
    if (SUCCEEDED(hr))
        hr = platform::stateRefusal(duplication->state);
    // nextOutcome runs only if nothing has refused the call, so a refused wait leaves the queue
    // untouched for the next one.
    const WaitOutcome outcome =
        SUCCEEDED(hr) ? nextOutcome(duplication) : WaitOutcome{hr, false, 0, 0};
    hr = outcome.hr;
    // Told of every result, failures included, because later calls are judged by this state:
    // stateRefusal here, and the holding flag in copyFrame.
    platform::acquireEnded(&duplication->state, hr);
    if (SUCCEEDED(hr))
        deliverFrame(duplication, outcome, info, resource);
    // Some drivers hand out a resource with a failure; the caller must release it.
    else if (outcome.withResource)
        *resource = static_cast<IDXGIResource *>(
            take(desktopImage(duplication, outcome.width ? outcome.width : 1,
                              outcome.height ? outcome.height : 1),
                 SI_FRAME_RESOURCE));
    call.result = hr;
    return hr;
}

// A scripted failure leaves the state alone, so a frame that was held still counts as held
// afterwards.
HRESULT STDMETHODCALLTYPE releaseFrame(IDXGIOutputDuplication *This)
{
    requireLive(This, "ReleaseFrame");
    StandInCall &call = logCall(SI_OP_RELEASE_FRAME, This);
    Object *duplication = entryOf(This)->object;
    HRESULT hr = scriptedResult(SI_OP_RELEASE_FRAME);
    if (SUCCEEDED(hr))
        hr = platform::releaseFrame(&duplication->state);
    call.result = hr;
    return hr;
}

void describe(Object *texture, D3D11_TEXTURE2D_DESC *desc)
{
    *desc = D3D11_TEXTURE2D_DESC();
    desc->Width = texture->width;
    desc->Height = texture->height;
    desc->MipLevels = 1;
    desc->ArraySize = 1;
    desc->Format = texture->format;
    desc->SampleDesc.Count = 1;
    // Only the staging texture reports CPU access; the desktop image is described as a
    // default-usage texture, which a caller has to copy before it can read the pixels.
    if (texture->kind == StagingObject) {
        desc->Usage = D3D11_USAGE_STAGING;
        desc->CPUAccessFlags = texture->cpuAccess;
    } else {
        desc->Usage = D3D11_USAGE_DEFAULT;
        desc->BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    }
}

void STDMETHODCALLTYPE textureGetDesc(ID3D11Texture2D *This, D3D11_TEXTURE2D_DESC *desc)
{
    requireLive(This, "ID3D11Texture2D::GetDesc");
    logCall(SI_OP_TEXTURE_GET_DESC, This);
    describe(entryOf(This)->object, desc);
}

// Checks run from the script to the arguments, the mapped state and the access flags; `mapped` is
// written only when all of them pass.
HRESULT STDMETHODCALLTYPE surfaceMap(IDXGISurface *This, DXGI_MAPPED_RECT *mapped, UINT flags)
{
    requireLive(This, "Map");
    StandInCall &call = logCall(SI_OP_MAP, This);
    call.args[0] = static_cast<int>(flags);
    Object *texture = entryOf(This)->object;
    HRESULT hr = scriptedResult(SI_OP_MAP);
    if (SUCCEEDED(hr) && !mapped)
        hr = E_INVALIDARG;
    // One mapping at a time: a second Map without an Unmap between them is refused, and the first
    // stays in force.
    if (SUCCEEDED(hr) && texture->mapped)
        hr = DXGI_ERROR_INVALID_CALL;
    if (SUCCEEDED(hr) && (flags & DXGI_MAP_READ) && !(texture->cpuAccess & D3D11_CPU_ACCESS_READ))
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        texture->mapped = true;
        // Points straight into the vector. The address holds because the vector is sized once at
        // creation and given up only when no view of the texture has references left.
        mapped->pBits = texture->pixels.data();
        // An address above 4 GiB cannot survive being cut to 32 bits, so a caller that stores it
        // too narrowly does not get by unnoticed; memory below that limit would hide the mistake.
        if (mapped->pBits && !high_memory::above(mapped->pBits))
            violation("staging memory of %s #%d mapped at %p, below 4 GiB",
                      standin_iface_name(entryOf(This)->iface), entryOf(This)->id,
                      static_cast<void *>(mapped->pBits));
        mapped->Pitch = static_cast<INT>(texture->pitch);
    }
    call.result = hr;
    return hr;
}

HRESULT STDMETHODCALLTYPE surfaceUnmap(IDXGISurface *This)
{
    requireLive(This, "Unmap");
    StandInCall &call = logCall(SI_OP_UNMAP, This);
    Object *texture = entryOf(This)->object;
    HRESULT hr = scriptedResult(SI_OP_UNMAP);
    if (SUCCEEDED(hr) && !texture->mapped)
        hr = DXGI_ERROR_INVALID_CALL;
    // Cleared whatever the result, so after a scripted failure of Unmap the texture can be mapped
    // again.
    texture->mapped = false;
    call.result = hr;
    return hr;
}

} // namespace

// The platform's documented refusals are checked before those of this output, so a bad argument is
// reported as such even on an output that cannot be duplicated.
HRESULT duplicateOutput(IDXGIOutput1 *This, IUnknown *device, IDXGIOutputDuplication **out)
{
    StandInCall &call = logCall(SI_OP_DUPLICATE_OUTPUT, This);
    int deviceId = device ? standin_entry_of(device) : 0;
    // A pointer to anything other than a device is treated like no device at all, and logged as 0.
    if (deviceId && standin_entry_iface(deviceId) != SI_DEVICE)
        deviceId = 0;
    call.args[0] = deviceId;
    Object *output = entryOf(This)->object;
    HRESULT hr = scriptedResult(SI_OP_DUPLICATE_OUTPUT);
    // The id is tested first, so entryOf is not called here for a null pointer or one that is not
    // a device. A released device counts as none, and a duplication of this output that is still
    // referenced is passed on as already existing.
    if (SUCCEEDED(hr))
        hr = platform::duplicateRefusal(out, deviceId && entryOf(device)->refs > 0,
                                        isLive(output->duplication, SI_DUPLICATION));
    if (SUCCEEDED(hr) &&
        (!drivesOutputs(output->adapter->adapterIndex) || !config.outputs[output->index].attached))
        hr = DXGI_ERROR_UNSUPPORTED;
    if (out)
        *out = nullptr;
    if (SUCCEEDED(hr)) {
        Object *duplication = newObject(DuplicationObject);
        duplication->index = output->index;
        duplication->output = output;
        duplication->device = entryOf(device)->object;
        // The output remembers its newest duplication even after release; isLive then tells
        // whether it still stands in the way of another.
        output->duplication = duplication;
        *out = static_cast<IDXGIOutputDuplication *>(take(duplication, SI_DUPLICATION));
    }
    call.result = hr;
    return hr;
}

HRESULT createStagingTexture(Object *device, const D3D11_TEXTURE2D_DESC *desc,
                             ID3D11Texture2D **out)
{
    if (!desc || !out)
        return E_INVALIDARG;
    *out = nullptr;
    // The rules of the real platform for a CPU-readable texture.
    bool valid = desc->Width >= 1 && desc->Width <= 16384 && desc->Height >= 1 &&
                 desc->Height <= 16384 && desc->MipLevels == 1 && desc->ArraySize == 1 &&
                 desc->SampleDesc.Count == 1 && desc->SampleDesc.Quality == 0 &&
                 desc->Usage == D3D11_USAGE_STAGING && desc->BindFlags == 0 &&
                 (desc->CPUAccessFlags & (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)) &&
                 desc->MiscFlags == 0;
    if (!valid)
        return E_INVALIDARG;
    Object *texture = newObject(StagingObject);
    texture->device = device;
    texture->width = desc->Width;
    texture->height = desc->Height;
    texture->format = desc->Format;
    texture->cpuAccess = desc->CPUAccessFlags;
    // An alignment of 0 means none and becomes 1, since the next line divides by it.
    UINT align = config.pitchAlign ? config.pitchAlign : 1;
    // Rounds the row of 4-byte pixels up to the alignment, then adds the extra: width 5, alignment
    // 16 and extra 8 give 20, then 32, then a pitch of 40. A caller that assumes width * 4 reads
    // the wrong rows.
    texture->pitch = (desc->Width * 4 + align - 1) / align * align + config.pitchExtra;
    // The product is formed in size_t, so a large pitch does not overflow 32 bits. The 0xEE fill
    // makes pixels that were never copied differ from zeroed memory.
    texture->pixels.assign(static_cast<size_t>(texture->pitch) * desc->Height, 0xEE);
    *out = static_cast<ID3D11Texture2D *>(take(texture, SI_STAGING_TEXTURE));
    return S_OK;
}

void dropDesktopImage(Object *duplication)
{
    // Swapping with an empty vector gives the memory back at once; clear() would keep the
    // capacity.
    if (duplication->frame)
        std::vector<unsigned char>().swap(duplication->frame->pixels);
}

void dropStagingPixels(Object *staging)
{
    // The texture and its surface are views of one object, so the pixels have to stay until
    // neither has a reference: a caller may release the texture and go on reading through the
    // surface.
    for (const Entry *view : staging->views)
        if (view && view->refs > 0)
            return;
    std::vector<unsigned char>().swap(staging->pixels);
}

void copyFrame(Object *staging, Object *frame)
{
    // This violation and the next are recorded without stopping the copy, so one call can report
    // both.
    if (staging->mapped)
        violation("CopyResource into a mapped staging texture");
    // The frame has to be the duplication's current image and still be held. An image replaced
    // after a size change fails the last test even while a newer frame is held.
    if (!frame->duplication || !frame->duplication->state.holding ||
        frame->duplication->frame != frame)
        violation("CopyResource from a frame that is no longer acquired");
    // Here the copy does stop: the drawing below writes rows of the frame's size, which would run
    // past the end of a smaller staging buffer.
    if (staging->width != frame->width || staging->height != frame->height ||
        staging->format != frame->format) {
        violation("CopyResource between textures of different sizes or formats (%ux%u <- %ux%u)",
                  staging->width, staging->height, frame->width, frame->height);
        return;
    }
    // Taken over even when pixel copying is switched off, so the staging texture still tells which
    // frame it stands for.
    staging->sequence = frame->sequence;
    if (!config.copyPixels || staging->pixels.empty()) // empty once released: already a violation
        return;
    if (config.screen)
        return copyScreen(staging, frame);
    // The pattern follows from position and sequence number alone, so it is drawn directly into
    // the staging memory and the frame needs no pixels of its own.
    platform::drawPattern(staging->pixels.data(), staging->pitch, frame->width, frame->height,
                          frame->sequence);
}

void buildDuplicationVtables()
{
    prepareVtable(&duplicationVtbl, sizeof duplicationVtbl, SI_DUPLICATION);
    duplicationVtbl.AcquireNextFrame = acquireNextFrame;
    duplicationVtbl.ReleaseFrame = releaseFrame;
    prepareVtable(&resourceVtbl, sizeof resourceVtbl, SI_FRAME_RESOURCE);
    prepareVtable(&frameTextureVtbl, sizeof frameTextureVtbl, SI_FRAME_TEXTURE);
    frameTextureVtbl.GetDesc = textureGetDesc;
    prepareVtable(&stagingTextureVtbl, sizeof stagingTextureVtbl, SI_STAGING_TEXTURE);
    // Both texture tables share textureGetDesc, because describe() tells the two apart by the kind
    // of the object.
    stagingTextureVtbl.GetDesc = textureGetDesc;
    prepareVtable(&surfaceVtbl, sizeof surfaceVtbl, SI_STAGING_SURFACE);
    surfaceVtbl.Map = surfaceMap;
    surfaceVtbl.Unmap = surfaceUnmap;
}

} // namespace standin
