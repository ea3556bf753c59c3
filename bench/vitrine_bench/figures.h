// The ratios of one cell that vitrine-bench prints and sums up.
#pragma once

#include "cases.h"
#include "cell.h"

namespace bench {

struct CellFigures {
    // Vitrine's median over row memcpy's, block memcpy's and the fastest reference's
    // (isReference).
    double row, block, best;
    double own; // over the median of the kernel the library chose
    // Vitrine's median less the call's cost beside its copy (CallCost), over the chosen kernel's.
    double net;
    double bestCached;   // over the fastest of row memcpy and the kernels other than streaming
    double perMegapixel; // Vitrine's median in microseconds per million pixels
    double kernel[vitrine::KernelCount]; // each kernel's median over row memcpy's; 0: not measured
    // The faster fast-string kernel's median and the streaming kernel's, over row memcpy's.
    double strings, streaming;
};

// The figures of the cell; callCost is the median of CallCost::unchecked.
CellFigures figuresOf(const Cell &cell, Regime regime, const Size &size, double callCost);

} // namespace bench
