// The pattern's formula and a frame drawn with it.
#include "pattern.h"

#include <cstring>

namespace platform {

UINT patternPixel(UINT x, UINT y, UINT sequence)
{
    // Red takes bits 8 to 11 of each coordinate: x = 0x123, y = 0x456 give blue 0x23, green 0x56,
    // red 0x41. Positions therefore stay distinct up to 4096 x 4096.
    const UINT blue = x & 0xFF, green = y & 0xFF, red = ((x >> 8) & 0x0F) | ((y >> 4) & 0xF0);
    return blue | green << 8 | red << 16 | (sequence & 0xFF) << 24;
}

void drawPattern(unsigned char *rows, size_t pitch, UINT width, UINT height, UINT sequence)
{
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const UINT pixel = patternPixel(x, y, sequence);
            // memcpy lets rows and pitch have any alignment.
            std::memcpy(rows + y * pitch + x * 4, &pixel, 4);
        }
}

} // namespace platform
