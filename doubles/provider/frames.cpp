// The picture of a frame, from the fake platform's sources, written into the frame texture with
// UpdateSubresource from rows of exactly width x 4 bytes.
#include "internal.h"
#include "platform/pattern.h"
#include "platform/screen_reader.h"

namespace provider {

bool drawFrame(ID3D11DeviceContext *context, ID3D11Texture2D *frame, const RECT &desktop)
{
    State &s = state();
    const UINT width = static_cast<UINT>(desktop.right - desktop.left);
    const UINT height = static_cast<UINT>(desktop.bottom - desktop.top);
    std::vector<unsigned char> pixels;
    if (s.source == Source::Pattern) {
        pixels.resize(static_cast<size_t>(width) * height * 4);
        platform::drawPattern(pixels.data(), width * 4, width, height, s.sequence + 1);
    } else {
        s.faults.count(ScreenRead);
        if (FAILED(s.faults.result(ScreenRead)) || !platform::readScreen(desktop, &pixels))
            return false;
    }
    ++s.sequence;
    context->UpdateSubresource(frame, 0, nullptr, pixels.data(), width * 4, 0);
    return true;
}

} // namespace provider
