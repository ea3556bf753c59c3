// What vitrine-grab reads of the desktop beside the library's rectangle: the process's DPI
// awareness, which decides whether that rectangle is in physical pixels as the frames are, and
// the monitor's orientation, which decides how the frames are turned.
#pragma once

#include <orientation.h>
#include <windows.h>

#include <string>

// How this thread's coordinates relate to the physical pixels, for the printout: "per-monitor
// v2", "per-monitor", "system" or "unaware", with the call it was read from. Only a per-monitor
// aware thread gets every monitor's rectangle in physical pixels.
std::string dpiAwareness();

// Why a frame of frameWidth x frameHeight is not the picture of the monitor with this rectangle
// and orientation, or an empty string when it is: its size must be the rectangle's, turned by
// the orientation. A frame that is the rectangle scaled alike on both axes is named as such,
// with the awareness, since an application that is not per-monitor aware gets scaled
// rectangles on a scaled monitor while the frames stay in physical pixels.
std::string frameMismatch(int frameWidth, int frameHeight, const RECT &monitor, int degrees,
                          const std::string &awareness);
