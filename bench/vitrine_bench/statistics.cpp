/*
 * Sorts its own copy of the timings and reads the figures off by rank.
 */
#include "statistics.h"

#include <algorithm>

namespace bench {

Stats summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    // Ten timings put p90 at index (90 + 9) / 10 - 1 = 8, the ninth smallest; an empty set would
    // index out of bounds.
    return {n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, times[0],
            times[(n * 9 + 9) / 10 - 1]};
}

} // namespace bench
