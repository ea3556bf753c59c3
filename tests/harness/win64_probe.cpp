#include "call_probe.h"

#include <cstring>
#include <stdexcept>

// The assembly reaches all of this by name, RIP-relative, since it takes every register away from
// the compiler for the duration of the call and cannot trust the stack pointer after it.
extern "C" {
uint64_t probeTarget;
uint64_t probeArguments[4];  // rcx, rdx, r8, r9
uint64_t probeGeneralIn[8];  // rbx, rbp, rdi, rsi, r12, r13, r14, r15 as the callee finds
uint64_t probeGeneralOut[8]; // them and as it hands them back
uint8_t probeXmmIn[10][16];  // xmm6-xmm15, likewise
uint8_t probeXmmOut[10][16];
uint64_t probeCanaryIn[2]; // the 16 bytes just above the home space, in the caller's frame
uint64_t probeCanaryOut[2];
uint64_t probeRspBefore, probeRspAfter, probeResult, probeFlagsOut, probeSavedRsp;
uint32_t probeMxcsrIn, probeMxcsrOut;
void probeCallWin64();
}

// Saves the compiler's callee-saved state on its own stack, loads the sentinels, calls with 32
// bytes of home space and the canary above it at a 16-byte aligned RSP, records what came back,
// then restores its own state from the RSP it kept by name.
__asm__(".text\n"
        "probeCallWin64:\n\t"
        "push %rbx\n\t"
        "push %rbp\n\t"
        "push %rdi\n\t"
        "push %rsi\n\t"
        "push %r12\n\t"
        "push %r13\n\t"
        "push %r14\n\t"
        "push %r15\n\t"
        // 160 bytes for xmm6-xmm15, 8 for MXCSR, which also align RSP to 16 bytes.
        "sub $168, %rsp\n\t"
        "movdqu %xmm6, 0(%rsp)\n\t"
        "movdqu %xmm7, 16(%rsp)\n\t"
        "movdqu %xmm8, 32(%rsp)\n\t"
        "movdqu %xmm9, 48(%rsp)\n\t"
        "movdqu %xmm10, 64(%rsp)\n\t"
        "movdqu %xmm11, 80(%rsp)\n\t"
        "movdqu %xmm12, 96(%rsp)\n\t"
        "movdqu %xmm13, 112(%rsp)\n\t"
        "movdqu %xmm14, 128(%rsp)\n\t"
        "movdqu %xmm15, 144(%rsp)\n\t"
        "stmxcsr 160(%rsp)\n\t"
        "mov %rsp, probeSavedRsp(%rip)\n\t"
        // The canary above 32 bytes of home space.
        "sub $48, %rsp\n\t"
        "mov probeCanaryIn(%rip), %rax\n\t"
        "mov %rax, 32(%rsp)\n\t"
        "mov probeCanaryIn+8(%rip), %rax\n\t"
        "mov %rax, 40(%rsp)\n\t"
        "mov %rsp, probeRspBefore(%rip)\n\t"
        "ldmxcsr probeMxcsrIn(%rip)\n\t"
        "cld\n\t"
        "movdqu probeXmmIn+0(%rip), %xmm6\n\t"
        "movdqu probeXmmIn+16(%rip), %xmm7\n\t"
        "movdqu probeXmmIn+32(%rip), %xmm8\n\t"
        "movdqu probeXmmIn+48(%rip), %xmm9\n\t"
        "movdqu probeXmmIn+64(%rip), %xmm10\n\t"
        "movdqu probeXmmIn+80(%rip), %xmm11\n\t"
        "movdqu probeXmmIn+96(%rip), %xmm12\n\t"
        "movdqu probeXmmIn+112(%rip), %xmm13\n\t"
        "movdqu probeXmmIn+128(%rip), %xmm14\n\t"
        "movdqu probeXmmIn+144(%rip), %xmm15\n\t"
        "mov probeGeneralIn+0(%rip), %rbx\n\t"
        "mov probeGeneralIn+8(%rip), %rbp\n\t"
        "mov probeGeneralIn+16(%rip), %rdi\n\t"
        "mov probeGeneralIn+24(%rip), %rsi\n\t"
        "mov probeGeneralIn+32(%rip), %r12\n\t"
        "mov probeGeneralIn+40(%rip), %r13\n\t"
        "mov probeGeneralIn+48(%rip), %r14\n\t"
        "mov probeGeneralIn+56(%rip), %r15\n\t"
        "mov probeArguments+0(%rip), %rcx\n\t"
        "mov probeArguments+8(%rip), %rdx\n\t"
        "mov probeArguments+16(%rip), %r8\n\t"
        "mov probeArguments+24(%rip), %r9\n\t"
        "call *probeTarget(%rip)\n\t"
        // RSP and RAX as they came back and the canary, then the rest on the probe's own stack.
        "mov %rsp, probeRspAfter(%rip)\n\t"
        "mov %rax, probeResult(%rip)\n\t"
        // The canary, by the address it was written at, whatever RSP came back as, before
        // anything is pushed below it.
        "mov probeRspBefore(%rip), %rax\n\t"
        "mov 32(%rax), %rcx\n\t"
        "mov %rcx, probeCanaryOut(%rip)\n\t"
        "mov 40(%rax), %rcx\n\t"
        "mov %rcx, probeCanaryOut+8(%rip)\n\t"
        "mov probeSavedRsp(%rip), %rsp\n\t"
        "pushfq\n\t"
        "popq probeFlagsOut(%rip)\n\t"
        "stmxcsr probeMxcsrOut(%rip)\n\t"
        "mov %rbx, probeGeneralOut+0(%rip)\n\t"
        "mov %rbp, probeGeneralOut+8(%rip)\n\t"
        "mov %rdi, probeGeneralOut+16(%rip)\n\t"
        "mov %rsi, probeGeneralOut+24(%rip)\n\t"
        "mov %r12, probeGeneralOut+32(%rip)\n\t"
        "mov %r13, probeGeneralOut+40(%rip)\n\t"
        "mov %r14, probeGeneralOut+48(%rip)\n\t"
        "mov %r15, probeGeneralOut+56(%rip)\n\t"
        "movdqu %xmm6, probeXmmOut+0(%rip)\n\t"
        "movdqu %xmm7, probeXmmOut+16(%rip)\n\t"
        "movdqu %xmm8, probeXmmOut+32(%rip)\n\t"
        "movdqu %xmm9, probeXmmOut+48(%rip)\n\t"
        "movdqu %xmm10, probeXmmOut+64(%rip)\n\t"
        "movdqu %xmm11, probeXmmOut+80(%rip)\n\t"
        "movdqu %xmm12, probeXmmOut+96(%rip)\n\t"
        "movdqu %xmm13, probeXmmOut+112(%rip)\n\t"
        "movdqu %xmm14, probeXmmOut+128(%rip)\n\t"
        "movdqu %xmm15, probeXmmOut+144(%rip)\n\t"
        // The compiler's own state back.
        "cld\n\t"
        "ldmxcsr 160(%rsp)\n\t"
        "movdqu 0(%rsp), %xmm6\n\t"
        "movdqu 16(%rsp), %xmm7\n\t"
        "movdqu 32(%rsp), %xmm8\n\t"
        "movdqu 48(%rsp), %xmm9\n\t"
        "movdqu 64(%rsp), %xmm10\n\t"
        "movdqu 80(%rsp), %xmm11\n\t"
        "movdqu 96(%rsp), %xmm12\n\t"
        "movdqu 112(%rsp), %xmm13\n\t"
        "movdqu 128(%rsp), %xmm14\n\t"
        "movdqu 144(%rsp), %xmm15\n\t"
        "add $168, %rsp\n\t"
        "pop %r15\n\t"
        "pop %r14\n\t"
        "pop %r13\n\t"
        "pop %r12\n\t"
        "pop %rsi\n\t"
        "pop %rdi\n\t"
        "pop %rbp\n\t"
        "pop %rbx\n\t"
        "ret\n");

