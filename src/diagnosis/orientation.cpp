/*
 * Finds the monitor by its rectangle, then reads its current display mode for the orientation.
 */
#include "orientation.h"

int monitorOrientation(const RECT &monitor, std::string *device)
{
    // Null when nothing intersects the rectangle; a nearest monitor would lend its own
    // orientation.
    HMONITOR handle = MonitorFromRect(&monitor, MONITOR_DEFAULTTONULL);
    MONITORINFOEXW info = {};
    info.cbSize = sizeof info;
    if (!handle || !GetMonitorInfoW(handle, &info)) {
        *device = "no display has this rectangle: taken as upright";
        return 0;
    }
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    char name[CCHDEVICENAME * 4];
    WideCharToMultiByte(CP_UTF8, 0, info.szDevice, -1, name, sizeof name, nullptr, nullptr);
    *device = name;
    // The field flag tells a real 0 from an orientation that was never filled in.
    if (!EnumDisplaySettingsExW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode, 0) ||
        !(mode.dmFields & DM_DISPLAYORIENTATION)) {
        *device += " tells no orientation: taken as upright";
        return 0;
    }
    switch (mode.dmDisplayOrientation) {
    case DMDO_90:
        return 90;
    case DMDO_180:
        return 180;
    case DMDO_270:
        return 270;
    default:
        return 0;
    }
}
