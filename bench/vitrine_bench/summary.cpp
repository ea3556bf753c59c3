/*
 * Folds the cells of one size and pitch into a running Worst, where ratios keep their maximum and
 * the other figures add up to means. Everything builds on what w already holds, so the caller
 * starts from zeroed numbers.
 */
#include "summary.h"

#include <algorithm>
#include <iterator>

namespace bench {

void addCell(Worst &w, Regime regime, const Cell &cell, const CellFigures &f)
{
    w.best[regime] = std::max(w.best[regime], f.best);
    w.row[regime] = std::max(w.row[regime], f.row);
    w.own = std::max(w.own, f.own);
    w.net = std::max(w.net, f.net);
    if (regime == Cold)
        w.coldCached = std::max(w.coldCached, f.bestCached);
    const std::string chosen = vitrine::kernelName(cell.chosen);
    if (w.chosen.find(chosen) == std::string::npos)
        w.chosen += (w.chosen.empty() ? "" : "/") + chosen;
    // Each cell adds only its share, so the sums are means once every alignment has been counted.
    const double alignments = static_cast<double>(std::size(kOffsets));
    w.strings[regime] += f.strings / alignments;
    w.streaming[regime] += f.streaming / alignments;
}

} // namespace bench
