// The two sources of a frame's picture. Both write the whole frame texture with
// UpdateSubresource from rows of exactly width x 4 bytes.
#include "internal.h"

namespace provider {

UINT patternPixel(UINT x, UINT y, UINT sequence)
{
    const UINT blue = x & 0xFF, green = y & 0xFF, red = ((x >> 8) & 0x0F) | ((y >> 4) & 0xF0);
    return blue | green << 8 | red << 16 | (sequence & 0xFF) << 24;
}

bool drawPattern(ID3D11DeviceContext *context, ID3D11Texture2D *frame, UINT width, UINT height,
                 UINT sequence)
{
    std::vector<UINT> pixels(static_cast<size_t>(width) * height);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = patternPixel(x, y, sequence);
    context->UpdateSubresource(frame, 0, nullptr, pixels.data(), width * 4, 0);
    return true;
}

// BitBlt from the screen DC into a top-down 32 bpp DIB section, whose rows are exactly
// width x 4 bytes. GdiFlush before reading the bits: GDI may batch the blit.
bool readScreen(ID3D11DeviceContext *context, ID3D11Texture2D *frame, const RECT &desktop)
{
    const int width = desktop.right - desktop.left, height = desktop.bottom - desktop.top;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    void *bits = nullptr;
    HBITMAP dib =
        memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    HGDIOBJ previous = dib ? SelectObject(memory, dib) : nullptr;
    bool read = previous &&
                BitBlt(memory, 0, 0, width, height, screen, desktop.left, desktop.top, SRCCOPY) &&
                GdiFlush();
    if (read)
        context->UpdateSubresource(frame, 0, nullptr, bits, static_cast<UINT>(width) * 4, 0);
    if (previous)
        SelectObject(memory, previous);
    if (dib)
        DeleteObject(dib);
    if (memory)
        DeleteDC(memory);
    if (screen)
        ReleaseDC(nullptr, screen);
    return read;
}

} // namespace provider
