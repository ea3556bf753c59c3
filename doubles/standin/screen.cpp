// Screen mode: the outputs are the machine's monitors and every frame is what the monitor shows
// at the moment it is acquired, read through GDI (under Wine: the X display). A host program
// cannot call the control API, so the mode, and faults for it, are switched on from the
// environment when the library creates its device. Unlike a real duplication, which waits for the
// screen to change, every wait delivers a frame at once, unless the environment scripts faults for
// it.
//
// A frame that cannot be read is a failed wait (DXGI_ERROR_ACCESS_LOST, as when the desktop
// cannot be duplicated any more), never a delivered frame: a host must not see a picture that is
// not the screen's.
#include "internal.h"
#include "platform/screen_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

std::string environment(const char *name)
{
    char value[512];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? std::string(value, length) : std::string();
}

// VITRINE_STANDIN_FAULTS: "Operation:nth:hresult" entries separated by commas, each one
// standin_fail(operation, nth, hresult), the operation by its logged name (for example
// "DuplicateOutput:1:0x80070005,AcquireNextFrame:3:0x887A0027"); an nth of * is every call
// (standin_fail_always).
void applyFaults(const std::string &list)
{
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        start = end + 1;
        size_t first = entry.find(':'), second = entry.find(':', first + 1);
        int op = 0;
        for (int candidate = 1; first != std::string::npos && candidate < SI_OP_COUNT; ++candidate)
            if (entry.compare(0, first, standin_op_name(candidate)) == 0 &&
                std::strlen(standin_op_name(candidate)) == first)
                op = candidate;
        if (!op || second == std::string::npos) {
            std::fprintf(stderr, "stand-in: VITRINE_STANDIN_FAULTS: cannot read '%s'\n",
                         entry.c_str());
            continue;
        }
        HRESULT hr = static_cast<HRESULT>(std::strtoul(entry.c_str() + second + 1, nullptr, 0));
        if (entry.compare(first + 1, second - first - 1, "*") == 0)
            standin_fail_always(op, hr);
        else
            standin_fail(op, std::atoi(entry.c_str() + first + 1), hr);
    }
}

// The machine's adapters and its outputs' state, as screen mode's host cannot set them:
// VITRINE_STANDIN_ADAPTERS=COUNT:DRIVING[:mirrored] (standin_set_adapters),
// VITRINE_STANDIN_DETACHED=N (output N not attached to the desktop) and VITRINE_STANDIN_HDR=N
// (output N in the HDR10 colour space).
void applyDisplays()
{
    int count = 0, driving = 0, output = 0;
    const std::string adapters = environment("VITRINE_STANDIN_ADAPTERS");
    if (std::sscanf(adapters.c_str(), "%d:%d", &count, &driving) == 2)
        standin_set_adapters(count, driving, adapters.find(":mirrored") != std::string::npos);
    if (std::sscanf(environment("VITRINE_STANDIN_DETACHED").c_str(), "%d", &output) == 1)
        standin_set_output_attached(output, 0);
    if (std::sscanf(environment("VITRINE_STANDIN_HDR").c_str(), "%d", &output) == 1)
        standin_set_output_colour_space(output, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
}

} // namespace

void applyScreenMode()
{
    // Once per process: the faults count calls from here on, and the version 1 build creates a
    // device on every DXGI_Init.
    static bool applied;
    if (applied)
        return;
    applied = true;
    applyFaults(environment("VITRINE_STANDIN_FAULTS"));
    // VITRINE_STANDIN_HOST=1: a plain host on the default platform of made-up monitors, whose
    // GetMonitorInfoA the stand-in answers for the library, as the tests' harness has it do.
    if (environment("VITRINE_STANDIN_HOST") == "1")
        if (HMODULE library = GetModuleHandleA("Vitrine.dll"))
            standin_interpose_monitor_info(library);
    if (environment("VITRINE_STANDIN_SCREEN") != "1")
        return;
    config.screen = true;
    int count = realMonitorCount();
    config.outputCount = count < SI_MAX_OUTPUTS ? count : SI_MAX_OUTPUTS;
    for (int i = 0; i < config.outputCount; ++i)
        config.outputs[i].monitorKind = SI_MONITOR_REAL;
    applyLayout();
    applyDisplays();
    // VITRINE_STANDIN_FRAME=WxH: frames of that size instead of the monitor's, as a platform
    // whose frames do not match the monitor's rectangle would deliver.
    unsigned width = 0, height = 0;
    if (std::sscanf(environment("VITRINE_STANDIN_FRAME").c_str(), "%ux%u", &width, &height) == 2)
        for (int i = 0; i < config.outputCount; ++i)
            standin_set_desktop(i, width, height);
}

HRESULT readScreen(Object *frame)
{
    RECT monitor, work;
    // A turned panel's frame shows the screen's image with its sides swapped.
    UINT uprightWidth = 0, uprightHeight = 0;
    uprightOfFrame(frame->width, frame->height, &uprightWidth, &uprightHeight);
    const int width = static_cast<int>(uprightWidth), height = static_cast<int>(uprightHeight);
    const bool read = monitorRects(frame->duplication->index, &monitor, &work) &&
                      platform::readScreen(
                          {monitor.left, monitor.top, monitor.left + width, monitor.top + height},
                          &frame->pixels);
    if (read) {
        uprightToPanel(&frame->pixels, uprightWidth, uprightHeight);
        return S_OK;
    }
    // Once: a host retries, and the reason stays the same.
    static bool told;
    if (!told)
        std::fprintf(stderr,
                     "stand-in: screen mode: reading %dx%d of output %d from the screen "
                     "failed; the wait fails with DXGI_ERROR_ACCESS_LOST\n",
                     width, height, frame->duplication->index);
    told = true;
    return DXGI_ERROR_ACCESS_LOST;
}

void copyScreen(Object *staging, Object *frame)
{
    const size_t row = static_cast<size_t>(frame->width) * 4;
    for (UINT y = 0; y < frame->height; ++y)
        std::copy_n(&frame->pixels[y * row], row, &staging->pixels[y * staging->pitch]);
}

} // namespace standin
