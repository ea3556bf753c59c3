// The pattern frames: every pixel tells its own position and the frame it belongs to, so that a
// test can check each byte of a copy.
#pragma once

#include <windows.h>

#include <cstddef>

namespace platform {

// Pixel (x, y) of pattern frame `sequence` as a little-endian BGRA value: B = x, G = y,
// R = the high nibbles of x and y, A = the sequence number, each modulo 256.
UINT patternPixel(UINT x, UINT y, UINT sequence);
// Writes pattern frame `sequence`, width x height, into rows `pitch` bytes apart; the bytes
// past each row's width x 4 are left as they are.
void drawPattern(unsigned char *rows, size_t pitch, UINT width, UINT height, UINT sequence);

} // namespace platform
