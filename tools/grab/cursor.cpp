#include "cursor.h"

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
UINT monitorDpi(POINT at)
{
    typedef HRESULT(WINAPI * GetDpiForMonitorFunction)(HMONITOR, int, UINT *, UINT *);
    // Loaded once, for the life of the process.
    static HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    static auto getDpi =
        shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                     reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")))
               : nullptr;
    UINT x = 96, y = 96;
    // MDT_EFFECTIVE_DPI, the scale the user set for the monitor.
    if (!getDpi || getDpi(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), 0, &x, &y) != S_OK)
        x = 96;
    return x;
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
    ICONINFO icon = {};
    if (!GetIconInfo(cursor.hCursor, &icon)) {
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
    // A monochrome cursor's mask holds the AND mask above the XOR mask.
    const int width = mask.bmWidth, height = icon.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    std::vector<DWORD> masks, colours;
    const bool read = width > 0 && height > 0 &&
                      readBitmap(icon.hbmMask, width, mask.bmHeight, &masks) &&
                      (!icon.hbmColor || readBitmap(icon.hbmColor, width, height, &colours));
    DeleteObject(icon.hbmMask);
    if (icon.hbmColor)
        DeleteObject(icon.hbmColor);
    if (!read)
        return "no pointer drawn: its shape could not be read";
    bool alpha = false;
    for (DWORD colour : colours)
        alpha = alpha || (colour >> 24) != 0;
    const UINT dpi = monitorDpi(cursor.ptScreenPos), base = systemDpi();
    const int drawnWidth = MulDiv(width, dpi, base), drawnHeight = MulDiv(height, dpi, base);
    const long left = cursor.ptScreenPos.x - MulDiv(icon.xHotspot, dpi, base) - area.x;
    const long top = cursor.ptScreenPos.y - MulDiv(icon.yHotspot, dpi, base) - area.y;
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
            const DWORD andMask = masks[sy * width + sx];
            const DWORD colour =
                icon.hbmColor ? colours[sy * width + sx] : masks[(sy + height) * width + sx];
            combine(pixels + ((top + y) * area.width + left + x) * 4, andMask, colour, alpha);
        }
    return "drew the pointer at " + at + ", " + std::to_string(drawnWidth) + " x " +
           std::to_string(drawnHeight) + " with its hot spot at (" + std::to_string(icon.xHotspot) +
           ", " + std::to_string(icon.yHotspot) + "), " +
           (icon.hbmColor ? (alpha ? "colour with alpha" : "colour with a mask") : "monochrome") +
           ", at " + std::to_string(dpi) + " DPI for cursors of " + std::to_string(base) +
           ", at (" + std::to_string(left) + ", " + std::to_string(top) + ") of the picture";
}
