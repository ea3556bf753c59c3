// The state of the caches the GPU's copy would leave before each capture, which the stand-in
// (its GPU copy free, writing no pixel) does not: the staging texture's lines flushed with
// clflush, as a GPU write invalidates them, or the caches filled with other clean lines by the
// host's read of the next staging-sized slot of a 96 MiB ring, which pushes the staging texture
// out by their capacity instead.
#pragma once

#include <stddef.h>
#include <vector>

namespace bench {

enum class SourceModel { Flushed, RingPressure };

class SourceState {
public:
    // For a staging texture of stagingBytes at `staging`.
    SourceState(SourceModel model, const unsigned char *staging, size_t stagingBytes);

    // Leaves the caches as the model says the GPU's copy of the next frame does.
    void beforeCapture();

private:
    SourceModel model_;
    const unsigned char *staging_;
    size_t stagingBytes_;
    std::vector<unsigned char> ring_;
    size_t nextSlot_ = 0, slots_ = 0;
};

} // namespace bench