// Test-only callees, each breaking one rule of the convention.
extern "C" void probeBrokenXmm6();
extern "C" void probeBrokenXmm15Upper();
extern "C" void probeBrokenPopsArguments();
extern "C" void probeBrokenDirection();
extern "C" void probeBrokenRounding();
extern "C" void probeBrokenAboveHomeSpace();
extern "C" void probeBrokenR12Rbp();
__asm__(".text\n"
        "probeBrokenXmm6:\n\t"
        "pxor %xmm6, %xmm6\n\t"
        "ret\n"
        // movq keeps the low 64 bits and clears the high ones.
        "probeBrokenXmm15Upper:\n\t"
        "movq %xmm15, %xmm15\n\t"
        "ret\n"
        "probeBrokenPopsArguments:\n\t"
        "ret $16\n"
        "probeBrokenDirection:\n\t"
        "std\n\t"
        "ret\n"
        // Rounding toward zero, left set; the MXCSR goes through the callee's own home space.
        "probeBrokenRounding:\n\t"
        "stmxcsr 8(%rsp)\n\t"
        "orl $0x6000, 8(%rsp)\n\t"
        "ldmxcsr 8(%rsp)\n\t"
        "ret\n"
        // The home space is 8 to 39 bytes above RSP at entry; 40 is the caller's.
        "probeBrokenAboveHomeSpace:\n\t"
        "movq $0, 8(%rsp)\n\t"
        "movq $0, 32(%rsp)\n\t"
        "movq $0, 40(%rsp)\n\t"
        "ret\n"
        "probeBrokenR12Rbp:\n\t"
        "xor %r12d, %r12d\n\t"
        "lea 8(%rsp), %rbp\n\t"
        "ret\n");

