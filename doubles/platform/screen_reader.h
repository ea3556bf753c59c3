// The screen as a frame source: what a monitor shows now, read through GDI (under Wine: the X
// display).
#pragma once

#include <windows.h>

#include <vector>

namespace platform {

// Reads `area` of the virtual screen into `pixels` as top-down B8G8R8A8 rows of exactly
// width x 4 bytes. False when the screen cannot be read; `pixels` then holds nothing to show.
bool readScreen(const RECT &area, std::vector<unsigned char> *pixels);

} // namespace platform
