#include "desktop.h"
#include "rotate.h"

#include <system_function.h>

#include <algorithm>
#include <cstdlib>

namespace {

template <typename Function> Function user32(const char *name)
{
    return host::systemFunction<Function>(L"user32.dll", name);
}

std::string size(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

std::string dpiAwareness()
{
    // Windows 10 1607 and later; looked up, since Windows 8 and 8.1 have neither.
    typedef DPI_AWARENESS_CONTEXT(WINAPI * GetContext)();
    typedef DPI_AWARENESS(WINAPI * AwarenessOf)(DPI_AWARENESS_CONTEXT);
    typedef BOOL(WINAPI * ContextsEqual)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
    GetContext getContext = user32<GetContext>("GetThreadDpiAwarenessContext");
    AwarenessOf awarenessOf = user32<AwarenessOf>("GetAwarenessFromDpiAwarenessContext");
    ContextsEqual equal = user32<ContextsEqual>("AreDpiAwarenessContextsEqual");
    if (getContext && awarenessOf && equal) {
        DPI_AWARENESS_CONTEXT context = getContext();
        const char *from = " (GetThreadDpiAwarenessContext)";
        switch (awarenessOf(context)) {
        case DPI_AWARENESS_PER_MONITOR_AWARE:
            // Both per-monitor versions give the same awareness value; only comparing the contexts
            // tells them apart, and as opaque handles they need the API for that, not ==.
            return equal(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)
                       ? std::string("per-monitor v2") + from
                       : std::string("per-monitor") + from;
        case DPI_AWARENESS_SYSTEM_AWARE:
            return std::string("system") + from;
        case DPI_AWARENESS_UNAWARE:
            return std::string("unaware") + from;
        default:
            return std::string("unknown") + from;
        }
    }
    // Windows 8.1 knows per-monitor awareness only through shcore; the manifest's dpiAware
    // true/pm gives it there, which IsProcessDPIAware reports as aware.
    return IsProcessDPIAware() ? "system or per-monitor (IsProcessDPIAware)"
                               : "unaware (IsProcessDPIAware)";
}

std::string frameMismatch(int frameWidth, int frameHeight, const RECT &monitor, int degrees,
                          const std::string &awareness)
{
    const int width = monitor.right - monitor.left, height = monitor.bottom - monitor.top;
    // The frame is the rectangle turned back into the panel's orientation: the same swap of
    // sides as turning a frame upright.
    int expectedWidth = 0, expectedHeight = 0;
    uprightSize(degrees, width, height, &expectedWidth, &expectedHeight);
    if (frameWidth == expectedWidth && frameHeight == expectedHeight)
        return "";
    std::string text = "the frame is " + size(frameWidth, frameHeight) +
                       " but the monitor's rectangle is " + size(width, height);
    if (degrees)
        text += " turned by " + std::to_string(degrees) + " degrees, frames of " +
                size(expectedWidth, expectedHeight);
    // Alike on both axes, to the pixel that rounding may add or take.
    const long long across = static_cast<long long>(frameWidth) * expectedHeight,
                    down = static_cast<long long>(frameHeight) * expectedWidth;
    if (std::llabs(across - down) <= std::max(frameWidth, expectedWidth))
        text += ": the frame is " + std::to_string(100 * frameWidth / expectedWidth) +
                " % of it, as when the rectangle is in scaled coordinates on a scaled monitor "
                "(this process is DPI " +
                awareness +
                "; one that is not per-monitor aware sees scaled rectangles, while frames are "
                "physical pixels)";
    return text + ": it would not be the monitor's picture";
}
