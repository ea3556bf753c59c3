// Screen mode: the outputs are the machine's monitors and every frame is what the monitor shows
// now, read through GDI (under Wine: the X display). A host program cannot call the control API,
// so the mode is switched on from the environment when the library creates its device. Unlike a
// real duplication, which waits for the screen to change, every wait delivers a frame at once.
#include "internal.h"

#include <algorithm>

namespace standin {

void applyScreenMode()
{
    char value[4];
    DWORD length = GetEnvironmentVariableA("VITRINE_STANDIN_SCREEN", value, sizeof value);
    if (length != 1 || value[0] != '1')
        return;
    config.screen = true;
    int count = realMonitorCount();
    config.outputCount = count < SI_MAX_OUTPUTS ? count : SI_MAX_OUTPUTS;
    for (int i = 0; i < config.outputCount; ++i)
        config.outputs[i].monitorKind = SI_MONITOR_REAL;
}

void copyScreen(Object *staging, Object *frame)
{
    RECT monitor, work;
    if (!monitorRects(frame->duplication->index, &monitor, &work)) {
        violation("screen mode: output %d has no monitor", frame->duplication->index);
        return;
    }
    const int width = static_cast<int>(frame->width), height = static_cast<int>(frame->height);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BOOL copied = BitBlt(memory, 0, 0, width, height, screen, monitor.left, monitor.top, SRCCOPY);
    SelectObject(memory, previous);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down, as the staging texture's rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // 32 bpp DIB rows are exactly width * 4 bytes; the staging pitch may be wider.
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 4);
    int read = copied ? GetDIBits(memory, bitmap, 0, height, rows.data(), &info, DIB_RGB_COLORS) : 0;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (read != height) {
        violation("screen mode: reading %dx%d at (%ld, %ld) from the screen failed", width,
                  height, monitor.left, monitor.top);
        return;
    }
    for (int y = 0; y < height; ++y)
        std::copy_n(&rows[static_cast<size_t>(y) * width * 4], static_cast<size_t>(width) * 4,
                    &staging->pixels[static_cast<size_t>(y) * staging->pitch]);
}

} // namespace standin
