// The names the model's messages and printed cases use: of step kinds, stand-in operations,
// result codes and driver types, and the codes a random fault is drawn from.
#pragma once

#include "runner.h"

#include <string>

namespace model {

struct NamedCode {
    HRESULT hr;
    const char *name;
};
// The failures a random fault is drawn from, named as the printed cases name them.
const NamedCode failureCodes[] = {
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {DXGI_ERROR_UNSUPPORTED, "DXGI_ERROR_UNSUPPORTED"},
    {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE"},
    {DXGI_ERROR_DEVICE_REMOVED, "DXGI_ERROR_DEVICE_REMOVED"},
    {DXGI_ERROR_NOT_FOUND, "DXGI_ERROR_NOT_FOUND"},
    {DXGI_ERROR_INVALID_CALL, "DXGI_ERROR_INVALID_CALL"},
    {DXGI_ERROR_ACCESS_LOST, "DXGI_ERROR_ACCESS_LOST"},
    {DXGI_ERROR_WAIT_TIMEOUT, "DXGI_ERROR_WAIT_TIMEOUT"},
};
// Success codes other than S_OK: armed as a "fault", they must pass as success.
const NamedCode successCodes[] = {{S_FALSE, "S_FALSE"},
                                  {DXGI_STATUS_OCCLUDED, "DXGI_STATUS_OCCLUDED"}};

// The step kind's identifier (StepKind), and a stand-in operation's (SI_OP_...).
const char *kindName(int kind);
const char *opIdentifier(int op);
// An HRESULT as a constant's name where it has one, otherwise as a C++ expression of its value.
std::string hrName(long hr);
std::string driverName(int type);
// An int as a C++ literal (INT_MIN has none).
std::string intLiteral(int value);

} // namespace model
