#include "cell.h"

#include <algorithm>
#include <vector>

namespace bench {
namespace {

// Enough repetitions for a steady median, fewer for the big frames so the run stays short.
int repetitionsFor(size_t frameBytes)
{
    size_t reps = (size_t(1) << 29) / frameBytes;
    return static_cast<int>(std::max<size_t>(11, std::min<size_t>(121, reps)));
}

// A new order of the methods for each repetition (a fixed sequence, the same every run): in a
// fixed rotation each method would always follow the same one, and a method after the
// streaming kernel finds its non-temporal stores still draining to memory.
void shuffle(Method (&order)[MethodCount])
{
    static unsigned state = 12345;
    for (int i = MethodCount - 1; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        int j = static_cast<int>((state >> 16) % static_cast<unsigned>(i + 1));
        std::swap(order[i], order[j]);
    }
}

} // namespace

Cell measureCell(Regime regime, const Session &s, const Size &size, unsigned char *destination)
{
    const size_t frameBytes = size_t(size.width) * 4 * size.height;
    Cell cell = {};
    cell.repetitions = repetitionsFor(frameBytes);
    LedgerRange untimed;
    for (int m = 0; m < MethodCount; ++m) {
        const Method method = static_cast<Method>(m);
        cell.measured[m] = applies(method, s, size);
        const int calls =
            method == VitrineCall && frameBytes < vitrine::streamingThreshold() ? kTrialCalls : 1;
        for (int call = 0; cell.measured[m] && call < calls; ++call)
            runOnce(regime, method, s, size, destination, untimed);
    }
    std::vector<double> times[MethodCount];
    Method order[MethodCount];
    for (int m = 0; m < MethodCount; ++m)
        order[m] = static_cast<Method>(m);
    for (int rep = 0; rep < cell.repetitions; ++rep) {
        shuffle(order);
        for (Method m : order)
            if (cell.measured[m])
                times[m].push_back(runOnce(regime, m, s, size, destination, cell.ledger));
    }
    for (int m = 0; m < MethodCount; ++m)
        if (cell.measured[m])
            cell.stats[m] = summarise(times[m]);
    cell.chosen = vitrine::Kernel(s.knob->last);
    return cell;
}

} // namespace bench
