// vitrine-bench's cases: the frame sizes, the staging pitches, the host buffer's alignments and
// the regimes of the host buffer, and the methods measured in each case.
#pragma once

#include <kernel_choice.h>

#include <windows.h>

namespace bench {

struct Size {
    UINT width, height;
    const char *name;
};
extern const Size kSizes[12];

struct Pitch {
    UINT align, extra;
    const char *name;
};
extern const Pitch kPitches[2];

// Where the host buffer starts relative to a 64-byte boundary.
struct Offset {
    unsigned bytes;
    const char *name;
};
extern const Offset kOffsets[3];

enum Regime { Warm, Consume, Cold, RegimeCount };
extern const char *const kRegimeNames[RegimeCount];

enum Method {
    VitrineCall,
    RowMemcpy,
    BlockMemcpy,
    FirstKernel, // then one per copy kernel, in vitrine::Kernel's order
    MethodCount = FirstKernel + vitrine::KernelCount
};

// The copy kernel a method runs; only for methods from FirstKernel on.
inline vitrine::Kernel kernelOf(int method) { return vitrine::Kernel(method - FirstKernel); }

} // namespace bench
