// What DXGI_Capture costs beside its copy: the platform calls of a steady capture and the
// library's own work around them, from captures of a frame whose copy takes next to nothing.
#pragma once

#include "statistics.h"

namespace bench {

struct CallCost {
    Stats unchecked, checked; // microseconds, the stand-in's stack walk off (as in every cell), on
    int platformCalls;        // the stand-in's logged calls per capture
};

// Times steady captures of a 16 x 16 frame (1 KiB, its source left in the cache so that its
// copy costs next to nothing), each after a copy of 8 MiB elsewhere, the stand-in's stack walk
// per platform call off and on in turns.
CallCost measureCallCost();

} // namespace bench
