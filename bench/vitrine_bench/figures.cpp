/*
 * Turns the medians of one measured cell into ratios. A single pass over the methods finds the two
 * fastest comparison copies and fills each kernel's ratio; Vitrine's own ratios are then taken
 * against those.
 */
#include "figures.h"

#include <algorithm>

namespace bench {

CellFigures figuresOf(const Cell &cell, Regime regime, const Size &size, double callCost)
{
    const double vitrine = cell.stats[VitrineCall].median, row = cell.stats[RowMemcpy].median;
    // 0 means no candidate yet, so the first measured median is taken whatever its size.
    double best = 0, bestCached = 0;
    CellFigures f = {};
    for (int m = 0; m < MethodCount; ++m) {
        if (!cell.measured[m])
            continue;
        const double median = cell.stats[m].median;
        if (isReference(regime, static_cast<Method>(m)) && (best == 0 || median < best))
            best = median;
        if ((m == RowMemcpy || (m >= FirstKernel && kernelOf(m) != vitrine::StreamingKernel)) &&
            (bestCached == 0 || median < bestCached))
            bestCached = median;
        if (m >= FirstKernel)
            f.kernel[kernelOf(m)] = median / row;
    }
    const double chosen = cell.stats[FirstKernel + cell.chosen].median;
    f.row = vitrine / row;
    f.block = vitrine / cell.stats[BlockMemcpy].median;
    f.best = vitrine / best;
    f.own = vitrine / chosen;
    // With medians of 1050 for Vitrine and 1000 for the chosen kernel, and a call cost of 50, own
    // is 1.05 and net 1.00.
    f.net = (vitrine - callCost) / chosen;
    f.bestCached = vitrine / bestCached;
    f.perMegapixel = vitrine / (size.width * double(size.height) / 1e6);
    f.strings = f.kernel[vitrine::StringRowsKernel];
    if (f.kernel[vitrine::StringFrameKernel] != 0)
        f.strings = std::min(f.strings, f.kernel[vitrine::StringFrameKernel]);
    f.streaming = f.kernel[vitrine::StreamingKernel];
    return f;
}

} // namespace bench
