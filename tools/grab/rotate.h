// Turning a rotated monitor's frame upright. Desktop duplication delivers the image in the
// panel's own, un-rotated orientation; the display's orientation (dmDisplayOrientation, the same
// as the duplication's DXGI_MODE_ROTATION less one) says by how much the desktop is turned on
// it, and turning the frame clockwise by that angle gives the picture as the desktop shows it.
#pragma once

#include <vector>

// The upright picture's size for a width x height frame from a monitor turned by degrees
// (0, 90, 180 or 270): the sides swap for 90 and 270.
void uprightSize(int degrees, int width, int height, int *uprightWidth, int *uprightHeight);

// The upright picture of a width x height frame of 4-byte pixels, rows top to bottom without a
// gap, from a monitor turned by degrees (0, 90, 180 or 270; any other angle is taken as 0).
std::vector<unsigned char> turnUpright(const std::vector<unsigned char> &frame, int width,
                                       int height, int degrees);
