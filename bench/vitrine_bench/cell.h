// One cell of vitrine-bench's tables: every method that applies, timed in one regime of the host
// buffer at one host alignment, in turns.
#pragma once

#include "cases.h"
#include "methods.h"
#include "session.h"
#include "statistics.h"

namespace bench {

struct Cell {
    int repetitions;
    bool measured[MethodCount]; // the method applies
    Stats stats[MethodCount];
    vitrine::Kernel chosen; // the kernel the library's last call used
    LedgerRange ledger;
};

// Measures the cell: an untimed first round, so that no figure holds a one-time cost (Vitrine's
// makes kTrialCalls calls below the streaming threshold, past the library's trial for this
// alignment), then repetitions in which the methods take turns in an order shuffled anew for
// each.
Cell measureCell(Regime regime, const Session &s, const Size &size, unsigned char *destination);

} // namespace bench
