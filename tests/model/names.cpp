// The names of step kinds, operations, result codes and driver types.
#include "names.h"

#include <d3dcommon.h>

#include <climits>
#include <cstdio>

namespace model {
namespace {

// Indexed directly by StepKind, so the order here must follow the enum; kindName does no range
// check.
const char *const kindNames[] = {"Init",       "Capture",    "Pause",
                                 "SetOutputs", "SetDesktop", "SetMonitor",
                                 "QueueFrame", "QueueWait",  "SetPitch"};

#define OP_IDENTIFIER(enumerator, name) #enumerator,
// The leading "0" takes index 0, so the first operation listed in STANDIN_OPS lands at index 1.
const char *const opIdentifiers[SI_OP_COUNT] = {"0", STANDIN_OPS(OP_IDENTIFIER)};

} // namespace

const char *kindName(int kind) { return kindNames[kind]; }
const char *opIdentifier(int op) { return opIdentifiers[op]; }

std::string hrName(long hr)
{
    if (hr == S_OK)
        return "S_OK";
    for (const NamedCode &code : failureCodes)
        if (code.hr == hr)
            return code.name;
    for (const NamedCode &code : successCodes)
        if (code.hr == hr)
            return code.name;
    // The longest text is 33 characters plus the terminator, as the value is padded to eight hex
    // digits.
    char text[40];
    std::snprintf(text, sizeof text, "static_cast<HRESULT>(0x%08lXu)",
                  static_cast<unsigned long>(hr));
    return text;
}

std::string driverName(int type)
{
    switch (type) {
    case D3D_DRIVER_TYPE_HARDWARE:
        return "D3D_DRIVER_TYPE_HARDWARE";
    case D3D_DRIVER_TYPE_WARP:
        return "D3D_DRIVER_TYPE_WARP";
    case D3D_DRIVER_TYPE_REFERENCE:
        return "D3D_DRIVER_TYPE_REFERENCE";
    default:
        return std::to_string(type);
    }
}

// C++ reads -2147483648 as a minus applied to 2147483648, which does not fit an int, so the
// macro's name is printed instead.
std::string intLiteral(int value) { return value == INT_MIN ? "INT_MIN" : std::to_string(value); }

} // namespace model
