// vitrine-bench's command line: the sizes to measure, named as 3840x2160, to rerun a few cells;
// none named, every size.
#pragma once

#include "cases.h"

#include <vector>

namespace bench {

// The sizes of kSizes the arguments select, in kSizes' order. Ends the program on a name that
// is no size of the benchmark's.
std::vector<Size> selectedSizes(int argc, char **argv);

} // namespace bench
