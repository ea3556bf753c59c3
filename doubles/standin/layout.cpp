// Screen mode's desktops that Wine's own cannot show: a monitor turned on its panel, and one
// whose rectangle does not start at the desktop's origin.
//
// VITRINE_STANDIN_ORIENTATION=D (0, 90, 180 or 270): every output's panel is turned by D degrees.
// Its frames come in the panel's un-rotated orientation, as desktop duplication delivers them
// (the sides swap for 90 and 270), and the host's EnumDisplaySettingsExW reports the matching
// dmDisplayOrientation. Turned clockwise by D, a frame is the screen as it shows.
//
// VITRINE_STANDIN_ORIGIN=N:X,Y: output N's monitor has its top-left corner at (X, Y), e.g. left
// of or above the primary. The library's GetMonitorInfoA and the host's MonitorFromRect,
// GetMonitorInfoW and EnumDisplaySettingsExW (dmPosition) all tell that place, as a platform
// would; the frames are still read from where the monitor is on the X screen.
#include "internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

int turn; // degrees
int movedOutput = -1;
POINT moveBy;

// The monitor handle of the moved output, or null.
HMONITOR movedMonitor() { return movedOutput >= 0 ? standin_output_monitor(movedOutput) : nullptr; }

void moveRects(HMONITOR monitor, RECT *first, RECT *second)
{
    if (!monitor || monitor != movedMonitor())
        return;
    OffsetRect(first, moveBy.x, moveBy.y);
    OffsetRect(second, moveBy.x, moveBy.y);
}

BOOL WINAPI movedMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    BOOL ok = GetMonitorInfoA(monitor, info);
    if (ok)
        moveRects(monitor, &info->rcMonitor, &info->rcWork);
    return ok;
}

BOOL WINAPI movedMonitorInfoW(HMONITOR monitor, LPMONITORINFO info)
{
    BOOL ok = GetMonitorInfoW(monitor, info);
    if (ok)
        moveRects(monitor, &info->rcMonitor, &info->rcWork);
    return ok;
}

// The monitor that a rectangle in the moved desktop's coordinates lies on the most.
HMONITOR WINAPI movedMonitorFromRect(LPCRECT rect, DWORD flags)
{
    HMONITOR best = nullptr;
    LONG bestArea = 0;
    for (int i = 0; i < realMonitorCount(); ++i) {
        HMONITOR monitor = standin_output_monitor(i);
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        RECT common;
        if (!movedMonitorInfoA(monitor, &info) || !IntersectRect(&common, &info.rcMonitor, rect))
            continue;
        LONG area = (common.right - common.left) * (common.bottom - common.top);
        if (area > bestArea) {
            best = monitor;
            bestArea = area;
        }
    }
    return best || flags == MONITOR_DEFAULTTONULL ? best : MonitorFromRect(rect, flags);
}

BOOL WINAPI turnedDisplaySettings(LPCWSTR device, DWORD mode, DEVMODEW *settings, DWORD flags)
{
    if (!EnumDisplaySettingsExW(device, mode, settings, flags))
        return FALSE;
    if (mode != ENUM_CURRENT_SETTINGS)
        return TRUE;
    static const DWORD kOrientations[] = {DMDO_DEFAULT, DMDO_90, DMDO_180, DMDO_270};
    settings->dmDisplayOrientation = kOrientations[turn / 90];
    settings->dmFields |= DM_DISPLAYORIENTATION;
    MONITORINFOEXW info = {};
    info.cbSize = sizeof info;
    if (movedMonitor() && GetMonitorInfoW(movedMonitor(), &info) && device &&
        lstrcmpiW(device, info.szDevice) == 0) {
        settings->dmPosition.x += moveBy.x;
        settings->dmPosition.y += moveBy.y;
    }
    return TRUE;
}

std::string environment(const char *name)
{
    char value[64];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? std::string(value, length) : std::string();
}

} // namespace

void applyLayout()
{
    const std::string orientation = environment("VITRINE_STANDIN_ORIENTATION");
    const std::string origin = environment("VITRINE_STANDIN_ORIGIN");
    if (!orientation.empty()) {
        turn = std::atoi(orientation.c_str());
        if (turn != 0 && turn != 90 && turn != 180 && turn != 270) {
            std::fprintf(stderr,
                         "stand-in: VITRINE_STANDIN_ORIENTATION: %s is not 0, 90, 180 "
                         "or 270\n",
                         orientation.c_str());
            turn = 0;
        }
    }
    int x = 0, y = 0;
    if (!origin.empty() && std::sscanf(origin.c_str(), "%d:%d,%d", &movedOutput, &x, &y) != 3) {
        std::fprintf(stderr, "stand-in: VITRINE_STANDIN_ORIGIN: cannot read '%s'\n",
                     origin.c_str());
        movedOutput = -1;
    }
    if (!turn && movedOutput < 0)
        return;
    if (movedOutput >= 0) {
        RECT monitor, work;
        monitorRects(movedOutput, &monitor, &work);
        moveBy.x = x - monitor.left;
        moveBy.y = y - monitor.top;
        if (HMODULE library = GetModuleHandleA("Vitrine.dll"))
            interposeImport(library, "GetMonitorInfoA",
                            reinterpret_cast<void *>(&movedMonitorInfoA));
    }
    HMODULE host = GetModuleHandleW(nullptr);
    interposeImport(host, "MonitorFromRect", reinterpret_cast<void *>(&movedMonitorFromRect));
    interposeImport(host, "GetMonitorInfoW", reinterpret_cast<void *>(&movedMonitorInfoW));
    interposeImport(host, "EnumDisplaySettingsExW",
                    reinterpret_cast<void *>(&turnedDisplaySettings));
    if (turn == 90 || turn == 270)
        for (int i = 0; i < config.outputCount; ++i) {
            RECT monitor, work;
            monitorRects(i, &monitor, &work);
            standin_set_desktop(i, monitor.bottom - monitor.top, monitor.right - monitor.left);
        }
}

void uprightOfFrame(UINT width, UINT height, UINT *uprightWidth, UINT *uprightHeight)
{
    const bool sideways = turn == 90 || turn == 270;
    *uprightWidth = sideways ? height : width;
    *uprightHeight = sideways ? width : height;
}

void uprightToPanel(std::vector<unsigned char> *pixels, UINT uprightWidth, UINT uprightHeight)
{
    if (!turn)
        return;
    UINT width = 0, height = 0; // the frame's: the turn is its own inverse in size
    uprightOfFrame(uprightWidth, uprightHeight, &width, &height);
    const std::vector<unsigned char> upright = *pixels;
    // For each of the frame's pixels, the screen pixel it shows: the frame's top row runs down
    // the screen's right edge for 90, along its bottom edge backwards for 180 and up its left
    // edge for 270.
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            UINT sx = uprightWidth - 1 - y, sy = x;
            if (turn == 180) {
                sx = uprightWidth - 1 - x;
                sy = uprightHeight - 1 - y;
            } else if (turn == 270) {
                sx = y;
                sy = uprightHeight - 1 - x;
            }
            std::memcpy(&(*pixels)[(static_cast<size_t>(y) * width + x) * 4],
                        &upright[(static_cast<size_t>(sy) * uprightWidth + sx) * 4], 4);
        }
}

} // namespace standin
