// The frame copy's one externally visible word pair, kept in an image section of its own so that
// a program that loads the library finds it from the section headers; it is not exported.
#pragma once

namespace vitrine {

// `forced`, when 1 + a kernel that fits, makes the library's copyWithChosenKernel use that kernel
// (tests set it to compare the kernels through the DLL; nothing in the library writes it), and
// `last` is the kernel the last copy used (which the benchmark reports).
struct KernelKnob {
    volatile int forced;
    volatile int last;
};
extern KernelKnob kernelKnob;

// The section that holds kernelKnob and nothing else: 8 characters at most, as a PE section
// header keeps them.
#define VITRINE_KERNEL_KNOB_SECTION ".vknob"

} // namespace vitrine
