// BitBlt from the screen DC into a compatible bitmap, then GetDIBits as a top-down 32 bpp DIB:
// under Wine this reads X windows' pixels exactly.
#include "screen_reader.h"

namespace platform {

bool readScreen(const RECT &area, std::vector<unsigned char> *pixels)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    // Each handle is made only if the one before it was, so a failure anywhere leaves the later
    // ones null and the cleanup below skips them.
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    HGDIOBJ previous = bitmap ? SelectObject(memory, bitmap) : nullptr;
    const bool copied =
        previous && BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before the read.
    if (previous)
        SelectObject(memory, previous);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows; a positive one would deliver the picture upside
    // down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a pixel the rows need no padding, so width x 4 bytes each is exact.
    pixels->resize(static_cast<size_t>(width) * height * 4);
    // GetDIBits returns the number of rows it copied, so a partial read counts as a failure.
    const bool read = copied && GetDIBits(memory, bitmap, 0, height, pixels->data(), &info,
                                          DIB_RGB_COLORS) == height;
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    if (screen)
        ReleaseDC(nullptr, screen);
    return read;
}

} // namespace platform
