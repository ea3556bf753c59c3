// Calls a function the way a caller of this architecture's convention does, in assembly, and
// reports what the callee did to the caller's stack and callee-saved state, which compiled code
// cannot observe once it has "fixed" them. x86 (stdcall_probe.cpp): arguments pushed right to
// left, the callee pops them, EBX ESI EDI EBP kept. x64 (win64_probe.cpp): arguments in RCX RDX
// R8 R9 with 32 bytes of home space, the caller pops, RBX RBP RDI RSI R12-R15, all 128 bits of
// XMM6-XMM15, DF clear and the MXCSR control bits kept, and nothing above the home space written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProbedCall {
    uintptr_t result = 0xDEADBEEF;        // eax / rax on return
    intptr_t stackShift = 0x7FFFFFFF;     // the stack pointer after the call minus its value before
                                          // the arguments were passed: 0 when the callee kept the
                                          // convention
    std::string changed = "(not called)"; // the callee-saved state that came back changed,
                                          // space-separated; empty when all of it was kept
};

// What a callee that keeps the convention leaves of the stack shift's parts: the bytes its
// arguments took that it must remove itself (4 each for stdcall, none on x64).
unsigned calleePoppedBytes(unsigned argumentCount);

// Calls function with the arguments (at most four).
ProbedCall probeCall(const void *function, const std::vector<uintptr_t> &arguments);

template <typename T> uintptr_t argument(T *pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// Functions of this test program that break the convention on purpose, each with what the probe
// must report for it, to show that the probe catches that fault.
struct BrokenCallee {
    const char *fault;
    const void *function;
    unsigned argumentCount;
    intptr_t stackShift;
    std::string changed;
};
const std::vector<BrokenCallee> &brokenCallees();
