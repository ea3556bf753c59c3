#include "cursor.h"

#include <system_function.h>

#include <windows.h>

#include <vector>

namespace {

// A bitmap's pixels as 32-bit top-down rows; a monochrome bitmap reads as black and white.
bool readBitmap(HBITMAP bitmap, int width, int height, std::vector<DWORD> *pixels)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels->assign(static_cast<size_t>(width) * height, 0);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, height, pixels->data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return rows == height;
}

// The DPI of the monitor at the point, from shcore, or 96 where it has none (before Windows 8.1).
UINT pointerDpi(POINT at)
{
    const UINT dpi = host::monitorDpi(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST));
    return dpi ? dpi : 96;
}

// The DPI the cursor's bitmaps were made for: the system's.
UINT systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// One picture pixel under the cursor's pixel: AND with the mask, then XOR with the colour, or,
// for a cursor with alpha, blended by it. The picture's alpha byte stays.
void combine(unsigned char *pixel, DWORD mask, DWORD colour, bool alpha)
{
    for (int c = 0; c < 3; ++c) {
        const unsigned source = (colour >> (8 * c)) & 0xFF;
        if (alpha) {
            const unsigned a = colour >> 24;
            pixel[c] = static_cast<unsigned char>((source * a + pixel[c] * (255 - a) + 127) / 255);
        } else {
            pixel[c] = static_cast<unsigned char>((pixel[c] & (mask >> (8 * c))) ^ source);
        }
    }
}

// A cursor's shape as read from its bitmaps: the AND masks and, for a colour cursor, the colours
// (a monochrome cursor keeps its XOR mask below the AND mask instead).
struct Shape {
    int width = 0, height = 0;
    DWORD hotX = 0, hotY = 0;
    bool colour = false, alpha = false;
    std::vector<DWORD> masks, colours;
    // The XOR mask's or the colour's pixel at (x, y).
    DWORD colourAt(size_t x, size_t y) const
    {
        return colour ? colours[y * width + x] : masks[(y + height) * width + x];
    }
};

// Reads the cursor's shape into *shape; an empty string, or why the pointer is not drawn.
std::string readShape(HCURSOR cursor, Shape *shape)
{
    ICONINFO icon = {};
    if (!GetIconInfo(cursor, &icon)) {
        const DWORD error = GetLastError();
        // Windows shares cursors between processes; Wine keeps each in the process that made it.
        return "no pointer drawn: its shape cannot be read (GetIconInfo: error " +
               std::to_string(error) +
               (error == ERROR_INVALID_CURSOR_HANDLE
                    ? ", the cursor of another process, which Wine does not share)"
                    : ")");
    }
    BITMAP mask = {};
    GetObjectW(icon.hbmMask, sizeof mask, &mask);
    shape->colour = icon.hbmColor != nullptr;
    shape->hotX = icon.xHotspot;
    shape->hotY = icon.yHotspot;
    // A monochrome cursor's mask holds the AND mask above the XOR mask.
    shape->width = mask.bmWidth;
    shape->height = shape->colour ? mask.bmHeight : mask.bmHeight / 2;
    const bool read =
        shape->width > 0 && shape->height > 0 &&
        readBitmap(icon.hbmMask, shape->width, mask.bmHeight, &shape->masks) &&
        (!shape->colour || readBitmap(icon.hbmColor, shape->width, shape->height, &shape->colours));
    DeleteObject(icon.hbmMask);
    if (icon.hbmColor)
        DeleteObject(icon.hbmColor);
    if (!read)
        return "no pointer drawn: its shape could not be read";
    for (DWORD colour : shape->colours)
        shape->alpha = shape->alpha || (colour >> 24) != 0;
    return "";
}

} // namespace

std::string drawCursor(unsigned char *pixels, const Area &area)
{
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof cursor;
    if (!GetCursorInfo(&cursor))
        return "no pointer drawn: GetCursorInfo failed with error " +
               std::to_string(GetLastError());
    const std::string at = "(" + std::to_string(cursor.ptScreenPos.x) + ", " +
                           std::to_string(cursor.ptScreenPos.y) + ")";
    if (!(cursor.flags & CURSOR_SHOWING) || !cursor.hCursor)
        return "no pointer drawn: the pointer at " + at + " is hidden";
    Shape shape;
    const std::string unread = readShape(cursor.hCursor, &shape);
    if (!unread.empty())
        return unread;
    const int width = shape.width, height = shape.height;
    const UINT dpi = pointerDpi(cursor.ptScreenPos), base = systemDpi();
    const int drawnWidth = MulDiv(width, dpi, base), drawnHeight = MulDiv(height, dpi, base);
    const long left = cursor.ptScreenPos.x - MulDiv(shape.hotX, dpi, base) - area.x;
    const long top = cursor.ptScreenPos.y - MulDiv(shape.hotY, dpi, base) - area.y;
    if (left >= area.width || top >= area.height || left + drawnWidth <= 0 ||
        top + drawnHeight <= 0)
        return "no pointer drawn: the pointer at " + at + " lies outside the picture";
    for (int y = 0; y < drawnHeight; ++y)
        for (int x = 0; x < drawnWidth; ++x) {
            if (left + x < 0 || left + x >= area.width || top + y < 0 || top + y >= area.height)
                continue;
            // The nearest of the shape's pixels.
            const size_t sx = static_cast<size_t>(x) * width / drawnWidth;
            const size_t sy = static_cast<size_t>(y) * height / drawnHeight;
            combine(pixels + ((top + y) * area.width + left + x) * 4, shape.masks[sy * width + sx],
                    shape.colourAt(sx, sy), shape.alpha);
        }
    return "drew the pointer at " + at + ", " + std::to_string(drawnWidth) + " x " +
           std::to_string(drawnHeight) + " with its hot spot at (" + std::to_string(shape.hotX) +
           ", " + std::to_string(shape.hotY) + "), " +
           (shape.colour ? (shape.alpha ? "colour with alpha" : "colour with a mask")
                         : "monochrome") +
           ", at " + std::to_string(dpi) + " DPI for cursors of " + std::to_string(base) +
           ", at (" + std::to_string(left) + ", " + std::to_string(top) + ") of the picture";
}
