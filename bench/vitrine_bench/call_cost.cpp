#include "call_cost.h"

#include "session.h"

#include <standin.h>
#include <timing.h>

#include <cstring>
#include <vector>

namespace bench {

CallCost measureCallCost()
{
    const Size size = {16, 16, "16x16"};
    const int kRepetitions = 201;
    const size_t kEvictingBytes = size_t(8) << 20;
    unsigned char buffer[16 * 16 * 4];
    Session s;
    openSession(size, kPitches[0], buffer, s);
    // Copied before every call: in the cells each call follows another method's copy of a
    // frame, which has evicted the call's code and data from the inner caches.
    std::vector<unsigned char> from(kEvictingBytes, 1), to(kEvictingBytes);
    CallCost cost = {};
    std::vector<double> times[2];
    for (int rep = 0; rep < kRepetitions; ++rep)
        for (int checked = 0; checked < 2; ++checked) {
            standin_set_unwind_check(checked);
            std::memcpy(to.data(), from.data(), kEvictingBytes);
            double start = now();
            captureFrame(s, size, buffer);
            times[checked].push_back(now() - start);
            cost.platformCalls = standin_log_count();
            standin_log_clear();
        }
    standin_set_unwind_check(0);
    cost.unchecked = summarise(times[0]);
    cost.checked = summarise(times[1]);
    return cost;
}

} // namespace bench
