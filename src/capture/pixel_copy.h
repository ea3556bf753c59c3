#pragma once

#include <stddef.h>

namespace vitrine {

// The ways the copy can move a frame. All write exactly the same bytes.
enum Kernel {
    CachedKernel,      // SSE2 loads and ordinary stores, row by row, the source prefetched
    StringRowsKernel,  // one fast-string move (rep movsb) per row
    StringFrameKernel, // one fast-string move of the whole frame; only for pitch == rowBytes
    StreamingKernel,   // SSE2 loads and non-temporal stores, for frames the cache cannot hold
    KernelCount
};

// A short name of the kernel, for reports.
const char *kernelName(Kernel kernel);

// What CPUID leaf 7 says about fast-string moves: enhanced rep movsb (ERMS) and fast short rep
// movsb (FSRM). Asks the processor on every call.
struct StringFeatures {
    bool erms, fsrm;
};
StringFeatures detectStringFeatures();

// The size in bytes of the processor's last-level cache as CPUID's cache parameters give it, or
// 0 when no leaf answers (a hypervisor may hide them). Asks the processor on every call.
size_t detectLastLevelCache();

// Frames of at least this many bytes are copied with streaming stores. Found from the cache at
// the first call and kept; a fixed default stands in for a cache that CPUID does not report.
size_t streamingThreshold();

// Whether the kernel can copy a frame of this layout: the frame move needs contiguous rows. (Every
// kernel works on every x86 processor; which are worth timing is the choice's business.)
bool kernelFits(Kernel kernel, unsigned pitch, unsigned rowBytes);

// The choice among timed candidates, the preferred first: the preferred one unless another's
// fastest copy took under 4/5 of its ticks, then the fastest of those (see pixel_copy.cpp).
Kernel chooseKernel(const Kernel *candidates, const unsigned long long *fewestTicks,
                    unsigned count);

// Copies `rows` rows of `rowBytes` bytes from a mapped surface whose rows start `pitch` bytes
// apart into `destination`, where they lie back to back, with the kernel given, which must fit
// the pitch (StringFrameKernel: pitch == rowBytes). Writes exactly rows * rowBytes bytes; the
// bytes of a source row past rowBytes are never read. Any alignment of either side.
void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows, Kernel kernel);

// The same with the library's choice of kernel for this frame size and alignment class (see
// pixel_copy.cpp): streaming from streamingThreshold() up, below it the fastest of the cached
// kernels that fit, as timed over the first copies of that size and class.
void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows);

// The copy's one externally visible word pair, found in a loaded image by its tag rather than
// exported: `forced`, when 1 + a kernel that fits, makes copyRows above use that kernel (tests
// set it to compare the kernels through the DLL; nothing in the library writes it), and `last` is
// the kernel the last copy used (which the benchmark reports).
struct KernelKnob {
    char tag[16];
    volatile int forced;
    volatile int last;
};
extern KernelKnob kernelKnob;
// The tag that starts kernelKnob, 16 bytes with its terminator.
#define VITRINE_KERNEL_KNOB_TAG "VitrineKernKnob"

// The knob inside a loaded image of `bytes` bytes from `image` (a module's base and its
// SizeOfImage), or null: for the programs that load the library.
inline KernelKnob *findKernelKnob(void *image, size_t bytes)
{
    const char tag[] = VITRINE_KERNEL_KNOB_TAG;
    unsigned char *start = static_cast<unsigned char *>(image);
    for (size_t at = 0; at + sizeof(KernelKnob) <= bytes; at += 4) {
        size_t i = 0;
        while (i < sizeof tag && start[at + i] == static_cast<unsigned char>(tag[i]))
            ++i;
        if (i == sizeof tag)
            return reinterpret_cast<KernelKnob *>(start + at);
    }
    return nullptr;
}

} // namespace vitrine
