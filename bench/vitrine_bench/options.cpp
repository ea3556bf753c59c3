/*
 * Reads the optional leading --ring, checks every remaining argument against kSizes, then builds
 * the selection.
 */
#include "options.h"

#include "failure.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace bench {

Options parseOptions(int argc, char **argv)
{
    Options options;
    const bool ring = argc > 1 && std::strcmp(argv[1], "--ring") == 0;
    options.sources = ring ? Sources::Ring : Sources::FlushedStaging;
    const int first = ring ? 2 : 1;
    for (int i = first; i < argc; ++i)
        if (std::none_of(std::begin(kSizes), std::end(kSizes),
                         [&](const Size &known) { return std::strcmp(known.name, argv[i]) == 0; }))
            fail("no such size; sizes are named as 3840x2160");
    // Walking kSizes rather than the arguments keeps the table's order and measures a size named
    // twice only once. With --ring alone, argc and first are both 2, so every size is selected.
    for (const Size &size : kSizes)
        if (argc <= first || std::any_of(argv + first, argv + argc, [&](const char *name) {
                return std::strcmp(size.name, name) == 0;
            }))
            options.sizes.push_back(size);
    return options;
}

} // namespace bench
