// What the provider's files share: the process-wide state and the functions between layers.
#pragma once

#include "platform/fault_script.h"
#include "platform/violation_log.h"
#include "provider.h"

#include <memory>

extern "C" const unsigned provider_duplicate_output_slot;
extern "C" const unsigned provider_surface_map_slot;

namespace provider {

class Duplication;

// The operations whose results a test scripts: a duplication's wait, and a read of the screen.
enum Operation { Wait = 1, ScreenRead, OperationCount };

struct State {
    State(); // both where Duplication is complete
    ~State();
    Source source = Source::Pattern;
    platform::FaultScript faults{OperationCount};
    UINT sequence = 0;
    // Every duplication ever made, released ones too, so that a Release past zero or a call on
    // a released one is caught rather than being a use after free.
    std::vector<std::unique_ptr<Duplication>> duplications;
    size_t firstSinceReset = 0;
    IUnknown *lastDevice = nullptr;
    IUnknown *lastOutput = nullptr;
    ID3D11Texture2D *lastFrame = nullptr;
    IDXGIOutputDuplication *lastDuplication = nullptr;
    platform::ViolationLog violations{nullptr};
    bool dxvk = false; // the patched DuplicateOutput was DXVK's
};
// Function-local, so that a global constructor may install the provider before main.
State &state();
template <typename... Arguments> void violation(const char *format, Arguments... arguments)
{
    state().violations.add(format, arguments...);
}

// install.cpp: `value` written into vtable slot `slot` of `object`, in its read-only page; "" when
// done, else why not.
std::string patchSlot(void *object, unsigned slot, void *value);

// dxvk.cpp: `code` lies in a module whose version resource names DXVK as its product.
bool isDxvkCode(const void *code);
// DXVK's IDXGISurface::Map mended for reading, in the vtable its staging textures' surfaces
// share, found through one made on `device`; "" when done (or done before), else why not.
std::string mendDxvkSurfaceMap(ID3D11Device *device);

// duplication.cpp: what the patched slot calls.
HRESULT STDMETHODCALLTYPE duplicateOutput(IDXGIOutput1 *output, IUnknown *device,
                                          IDXGIOutputDuplication **duplication);
bool isLive(const Duplication &duplication);

// frames.cpp: the picture of the next frame from the source set, the output's desktop
// rectangle, written into `frame` through `context`. False when the source cannot give one;
// `frame` is then unchanged.
bool drawFrame(ID3D11DeviceContext *context, ID3D11Texture2D *frame, const RECT &desktop);

} // namespace provider
