#include "call_probe.h"

#include <stdexcept>

namespace {

const unsigned kMaxArguments = 4;
// What the callee finds in its callee-saved registers; it must hand them back.
const uint32_t kSentinels[4] = {0xB0B0B0B0, 0x51515151, 0xD1D1D1D1, 0xBEBEBEBE};
const char *const kCalleeSaved[4] = {"ebx", "esi", "edi", "ebp"};

// The assembly reaches all of this by absolute address, since it moves esp and takes every
// register, ebp included, away from the compiler for the duration of the call.
struct Frame {
    uint32_t target;
    uint32_t count;
    uint32_t padding; // to give the callee the 16-byte alignment at its call
    uint32_t arguments[kMaxArguments];
    uint32_t sentinels[4]; // ebx, esi, edi, ebp
    uint32_t saved[4];     // the compiler's ebx, esi, edi, ebp
    uint32_t returned[4];  // the callee's ebx, esi, edi, ebp on return
    uint32_t savedEsp, espBefore, espAfter, result;
} frame;

} // namespace

// Test-only callees, each breaking one rule: two arguments left on the stack, and ESI changed.
extern "C" void probeBrokenLeavesArguments();
extern "C" void probeBrokenChangesEsi();
__asm__(".text\n"
        "_probeBrokenLeavesArguments:\n\t"
        "ret\n"
        "_probeBrokenChangesEsi:\n\t"
        "xorl %esi, %esi\n\t"
        "ret $8\n");

unsigned calleePoppedBytes(unsigned argumentCount) { return 4 * argumentCount; }

const std::vector<BrokenCallee> &brokenCallees()
{
    static const std::vector<BrokenCallee> callees = {
        {"returns without removing its 8 bytes of arguments",
         reinterpret_cast<const void *>(probeBrokenLeavesArguments), 2, -8, ""},
        {"changes esi", reinterpret_cast<const void *>(probeBrokenChangesEsi), 2, 0, "esi"},
    };
    return callees;
}

ProbedCall probeCall(const void *function, const std::vector<uintptr_t> &arguments)
{
    if (arguments.size() > kMaxArguments)
        throw std::invalid_argument("too many arguments for the probe");
    frame = Frame();
    frame.target = reinterpret_cast<uintptr_t>(function);
    frame.count = static_cast<uint32_t>(arguments.size());
    frame.padding = (16 - 4 * frame.count % 16) % 16;
    unsigned i = 0;
    for (uintptr_t value : arguments)
        frame.arguments[i++] = value;
    for (i = 0; i < 4; ++i)
        frame.sentinels[i] = kSentinels[i];

    __asm__ volatile(
        "movl %%ebx, %c[saved]\n\t"
        "movl %%esi, 4+%c[saved]\n\t"
        "movl %%edi, 8+%c[saved]\n\t"
        "movl %%ebp, 12+%c[saved]\n\t"
        "movl %%esp, %c[savedEsp]\n\t"
        "andl $-16, %%esp\n\t"
        "subl %c[padding], %%esp\n\t"
        "movl %%esp, %c[espBefore]\n\t"
        "movl %c[count], %%ecx\n\t"
        "1:\n\t"
        "jecxz 2f\n\t"
        "pushl %c[arguments]-4(,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl %c[sentinels], %%ebx\n\t"
        "movl 4+%c[sentinels], %%esi\n\t"
        "movl 8+%c[sentinels], %%edi\n\t"
        "movl 12+%c[sentinels], %%ebp\n\t"
        "call *%c[target]\n\t"
        "movl %%esp, %c[espAfter]\n\t"
        "movl %%eax, %c[result]\n\t"
        "movl %%ebx, %c[returned]\n\t"
        "movl %%esi, 4+%c[returned]\n\t"
        "movl %%edi, 8+%c[returned]\n\t"
        "movl %%ebp, 12+%c[returned]\n\t"
        "movl %c[savedEsp], %%esp\n\t"
        "movl %c[saved], %%ebx\n\t"
        "movl 4+%c[saved], %%esi\n\t"
        "movl 8+%c[saved], %%edi\n\t"
        "movl 12+%c[saved], %%ebp\n\t"
        :
        : [target] "i"(&frame.target), [count] "i"(&frame.count), [padding] "i"(&frame.padding),
          [arguments] "i"(frame.arguments), [sentinels] "i"(frame.sentinels),
          [saved] "i"(frame.saved), [returned] "i"(frame.returned), [savedEsp] "i"(&frame.savedEsp),
          [espBefore] "i"(&frame.espBefore), [espAfter] "i"(&frame.espAfter),
          [result] "i"(&frame.result)
        : "eax", "ecx", "edx", "memory", "cc");

    ProbedCall call;
    call.result = frame.result;
    call.stackShift = static_cast<int32_t>(frame.espAfter - frame.espBefore);
    call.changed.clear();
    for (i = 0; i < 4; ++i)
        if (frame.returned[i] != kSentinels[i])
            call.changed += (call.changed.empty() ? "" : " ") + std::string(kCalleeSaved[i]);
    return call;
}
