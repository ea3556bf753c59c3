// The figures of a set of timings.
#pragma once

#include <vector>

namespace bench {

struct Stats {
    double median, min, p90;
};

// The median, minimum and 90th percentile of a non-empty set.
Stats summarise(std::vector<double> times);

} // namespace bench
