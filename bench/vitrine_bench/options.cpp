#include "options.h"

#include "failure.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace bench {

std::vector<Size> selectedSizes(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::none_of(std::begin(kSizes), std::end(kSizes),
                         [&](const Size &known) { return std::strcmp(known.name, argv[i]) == 0; }))
            fail("no such size; sizes are named as 3840x2160");
    std::vector<Size> sizes;
    for (const Size &size : kSizes)
        if (argc < 2 || std::any_of(argv + 1, argv + argc, [&](const char *name) {
                return std::strcmp(size.name, name) == 0;
            }))
            sizes.push_back(size);
    return sizes;
}

} // namespace bench
