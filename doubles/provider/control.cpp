// The provider's state and what tests read and set in it.
#include "internal.h"

#include <cstdarg>
#include <cstdio>

namespace provider {

State &state()
{
    // Built on the first call, so it is ready whichever file asks first, and every function here
    // shares the one instance.
    static State instance;
    return instance;
}

void violation(const char *format, ...)
{
    // vsnprintf cuts a longer message to 255 characters and a terminator.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    state().violations.push_back(text);
}

void setSource(Source source) { state().source = source; }
void queueWait(HRESULT hr) { state().waits.push_back(hr); }
void failScreenReads(int count) { state().screenFailures = count; }
UINT frameSequence() { return state().sequence; }

int duplicationsCreated()
{
    const State &s = state();
    // Released duplications count too: with 5 entries and a mark of 3 the result is 2.
    return static_cast<int>(s.duplications.size() - s.firstSinceReset);
}

int duplicationsLive()
{
    int live = 0;
    // Walks the whole list, so one still held from before a reset is counted.
    for (const auto &duplication : state().duplications)
        live += isLive(*duplication);
    return live;
}

IUnknown *lastDevice() { return state().lastDevice; }
IUnknown *lastOutput() { return state().lastOutput; }
ID3D11Texture2D *lastFrameTexture() { return state().lastFrame; }
IDXGIOutputDuplication *lastDuplication() { return state().lastDuplication; }
std::vector<std::string> violations() { return state().violations; }

void reset()
{
    State &s = state();
    s.source = Source::Pattern;
    s.waits.clear();
    s.screenFailures = 0;
    s.sequence = 0;
    // The entries stay and only the mark moves, so pointers to older duplications remain valid
    // after a reset.
    s.firstSinceReset = s.duplications.size();
    s.lastDevice = nullptr;
    s.lastOutput = nullptr;
    s.lastFrame = nullptr;
    s.lastDuplication = nullptr;
    s.violations.clear();
}

} // namespace provider
