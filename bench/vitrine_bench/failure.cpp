/*
 * Ends the run through std::exit, which still flushes tables buffered in stdout.
 */
#include "failure.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

void fail(const char *what, long code)
{
    std::fprintf(stderr, "vitrine-bench: %s (%ld)\n", what, code);
    std::exit(1);
}

} // namespace bench
