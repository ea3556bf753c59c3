// The provider's state and what tests read and set in it.
#include "internal.h"
#include "platform/pattern.h"

namespace provider {

State &state()
{
    // Built on the first call and shared by all the functions here and by the duplications.
    static State instance;
    return instance;
}

void setSource(Source source) { state().source = source; }
// failNext takes the first wait not yet scripted, so successive calls queue their results in
// order.
void queueWait(HRESULT hr) { state().faults.failNext(Wait, hr); }

void failScreenReads(int count)
{
    for (int i = 0; i < count; ++i)
        state().faults.failNext(ScreenRead, E_FAIL);
}

UINT patternPixel(UINT x, UINT y, UINT sequence) { return platform::patternPixel(x, y, sequence); }
bool onDxvk() { return state().dxvk; }
UINT frameSequence() { return state().sequence; }

int duplicationsCreated()
{
    const State &s = state();
    // Duplications stay in the list after their release, so the count since the last reset is a
    // difference of sizes.
    return static_cast<int>(s.duplications.size() - s.firstSinceReset);
}

int duplicationsLive()
{
    int live = 0;
    // This goes over the whole list, so a duplication made before reset() and still held counts
    // too.
    for (const auto &duplication : state().duplications)
        live += isLive(*duplication);
    return live;
}

IUnknown *lastDevice() { return state().lastDevice; }
IUnknown *lastOutput() { return state().lastOutput; }
ID3D11Texture2D *lastFrameTexture() { return state().lastFrame; }
IDXGIOutputDuplication *lastDuplication() { return state().lastDuplication; }
std::vector<std::string> violations() { return state().violations.all(); }

void reset()
{
    State &s = state();
    s.source = Source::Pattern;
    // This also zeroes the call counts, which clear() would keep.
    s.faults.reset();
    s.sequence = 0;
    // The objects are kept, since a caller may still hold pointers to them; only the starting
    // point of the count moves.
    s.firstSinceReset = s.duplications.size();
    s.lastDevice = nullptr;
    s.lastOutput = nullptr;
    s.lastFrame = nullptr;
    s.lastDuplication = nullptr;
    s.violations.clear();
}

} // namespace provider
