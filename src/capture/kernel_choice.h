// The library's copy of a frame: which kernel copies it, streaming from a threshold up and below
// it the fastest of the candidates as timed over the first copies of a layout, unless the kernel
// knob forces one. THE CHOICE OF KERNEL in kernel_choice.cpp says why.
#pragma once

#include "copy_kernels.h"
#include "kernel_knob.h"

#include <stddef.h>

namespace vitrine {

// Frames of at least this many bytes are copied with streaming stores. Found from the cache and
// the fast-string features at the first call and kept; a fixed default stands in for a cache
// that CPUID does not report.
size_t streamingThreshold();

// Frames from this many bytes up to the threshold time the streaming kernel too, after the
// cached ones; it equals the threshold where no smaller frame does (without ERMS).
size_t streamingTrialFrom();

// Copies of each candidate timed for a frame layout and alignment class before the choice is
// made: a layout's first candidates x kTrialsPerKernel copies are its trial.
const unsigned kTrialsPerKernel = 4;

// The choice among timed candidates, the preferred first: the preferred one unless another's
// fastest copy took under 4/5 of its ticks, then the fastest of those.
Kernel chooseKernel(const Kernel *candidates, const unsigned long long *fewestTicks,
                    unsigned count);

// Chooses the kernel for this frame and copies it as copyRows of copy_kernels.h does: the knob's
// kernel when it forces one that fits, else streaming from streamingThreshold() up, below it the
// fastest of the candidates that fit (the cached kernels, and streaming from
// streamingTrialFrom()), as timed over the first copies of that size and class.
void copyWithChosenKernel(unsigned char *destination, const unsigned char *source, unsigned pitch,
                          unsigned rowBytes, unsigned rows);

} // namespace vitrine
