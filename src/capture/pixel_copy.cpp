#include "pixel_copy.h"

#include <emmintrin.h>

namespace vitrine {
namespace {

// Below this many bytes a frame fits the caches comfortably and ordinary stores win; above it the
// host's buffer would only evict the frame we are reading, so stores bypass the cache.
const unsigned kStreamingThreshold = 1u << 20;

// How far ahead of its loads the streaming copy asks for source lines: for a source in no cache
// (as after the GPU wrote it) the hardware prefetcher alone keeps too few misses in flight.
const unsigned kPrefetchDistance = 1024;
static_assert(kPrefetchDistance >= 64, "the prefetching loops copy whole 64-byte steps");

void copyBytes(unsigned char *destination, const unsigned char *source, unsigned count)
{
    while (count--)
        *destination++ = *source++;
}

void storeOrdinary(__m128i *destination, __m128i value) { _mm_storeu_si128(destination, value); }
// Needs a 16-byte aligned destination.
void storeStreaming(__m128i *destination, __m128i value) { _mm_stream_si128(destination, value); }

typedef void Store(__m128i *, __m128i);

// 64 bytes: four loads, then four stores.
template <Store store> inline void copyLine(unsigned char *destination, const unsigned char *source)
{
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 48));
    store(reinterpret_cast<__m128i *>(destination), a);
    store(reinterpret_cast<__m128i *>(destination + 16), b);
    store(reinterpret_cast<__m128i *>(destination + 32), c);
    store(reinterpret_cast<__m128i *>(destination + 48), d);
}

// What is left after the whole lines: 16 bytes a step, then single bytes.
template <Store store>
inline void copyTail(unsigned char *destination, const unsigned char *source, unsigned count)
{
    for (; count >= 16; count -= 16, source += 16, destination += 16)
        store(reinterpret_cast<__m128i *>(destination),
              _mm_loadu_si128(reinterpret_cast<const __m128i *>(source)));
    copyBytes(destination, source, count);
}

// Ordinary stores, 64 bytes a step.
void copySpanCached(unsigned char *destination, const unsigned char *source, unsigned count)
{
    for (; count >= 64; count -= 64, source += 64, destination += 64)
        copyLine<storeOrdinary>(destination, source);
    copyTail<storeOrdinary>(destination, source, count);
}

// Non-temporal stores, which need a 16-byte aligned destination: the bytes up to the first
// aligned address go the ordinary way. The source is prefetched kPrefetchDistance bytes of pixels
// ahead; `nextRow` is the distance from the span's end to the next row's first pixel when the
// span is a row followed by another, and 0 otherwise, so that every address prefetched is one of
// the frame's pixels. The caller fences once after the last span.
void copySpanStreaming(unsigned char *destination, const unsigned char *source, unsigned count,
                       unsigned nextRow)
{
    unsigned head = (16u - (reinterpret_cast<uintptr_t>(destination) & 15u)) & 15u;
    if (head > count)
        head = count;
    copyBytes(destination, source, head);
    destination += head;
    source += head;
    count -= head;
    for (; count > kPrefetchDistance; count -= 64, source += 64, destination += 64) {
        _mm_prefetch(reinterpret_cast<const char *>(source + kPrefetchDistance), _MM_HINT_NTA);
        copyLine<storeStreaming>(destination, source);
    }
    // Near the end of a row the pixels kPrefetchDistance ahead are those of the next row.
    if (nextRow)
        for (; count >= 64; count -= 64, source += 64, destination += 64) {
            _mm_prefetch(reinterpret_cast<const char *>(source + kPrefetchDistance + nextRow),
                         _MM_HINT_NTA);
            copyLine<storeStreaming>(destination, source);
        }
    for (; count >= 64; count -= 64, source += 64, destination += 64)
        copyLine<storeStreaming>(destination, source);
    copyTail<storeStreaming>(destination, source, count);
}

} // namespace

void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows)
{
    if (pitch == rowBytes) {
        // The source rows lie back to back as well: one span.
        rowBytes *= rows;
        rows = 1;
    }
    bool streaming = rowBytes * rows >= kStreamingThreshold;
    // A prefetch into the next row stays inside it only if the row is longer than the distance.
    unsigned gap = rowBytes > kPrefetchDistance ? pitch - rowBytes : 0;
    for (unsigned r = 0; r < rows; ++r, source += pitch, destination += rowBytes) {
        if (streaming)
            copySpanStreaming(destination, source, rowBytes, r + 1 < rows ? gap : 0);
        else
            copySpanCached(destination, source, rowBytes);
    }
    if (streaming)
        _mm_sfence();
}

} // namespace vitrine
