// Reduction of a failing sequence to the steps and faults its failure needs.
#include "runner.h"

#include <algorithm>

namespace model {

Sequence reduce(int version, Sequence steps)
{
    auto fails = [version](const Sequence &candidate) { return !run(version, candidate).ok; };
    // ddmin over the steps: try to drop each of n chunks, halving the chunks when none can go.
    size_t chunks = 2;
    while (steps.size() >= 2) {
        size_t size = (steps.size() + chunks - 1) / chunks;
        bool dropped = false;
        for (size_t start = 0; start < steps.size(); start += size) {
            Sequence candidate(steps.begin(), steps.begin() + start);
            candidate.insert(candidate.end(), steps.begin() + std::min(start + size, steps.size()),
                             steps.end());
            if (fails(candidate)) {
                steps = candidate;
                chunks = std::max<size_t>(chunks - 1, 2);
                dropped = true;
                break;
            }
        }
        if (!dropped) {
            if (chunks >= steps.size())
                break;
            chunks = std::min(chunks * 2, steps.size());
        }
    }
    // Then every fault that the failure does not need.
    for (Step &step : steps) {
        for (size_t i = step.faults.size(); i-- > 0;) {
            Step kept = step;
            step.faults.erase(step.faults.begin() + i);
            if (!fails(steps))
                step = kept;
        }
        for (size_t i = step.drivers.size(); i-- > 0;) {
            Step kept = step;
            step.drivers.erase(step.drivers.begin() + i);
            if (!fails(steps))
                step = kept;
        }
    }
    return steps;
}

} // namespace model
