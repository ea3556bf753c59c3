#pragma once

#include <stddef.h>

namespace vitrine {

// How the copy writes the host's buffer: through the caches, so that the host's first read of
// its frame finds it there, or past them with non-temporal stores, for frames too large to stay.
enum Stores { CachedStores, StreamingStores };

// The size in bytes of the processor's last-level cache as CPUID's cache parameters give it, or
// 0 when no leaf answers (a hypervisor may hide them). Asks the processor on every call.
size_t detectLastLevelCache();

// Frames of at least this many bytes are copied with streaming stores. Found from the cache at
// the first call and kept; a fixed default stands in for a cache that CPUID does not report.
size_t streamingThreshold();

// Copies `rows` rows of `rowBytes` bytes from a mapped surface whose rows start `pitch` bytes
// apart into `destination`, where they lie back to back, with the stores given. Writes exactly
// rows * rowBytes bytes; the bytes of a source row past rowBytes are never read. Any alignment of
// either side.
void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows, Stores stores);

// The same with the stores that streamingThreshold() chooses for a frame of rows * rowBytes.
void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows);

} // namespace vitrine
