// vitrine-grab's --cursor: desktop duplication leaves the mouse pointer out of its frames, so
// the tool draws it in as Windows draws it: the shape of the current cursor (GetCursorInfo,
// GetIconInfo) at the pointer's position less its hot spot, its AND mask applied to the pixels
// beneath and its colour (or, for a monochrome cursor, its XOR mask) combined with them, an
// alpha cursor blended by its alpha; scaled from the system's DPI to that of the monitor under
// the pointer.
#pragma once

#include "region.h"

#include <string>

// Draws the pointer into a picture of area.width x area.height BGRA pixels whose top-left pixel
// is the virtual desktop's (area.x, area.y). Returns what it did, for the printout: where it
// drew the pointer, or that the pointer was hidden or elsewhere, or why it could not be read.
std::string drawCursor(unsigned char *pixels, const Area &area);