namespace {

const char *const kGeneralNames[8] = {"rbx", "rbp", "rdi", "rsi", "r12", "r13", "r14", "r15"};
// The MXCSR a Win64 caller has: every exception masked, round to nearest. Bits 0-5 are status,
// which the callee may change; the rest is control, which it must hand back.
const uint32_t kDefaultMxcsr = 0x1F80;
const uint32_t kMxcsrControl = 0xFFC0;
const uint64_t kDirectionFlag = 1u << 10;

void append(std::string &list, const std::string &name)
{
    list += (list.empty() ? "" : " ") + name;
}

} // namespace

unsigned calleePoppedBytes(unsigned) { return 0; }

const std::vector<BrokenCallee> &brokenCallees()
{
    static const std::vector<BrokenCallee> callees = {
        {"clears xmm6", reinterpret_cast<const void *>(probeBrokenXmm6), 0, 0, "xmm6"},
        {"clears the upper half of xmm15 only",
         reinterpret_cast<const void *>(probeBrokenXmm15Upper), 0, 0, "xmm15[127:64]"},
        {"removes 16 bytes as if stdcall", reinterpret_cast<const void *>(probeBrokenPopsArguments),
         2, 16, ""},
        {"returns with DF set", reinterpret_cast<const void *>(probeBrokenDirection), 0, 0, "df"},
        {"leaves the rounding mode changed", reinterpret_cast<const void *>(probeBrokenRounding), 0,
         0, "mxcsr"},
        {"writes past its home space", reinterpret_cast<const void *>(probeBrokenAboveHomeSpace), 0,
         0, "caller's frame"},
        {"changes r12 and rbp", reinterpret_cast<const void *>(probeBrokenR12Rbp), 0, 0, "rbp r12"},
    };
    return callees;
}

ProbedCall probeCall(const void *function, const std::vector<uintptr_t> &arguments)
{
    if (arguments.size() > 4)
        throw std::invalid_argument("too many arguments for the probe");
    probeTarget = reinterpret_cast<uintptr_t>(function);
    // Unused argument registers carry a value too, so that a callee reading one sees no zero.
    for (uint64_t &slot : probeArguments)
        slot = 0xA5A5A5A5A5A5A5A5u;
    unsigned i = 0;
    for (uintptr_t value : arguments)
        probeArguments[i++] = value;
    // Every register and each half of every XMM register gets a value of its own, so that a
    // callee that swaps or half-clears registers shows.
    for (i = 0; i < 8; ++i)
        probeGeneralIn[i] = 0x5EC0000000000000u | (uint64_t(i + 1) << 40) | 0xB0B0B0B0u;
    for (i = 0; i < 10; ++i)
        for (unsigned byte = 0; byte < 16; ++byte)
            probeXmmIn[i][byte] = static_cast<uint8_t>((byte < 8 ? 0x60 : 0xA0) + 16 * (i % 2) + i);
    probeCanaryIn[0] = 0xCA5A4B1E0000F00Du;
    probeCanaryIn[1] = 0xCA5A4B1E0000BEEFu;
    probeMxcsrIn = kDefaultMxcsr;

    probeCallWin64();

    ProbedCall call;
    call.result = probeResult;
    call.stackShift = static_cast<intptr_t>(probeRspAfter - probeRspBefore);
    call.changed.clear();
    for (i = 0; i < 8; ++i)
        if (probeGeneralOut[i] != probeGeneralIn[i])
            append(call.changed, kGeneralNames[i]);
    for (i = 0; i < 10; ++i) {
        const bool low = std::memcmp(probeXmmIn[i], probeXmmOut[i], 8) != 0;
        const bool high = std::memcmp(probeXmmIn[i] + 8, probeXmmOut[i] + 8, 8) != 0;
        const std::string name = "xmm" + std::to_string(i + 6);
        if (low || high)
            append(call.changed, name + (low && high ? "" : low ? "[63:0]" : "[127:64]"));
    }
    if (probeFlagsOut & kDirectionFlag)
        append(call.changed, "df");
    if ((probeMxcsrOut & kMxcsrControl) != (kDefaultMxcsr & kMxcsrControl))
        append(call.changed, "mxcsr");
    if (probeCanaryOut[0] != probeCanaryIn[0] || probeCanaryOut[1] != probeCanaryIn[1])
        append(call.changed, "caller's frame");
    return call;
}
