// The ways the frame copy can move a frame's rows, each named and callable on its own: the
// library's choice among them is kernel_choice.h's; tests and the benchmark call them directly.
#pragma once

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

// Whether the kernel can copy a frame of this layout: the frame move needs contiguous rows. (Every
// kernel works on every x86 processor; which are worth timing is the choice's business.)
bool kernelFits(Kernel kernel, unsigned pitch, unsigned rowBytes);

// Copies `rows` rows of `rowBytes` bytes from a mapped surface whose rows start `pitch` bytes
// apart into `destination`, where they lie back to back, with the kernel given, which must fit
// the pitch (StringFrameKernel: pitch == rowBytes). Writes exactly rows * rowBytes bytes; the
// bytes of a source row past rowBytes are never read. Any alignment of either side.
void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows, Kernel kernel);

} // namespace vitrine
