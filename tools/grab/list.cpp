/*
 * Writes the adapters and their outputs as indented text to the stream the caller chooses. It
 * works from a Platform that was read beforehand and asks the system nothing itself.
 */
#include "list.h"

namespace {

// The index is the output's place within its own adapter and starts again at 0 for the next one;
// libraryIndex, the number DXGI_Init takes, is negative for an output it cannot reach.
void printOutput(const OutputFacts &output, int index, std::FILE *to)
{
    const RECT &r = output.desktop;
    std::fprintf(to, "  output %d, %s: %s\n", index,
                 output.libraryIndex >= 0
                     ? ("DXGI_Init index " + std::to_string(output.libraryIndex)).c_str()
                     : "no DXGI_Init index (not the default adapter's)",
                 output.deviceName.c_str());
    // Right and bottom lie just outside the rectangle, so plain differences give the size: (1920,
    // 0)-(3840, 1080) is 1920 x 1080.
    std::fprintf(to, "    desktop (%ld, %ld)-(%ld, %ld), %ld x %ld, %s\n", r.left, r.top, r.right,
                 r.bottom, r.right - r.left, r.bottom - r.top,
                 output.attached ? "attached to the desktop" : "not attached to the desktop");
    // The rotation is printed from both sources, so that a disagreement shows. A scale or refresh
    // rate of 0 means it is not known.
    std::fprintf(
        to, "    turned by %d degrees (DXGI), %d degrees (display settings); scale %s; %s\n",
        output.dxgiDegrees, output.settingsDegrees,
        output.scalePercent ? (std::to_string(output.scalePercent) + " %").c_str() : "not told",
        output.refreshHz ? (std::to_string(output.refreshHz) + " Hz").c_str()
                         : "refresh rate not told");
    std::fprintf(to, "    colour space %s\n",
                 output.colourSpace.empty() ? "not told (no IDXGIOutput6)"
                                            : output.colourSpace.c_str());
    std::fprintf(to, "    GDI monitor %s\n", output.gdiMonitor.c_str());
}

} // namespace

void printPlatform(const Platform &platform, std::FILE *to)
{
    for (size_t a = 0; a < platform.adapters.size(); ++a) {
        const AdapterFacts &adapter = platform.adapters[a];
        // The shift by 20 turns bytes into MiB: 8589934592 becomes 8192.
        std::fprintf(to, "adapter %d: %s (vendor 0x%04X, device 0x%04X, %llu MiB dedicated)%s\n",
                     static_cast<int>(a), adapter.description.c_str(), adapter.vendorId,
                     adapter.deviceId, adapter.dedicatedMemory >> 20,
                     adapter.isDefault
                         ? (std::string(", the default adapter: the library's device (") +
                            platform.driver + ") is on it")
                               .c_str()
                         : "");
        for (size_t o = 0; o < adapter.outputs.size(); ++o)
            printOutput(adapter.outputs[o], static_cast<int>(o), to);
        if (adapter.outputs.empty())
            std::fprintf(to, "  no outputs\n");
    }
    // Comes last, so that the adapters that could be read are still listed.
    if (!platform.problem.empty())
        std::fprintf(to, "cannot read every adapter: %s\n", platform.problem.c_str());
}
