#include "pixel_copy.h"

#include <emmintrin.h>

namespace vitrine {
namespace {

// Below this many bytes a frame fits the caches comfortably and ordinary stores win; above it the
// host's buffer would only evict the frame we are reading, so stores bypass the cache.
const unsigned kStreamingThreshold = 1u << 20;

void copyBytes(unsigned char *destination, const unsigned char *source, unsigned count)
{
    while (count--)
        *destination++ = *source++;
}

// Ordinary stores, 64 bytes a step.
void copySpanCached(unsigned char *destination, const unsigned char *source, unsigned count)
{
    for (; count >= 64; count -= 64, source += 64, destination += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 32));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + 48), d);
    }
    for (; count >= 16; count -= 16, source += 16, destination += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(source)));
    copyBytes(destination, source, count);
}

// Non-temporal stores, which need a 16-byte aligned destination: the bytes up to the first
// aligned address go the ordinary way. The caller fences once after the last span.
void copySpanStreaming(unsigned char *destination, const unsigned char *source, unsigned count)
{
    unsigned head = (16u - (reinterpret_cast<unsigned>(destination) & 15u)) & 15u;
    if (head > count)
        head = count;
    copyBytes(destination, source, head);
    destination += head;
    source += head;
    count -= head;
    for (; count >= 64; count -= 64, source += 64, destination += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 32));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(destination), a);
        _mm_stream_si128(reinterpret_cast<__m128i *>(destination + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i *>(destination + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i *>(destination + 48), d);
    }
    for (; count >= 16; count -= 16, source += 16, destination += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(destination),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(source)));
    copyBytes(destination, source, count);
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
    for (unsigned r = 0; r < rows; ++r, source += pitch, destination += rowBytes) {
        if (streaming)
            copySpanStreaming(destination, source, rowBytes);
        else
            copySpanCached(destination, source, rowBytes);
    }
    if (streaming)
        _mm_sfence();
}

} // namespace vitrine
