// The duplication's documented answers, from its state alone.
#include "duplication_rules.h"

#include <dxgi.h>

namespace platform {

HRESULT argumentsRefusal(bool infoGiven, bool resourceGiven)
{
    // AcquireNextFrame asks stateRefusal only after S_OK here, so a null pointer is reported even
    // on a lost duplication.
    return infoGiven && resourceGiven ? S_OK : E_INVALIDARG;
}

HRESULT stateRefusal(const DuplicationState &state)
{
    if (state.lost)
        return DXGI_ERROR_ACCESS_LOST;
    if (state.holding)
        return DXGI_ERROR_INVALID_CALL;
    return S_OK;
}

void acquireEnded(DuplicationState *state, HRESULT result)
{
    if (SUCCEEDED(result))
        state->holding = true;
    if (result == DXGI_ERROR_ACCESS_LOST)
        state->lost = true;
}

HRESULT releaseFrame(DuplicationState *state)
{
    // Lost is tested before holding, as in stateRefusal, so a lost duplication gives the same
    // answer whatever it holds.
    if (state->lost)
        return DXGI_ERROR_ACCESS_LOST;
    if (!state->holding)
        return DXGI_ERROR_INVALID_CALL;
    // Only holding is cleared: none of these functions resets lost, so the loss is final.
    state->holding = false;
    return S_OK;
}

HRESULT duplicateRefusal(bool destinationGiven, bool deviceValid, bool alreadyDuplicated)
{
    return destinationGiven && deviceValid && !alreadyDuplicated ? S_OK : E_INVALIDARG;
}

} // namespace platform
