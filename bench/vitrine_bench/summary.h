// vitrine-bench's summary of one size and pitch over its cells: the worst ratios over the host
// alignments, the kernels the library chose, and the reading host's crossover.
#pragma once

#include "cases.h"
#include "cell.h"
#include "figures.h"

#include <string>

namespace bench {

struct Worst {
    const char *size, *pitch;
    double cacheMultiple; // the frame's bytes over the last-level cache's
    // Per regime, the worst Vitrine / the fastest it is held to and Vitrine / row memcpy.
    double best[RegimeCount], row[RegimeCount];
    double coldCached; // cold, against row memcpy and the kernels other than streaming
    double own, net;   // Vitrine / the kernel it chose, as is and net of the call, every regime
    std::string chosen;
    // Per regime, means over the alignments of CellFigures::strings and ::streaming.
    double strings[RegimeCount], streaming[RegimeCount];
};

// Counts one cell (one of the kOffsets alignments) of the size and pitch into w.
void addCell(Worst &w, Regime regime, const Cell &cell, const CellFigures &f);

} // namespace bench
