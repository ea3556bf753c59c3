/*
 * Picks the cache treatment at construction; beforeCapture then flushes the staging texture or
 * reads one ring slot and steps to the next.
 */
#include "source_model.h"

#include <timing.h>

#include <algorithm>

namespace bench {

SourceState::SourceState(SourceModel model, const unsigned char *staging, size_t stagingBytes)
    : model_(model), staging_(staging), stagingBytes_(stagingBytes)
{
    if (model == SourceModel::RingPressure) {
        const size_t ringBytes = size_t(96) << 20;
        // Rounded up, 40 MiB slots give 3; at 48 MiB the minimum of 3 makes the ring 144 MiB.
        slots_ = std::max<size_t>(3, (ringBytes + stagingBytes - 1) / stagingBytes);
        ring_.assign(slots_ * stagingBytes, 0x5A);
    }
}

void SourceState::beforeCapture()
{
    if (model_ == SourceModel::Flushed) {
        flush(staging_, stagingBytes_);
        return;
    }
    readFrame(ring_.data() + nextSlot_ * stagingBytes_, stagingBytes_);
    nextSlot_ = (nextSlot_ + 1) % slots_;
}

} // namespace bench
