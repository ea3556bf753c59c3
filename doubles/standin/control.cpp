// The configuration the tests set through the control API, and its defaults.
#include "internal.h"
#include "platform/pattern.h"

namespace standin {

Config config;
// Number of the last frame delivered. deliverFrame increments it before use, so the first frame
// after a reset is number 1.
UINT frameSequence;

bool drivesOutputs(int adapterIndex) { return adapterIndex == config.drivingAdapter; }

// With mirroring, adapter 0 lists outputs it does not drive: EnumOutputs succeeds there, but
// duplicateOutput answers DXGI_ERROR_UNSUPPORTED.
bool listsOutputs(int adapterIndex)
{
    return drivesOutputs(adapterIndex) || (adapterIndex == 0 && config.mirrored);
}

} // namespace standin

using namespace standin;

extern "C" {

void standin_reset(void)
{
    ensureVtables();
    resetLedger();
    config = Config();
    frameSequence = 0;
}

void standin_fail_driver(int driverType, HRESULT hr)
{
    if (driverType >= 0 && driverType < SI_DRIVER_TYPE_LIMIT)
        config.driverFailure[driverType] = hr;
}

void standin_set_outputs(int count)
{
    // Clamped to 0..SI_MAX_OUTPUTS, because enumOutputs accepts every index below this count and
    // the index later selects an element of config.outputs.
    config.outputCount = count < 0 ? 0 : count > SI_MAX_OUTPUTS ? SI_MAX_OUTPUTS : count;
}

void standin_set_adapters(int count, int driving, int mirrored)
{
    // The count is clamped first, since the driving index is checked against the clamped value: a
    // count of 2 with driving 2 falls back to adapter 0.
    config.adapterCount = count < 1 ? 1 : count > SI_MAX_ADAPTERS ? SI_MAX_ADAPTERS : count;
    config.drivingAdapter = driving >= 0 && driving < config.adapterCount ? driving : 0;
    config.mirrored = mirrored && config.drivingAdapter != 0;
}

void standin_set_output_attached(int index, int attached)
{
    if (index >= 0 && index < SI_MAX_OUTPUTS)
        config.outputs[index].attached = attached != 0;
}

void standin_set_output_colour_space(int index, int colourSpace)
{
    if (index >= 0 && index < SI_MAX_OUTPUTS)
        config.outputs[index].colourSpace = static_cast<DXGI_COLOR_SPACE_TYPE>(colourSpace);
}

void standin_set_output_rotation(int index, int rotation)
{
    if (index >= 0 && index < SI_MAX_OUTPUTS)
        config.outputs[index].rotation = static_cast<DXGI_MODE_ROTATION>(rotation);
}

void standin_set_output_monitor(int index, int kind)
{
    if (index >= 0 && index < SI_MAX_OUTPUTS)
        config.outputs[index].monitorKind = kind;
}

void standin_queue_frame(UINT width, UINT height)
{
    standin_queue_frame_info(width, height, SI_INFO_PRESENTED);
}

void standin_queue_frame_info(UINT width, UINT height, int info)
{
    config.waits.push_back({S_OK, false, width, height, info});
}

void standin_queue_wait(HRESULT hr, int withResource)
{
    // The size stays 0 x 0; if a resource is to come with the failure, acquireNextFrame raises
    // each zero side to 1.
    config.waits.push_back({hr, withResource != 0, 0, 0});
}

void standin_set_desktop(int index, UINT width, UINT height)
{
    if (index < 0 || index >= SI_MAX_OUTPUTS)
        return;
    // The flag tells a desktop set to 0 x 0, whose waits time out, from one never set, which takes
    // the monitor's size.
    config.outputs[index].desktopSet = true;
    config.outputs[index].desktopWidth = width;
    config.outputs[index].desktopHeight = height;
}

void standin_set_monitor_size(int index, UINT width, UINT height)
{
    if (index < 0 || index >= SI_MAX_OUTPUTS)
        return;
    config.outputs[index].monitorWidth = width;
    config.outputs[index].monitorHeight = height;
}

void standin_set_pitch(UINT align, UINT extra)
{
    // Read when a staging texture is created, so textures that already exist keep their pitch.
    config.pitchAlign = align;
    config.pitchExtra = extra;
}

void standin_set_copy_pixels(int enabled) { config.copyPixels = enabled != 0; }

void standin_set_unwind_check(int enabled) { config.unwindCheck = enabled != 0; }

UINT standin_frame_sequence(void) { return frameSequence; }

UINT standin_pixel(UINT x, UINT y, UINT sequence) { return platform::patternPixel(x, y, sequence); }

} // extern "C"
