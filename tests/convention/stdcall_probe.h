// Calls a function the way a stdcall caller does, in assembly, and reports what the callee did to
// the caller's stack and registers, which compiled code cannot observe once it has "fixed" them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct ProbedCall {
    uint32_t result = 0xDEADBEEF;        // eax on return
    int32_t stackShift = 0x7FFFFFFF;     // esp after the call minus esp before the arguments
                                         // were pushed: 0 when the callee removed exactly them
    std::string changedRegisters = "(not called)"; // callee-saved registers that came back
                                                   // changed, empty when all four were kept
    uint32_t bytesRemoved(unsigned argumentCount) const { return stackShift + 4 * argumentCount; }
};

// Pushes the arguments right to left (at most four, 4 bytes each) and calls function.
ProbedCall callStdcall(const void *function, std::initializer_list<uint32_t> arguments);

template <typename T> uint32_t argument(T *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
