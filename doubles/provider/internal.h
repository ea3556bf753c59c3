// What the provider's files share: the process-wide state and the functions between layers.
#pragma once

#include "provider.h"

#include <deque>
#include <memory>

extern "C" const unsigned provider_duplicate_output_slot;

namespace provider {

class Duplication;

struct State {
    State(); // both where Duplication is complete
    ~State();
    Source source = Source::Pattern;
    std::deque<HRESULT> waits;
    int screenFailures = 0;
    UINT sequence = 0;
    // Every duplication ever made, released ones too, so that a Release past zero or a call on
    // a released one is caught rather than being a use after free.
    std::vector<std::unique_ptr<Duplication>> duplications;
    size_t firstSinceReset = 0;
    IUnknown *lastDevice = nullptr;
    IUnknown *lastOutput = nullptr;
    ID3D11Texture2D *lastFrame = nullptr;
    IDXGIOutputDuplication *lastDuplication = nullptr;
    std::vector<std::string> violations;
};
// Function-local, so that a global constructor may install the provider before main.
State &state();
void violation(const char *format, ...);

// duplication.cpp: what the patched slot calls.
HRESULT STDMETHODCALLTYPE duplicateOutput(IDXGIOutput1 *output, IUnknown *device,
                                          IDXGIOutputDuplication **duplication);
bool isLive(const Duplication &duplication);

// frames.cpp: the picture of the next frame, written into `frame` (width x height, B8G8R8A8)
// through `context`. False when the source cannot give one; `frame` is then unchanged.
bool drawPattern(ID3D11DeviceContext *context, ID3D11Texture2D *frame, UINT width, UINT height,
                 UINT sequence);
bool readScreen(ID3D11DeviceContext *context, ID3D11Texture2D *frame, const RECT &desktop);

} // namespace provider
