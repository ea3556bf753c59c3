// The desktop duplication's documented rules, apart from any COM object: what a duplication
// answers from what it holds. The stand-in's and the provider's duplications both keep them here.
#pragma once

#include <windows.h>

namespace platform {

// What a duplication holds between calls.
struct DuplicationState {
    bool holding = false; // a frame acquired and not yet released
    bool lost = false;    // DXGI_ERROR_ACCESS_LOST seen: it answers that to everything after
};

// What AcquireNextFrame answers before it waits, in the documented order: first E_INVALIDARG
// for a null frame info or resource pointer, then from the state DXGI_ERROR_ACCESS_LOST once
// lost, DXGI_ERROR_INVALID_CALL while a frame is held; S_OK when the wait may go on.
HRESULT argumentsRefusal(bool infoGiven, bool resourceGiven);
HRESULT stateRefusal(const DuplicationState &state);
// What the call's result leaves: a frame delivered is held, DXGI_ERROR_ACCESS_LOST loses the
// duplication for good, anything else changes nothing (so a wait that times out holds nothing).
void acquireEnded(DuplicationState *state, HRESULT result);
// ReleaseFrame: DXGI_ERROR_ACCESS_LOST once lost, DXGI_ERROR_INVALID_CALL with no frame held,
// otherwise S_OK and the frame given back.
HRESULT releaseFrame(DuplicationState *state);
// What DuplicateOutput answers before it makes one: E_INVALIDARG for no destination, a device
// that is not a Direct3D device, or an output this process already duplicates; S_OK otherwise.
HRESULT duplicateRefusal(bool destinationGiven, bool deviceValid, bool alreadyDuplicated);

} // namespace platform
