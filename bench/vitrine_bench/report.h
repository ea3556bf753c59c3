// What vitrine-bench prints: the run's facts and legend, per size a line per cell, the summary,
// the reading host's crossover and the first calls.
#pragma once

#include "call_cost.h"
#include "cases.h"
#include "cell.h"
#include "figures.h"
#include "methods.h"
#include "summary.h"

#include <stddef.h>
#include <string>
#include <vector>

namespace bench {

// The library, the baseline, the clock, the processor's facts the library's choice rests on,
// the legend of the cells' columns (with the sources the copies read) and the call's cost beside
// its copy.
void printPreamble(const std::string &msvcrtPath, long long frequency, const CallCost &call,
                   Sources sources);

// The heading of a size's cells and their column names.
void printSizeHeading(const Size &size, size_t cache);

// One cell's line; sourceAlignment is the staging memory's address mod 64.
void printCell(Regime regime, const Pitch &pitch, unsigned sourceAlignment, const Offset &offset,
               const Cell &cell, const CellFigures &f);

// The worst figures per size and pitch, then the reading host's crossover.
void printSummary(const std::vector<Worst> &worst);

// The first calls of each size and pitch, and the calls of the library's trial after them.
struct FirstCalls {
    const char *size, *pitch;
    double first, trial; // microseconds: the first call, the mean of the trial's after it
    int objects, references;
};
void printFirstCalls(const std::vector<FirstCalls> &calls);

} // namespace bench
