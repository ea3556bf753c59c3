/*
 * Predicts what each export returns, which platform calls it makes and in what order, and which
 * interfaces it holds afterwards. Modelled steps are appended to calls_, and those that can fail
 * ask Faults whether this call is scripted to; the outcome moves state_ along. init sets up the
 * device, output and duplication, capture moves the duplication between Absent, Idle and Holding,
 * and pause drops it. held and nextFrameSize only read the result.
 */
#include "model.h"

#include <d3dcommon.h>

namespace model {

Faults::Faults(const std::vector<Fault> &scripted, const std::vector<DriverFault> &drivers)
    : scripted_(scripted), drivers_(drivers), hit_(scripted.size()), driverHit_(drivers.size())
{
}

// Counts calls per operation from one, so nth 2 hits the second call of that op, whatever other
// operations ran between. The first matching entry wins, and a later duplicate is not marked as
// hit.
HRESULT Faults::next(int op)
{
    int number = ++calls_[op];
    for (size_t i = 0; i < scripted_.size(); ++i) {
        if (scripted_[i].op == op && scripted_[i].nth == number) {
            hit_[i] = true;
            return scripted_[i].hr;
        }
    }
    return S_OK;
}

HRESULT Faults::driver(int type)
{
    // The stand-in keeps the last one set for a type.
    for (size_t i = drivers_.size(); i-- > 0;) {
        if (drivers_[i].type == type) {
            driverHit_[i] = true;
            return drivers_[i].hr;
        }
    }
    return S_OK;
}

Model::Model(int version) : version_(version)
{
    for (int i = 0; i < SI_MAX_OUTPUTS; ++i) {
        RECT monitor;
        standin_output_rects(i, &monitor, nullptr, nullptr);
        desktop_[i] = {monitor.right - monitor.left, monitor.bottom - monitor.top};
    }
}

bool Model::call(Faults &faults, int op, int arg)
{
    calls_.push_back({op, arg});
    return SUCCEEDED(faults.next(op));
}

// The driver types in the order the library tries them; a driver type's failure applies only to
// a call for which nothing was scripted.
bool Model::createDevice(Faults &faults)
{
    const int order[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_REFERENCE};
    for (int type : order) {
        calls_.push_back({SI_OP_CREATE_DEVICE, type});
        // Each attempt counts as a call of its own: a fault on nth 1 fails only the hardware type,
        // and WARP is then call 2.
        HRESULT hr = faults.next(SI_OP_CREATE_DEVICE);
        if (hr == S_OK)
            hr = faults.driver(type);
        if (SUCCEEDED(hr))
            return true;
    }
    return false;
}

bool Model::enumerate(Faults &faults, int index)
{
    // The call is recorded and counted even for an index out of range. The unsigned cast turns -1
    // into a huge number, so negative indexes fail as well.
    return call(faults, SI_OP_ENUM_OUTPUTS, index) &&
           static_cast<unsigned>(index) < static_cast<unsigned>(outputs_);
}

long Model::init(Faults &faults, int &outputIndex, RECT &monitorRect)
{
    return version_ == 2 ? initVersion2(faults, outputIndex, monitorRect) : initVersion1(faults);
}

long Model::initVersion2(Faults &faults, int &outputIndex, RECT &monitorRect)
{
    State &s = state_;
    // The stage survives a failed init, so a retry resumes at the step that failed: at stage 1 the
    // device is not created again.
    if (s.stage == 0) {
        if (!createDevice(faults))
            return VITRINE_INIT_NO_DEVICE;
        s.stage = 1;
    }
    if (s.stage == 1) {
        if (!call(faults, SI_OP_QUERY_DXGI_DEVICE))
            return VITRINE_INIT_NO_DXGI_DEVICE;
        s.stage = 2;
    }
    if (s.stage == 2) {
        if (!call(faults, SI_OP_GET_PARENT))
            return VITRINE_INIT_NO_ADAPTER;
        s.stage = 3;
    }
    // The old duplication goes before the new output is looked up, but output1 is kept until the
    // monitor is known, so after a failure in between capture can still duplicate the earlier
    // output.
    s.duplication = Duplication::Absent;
    s.output = -1;
    if (!enumerate(faults, outputIndex)) {
        if (outputIndex == 0)
            return VITRINE_INIT_NO_OUTPUT;
        // With two outputs, a request for 7 enumerates 7, then 0. The caller's index becomes 0
        // even if that second lookup fails.
        outputIndex = 0;
        if (!enumerate(faults, 0))
            return VITRINE_INIT_NO_OUTPUT;
    }
    s.output = outputIndex;
    if (!call(faults, SI_OP_OUTPUT_GET_DESC))
        return VITRINE_INIT_NO_OUTPUT_DESC;
    if (!call(faults, SI_OP_GET_MONITOR_INFO, sizeof(MONITORINFO)) || bogus_[s.output])
        return VITRINE_INIT_NO_MONITOR_INFO;
    standin_output_rects(s.output, &monitorRect, nullptr, nullptr);
    s.output1 = -1;
    if (!call(faults, SI_OP_QUERY_OUTPUT1))
        return VITRINE_INIT_NO_OUTPUT1;
    s.output1 = s.output;
    // A failed duplication still gives VITRINE_OK; capture tries again from output1.
    if (call(faults, SI_OP_DUPLICATE_OUTPUT)) {
        s.duplication = Duplication::Idle;
        s.duplicationIndex = s.output1;
    }
    return VITRINE_OK;
}

long Model::initVersion1(Faults &faults)
{
    State &s = state_;
    // Version 1 starts over on each init instead of resuming at a stage.
    s = State();
    if (!createDevice(faults))
        return VITRINE_INIT_NO_DEVICE;
    s.stage = 1;
    if (!call(faults, SI_OP_QUERY_DXGI_DEVICE))
        return VITRINE_INIT_NO_DXGI_DEVICE;
    if (!call(faults, SI_OP_GET_PARENT))
        return VITRINE_INIT_NO_ADAPTER;
    if (!enumerate(faults, 0))
        return VITRINE_INIT_NO_OUTPUT;
    if (!call(faults, SI_OP_QUERY_OUTPUT1))
        return VITRINE_INIT_NO_OUTPUT1;
    s.output1 = 0;
    if (call(faults, SI_OP_DUPLICATE_OUTPUT)) {
        s.duplication = Duplication::Idle;
        s.duplicationIndex = 0;
    }
    return VITRINE_OK;
}

int Model::capture(Faults &faults, int &width, int &height, bool &bufferWritten)
{
    State &s = state_;
    bufferWritten = false;
    if (s.duplication == Duplication::Absent) {
        // Nothing to duplicate from: -2, and no platform call at all.
        if (s.output1 < 0)
            return VITRINE_CAPTURE_NO_DUPLICATION;
        if (!call(faults, SI_OP_DUPLICATE_OUTPUT))
            return VITRINE_CAPTURE_NO_DUPLICATION;
        s.duplication = Duplication::Idle;
        s.duplicationIndex = s.output1;
    }
    // A ReleaseFrame that fails leaves the platform's frame acquired, and the wait then fails.
    if (call(faults, SI_OP_RELEASE_FRAME) && s.duplication == Duplication::Holding)
        s.duplication = Duplication::Idle;

    calls_.push_back({SI_OP_ACQUIRE_NEXT_FRAME, 40});
    HRESULT hr = faults.next(SI_OP_ACQUIRE_NEXT_FRAME);
    Size frame;
    int frameInfo = SI_INFO_PRESENTED;
    if (SUCCEEDED(hr)) {
        // Only one frame can be acquired at a time, so one still held fails the wait, and the
        // queued waits_ stay untouched.
        if (s.duplication == Duplication::Holding) {
            hr = DXGI_ERROR_INVALID_CALL;
        } else if (!waits_.empty()) {
            hr = waits_.front().hr;
            frame = waits_.front().frame;
            frameInfo = waits_.front().frameInfo;
            waits_.pop_front();
        } else {
            frame = desktop_[s.duplicationIndex];
            hr = frame.width && frame.height ? S_OK : DXGI_ERROR_WAIT_TIMEOUT;
        }
    }
    if (FAILED(hr)) {
        if (hr == DXGI_ERROR_WAIT_TIMEOUT)
            return VITRINE_CAPTURE_TIMEOUT;
        // A failure other than a timeout loses the duplication, and the next capture has to
        // duplicate again; a timeout keeps it.
        s.duplication = Duplication::Absent;
        return VITRINE_CAPTURE_WAIT_FAILED;
    }
    s.duplication = Duplication::Holding;
    ++sequence_;
    frameInfo_ = frameInfo;

    if (!call(faults, SI_OP_QUERY_TEXTURE2D))
        return VITRINE_CAPTURE_NO_FRAME_TEXTURE;
    calls_.push_back({SI_OP_TEXTURE_GET_DESC, 0});
    // The new size goes back to the caller without pixels. The frame stays held, and the next
    // capture releases it before waiting for another.
    if (width != frame.width || height != frame.height) {
        s.staging = false;
        width = frame.width;
        height = frame.height;
        return VITRINE_CAPTURE_SIZE_CHANGED;
    }
    if (s.staging)
        calls_.push_back({SI_OP_TEXTURE_GET_DESC, kOptionalCall});
    if (s.staging && !(s.stagingSize == frame))
        s.staging = false;
    if (!s.staging) {
        if (!call(faults, SI_OP_CREATE_TEXTURE2D))
            return VITRINE_CAPTURE_STAGING_FAILED;
        s.staging = true;
        s.stagingSize = frame;
    }
    calls_.push_back({SI_OP_COPY_RESOURCE, 0});
    if (!call(faults, SI_OP_QUERY_SURFACE))
        return VITRINE_CAPTURE_NO_STAGING_SURFACE;
    if (!call(faults, SI_OP_MAP))
        return VITRINE_CAPTURE_MAP_FAILED;
    // The pixels are copied by then; a failing Unmap changes nothing the caller sees.
    call(faults, SI_OP_UNMAP);
    bufferWritten = true;
    return VITRINE_OK;
}

// Keeps output1 and the staging texture, so the next capture can duplicate again without another
// init.
void Model::pause() { state_.duplication = Duplication::Absent; }

harness::Held Model::held() const
{
    const State &s = state_;
    harness::Held held;
    auto hold = [&held](int iface, bool present) {
        if (present)
            held[iface] = 1;
    };
    hold(SI_DEVICE, s.stage >= 1);
    hold(SI_CONTEXT, s.stage >= 1);
    hold(SI_DXGI_DEVICE, version_ == 2 && s.stage >= 2);
    hold(SI_ADAPTER, version_ == 2 && s.stage >= 3);
    hold(SI_OUTPUT, s.output >= 0);
    hold(SI_OUTPUT1, s.output1 >= 0);
    hold(SI_DUPLICATION, s.duplication != Duplication::Absent);
    hold(SI_STAGING_TEXTURE, s.staging);
    return held;
}

Size Model::nextFrameSize() const
{
    const State &s = state_;
    // Without a duplication, capture would first make one from output1, so that output decides the
    // size; with neither there is no frame and the result is a default Size.
    int index = s.duplication != Duplication::Absent ? s.duplicationIndex : s.output1;
    if (index < 0)
        return {};
    if (!waits_.empty())
        return waits_.front().hr == S_OK ? waits_.front().frame : Size();
    return desktop_[index];
}

} // namespace model
