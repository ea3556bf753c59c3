// vitrine-bench's command line: `--ring` for a ring of sources in place of the flushed staging
// texture (methods.h: Sources), then the sizes to measure, named as 3840x2160, to rerun a few
// cells; none named, every size.
#pragma once

#include "cases.h"
#include "methods.h"

#include <vector>

namespace bench {

struct Options {
    Sources sources;
    std::vector<Size> sizes; // those of kSizes the arguments select, in kSizes' order
};

// The options the arguments give. Ends the program on a name that is no size of the
// benchmark's.
Options parseOptions(int argc, char **argv);

} // namespace bench
