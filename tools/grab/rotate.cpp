/*
 * Copies each pixel of the frame to its place in a new picture turned clockwise; the input must
 * hold width x height x 4 bytes.
 */
#include "rotate.h"

#include <cstring>

void uprightSize(int degrees, int width, int height, int *uprightWidth, int *uprightHeight)
{
    const bool sideways = degrees == 90 || degrees == 270;
    *uprightWidth = sideways ? height : width;
    *uprightHeight = sideways ? width : height;
}

std::vector<unsigned char> turnUpright(const std::vector<unsigned char> &frame, int width,
                                       int height, int degrees)
{
    int uprightWidth = 0, uprightHeight = 0;
    uprightSize(degrees, width, height, &uprightWidth, &uprightHeight);
    std::vector<unsigned char> upright(frame.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Where the frame's pixel (x, y) lands when the frame is turned clockwise.
            int ux = x, uy = y;
            // A 3 x 2 frame turned by 90 becomes 2 x 3: pixel (0, 0) goes to (1, 0), the top
            // right, and (2, 1) to (0, 2), the bottom left.
            if (degrees == 90) {
                ux = height - 1 - y;
                uy = x;
            } else if (degrees == 180) {
                ux = width - 1 - x;
                uy = height - 1 - y;
            } else if (degrees == 270) {
                ux = y;
                uy = width - 1 - x;
            }
            // Widening to size_t first keeps the byte offsets from overflowing int.
            std::memcpy(&upright[(static_cast<size_t>(uy) * uprightWidth + ux) * 4],
                        &frame[(static_cast<size_t>(y) * width + x) * 4], 4);
        }
    }
    return upright;
}
