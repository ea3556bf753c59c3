// The frame copy's kernels: SSE2 with ordinary stores, fast-string moves per row and per frame,
// SSE2 with non-temporal stores. Each writes exactly the destination rows, reads no source byte
// past a row's pixels and takes any alignment of either side; none calls the C runtime.
#include "copy_kernels.h"

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

namespace vitrine {
namespace {

// How far ahead of its loads each copy asks for source lines: for a source in no cache (as after
// the GPU wrote it) the hardware prefetcher alone keeps too few misses in flight. The distances
// are those that measured best with vitrine-bench (bench/README.md): shorter for the cached copy,
// whose lines stay, longer for the streaming one.
const size_t kCachedPrefetchDistance = 256;
const size_t kPrefetchDistance = 1024;

// Byte by byte: the few bytes before and after the 16-byte stores.
void copyBytes(unsigned char *destination, const unsigned char *source, size_t count)
{
    while (count--)
        *destination++ = *source++;
}

// The two stores the SSE2 kernels are made of.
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

// 16 bytes a step while 16 are left; returns what is left.
template <Store store>
inline size_t copySixteens(unsigned char *&destination, const unsigned char *&source, size_t count)
{
    for (; count >= 16; count -= 16, source += 16, destination += 16)
        store(reinterpret_cast<__m128i *>(destination),
              _mm_loadu_si128(reinterpret_cast<const __m128i *>(source)));
    return count;
}

// Ordinary stores, row by row, the source prefetched within the row. Aligning the stores
// measured no better than unaligned ones.
void copyRowsCached(unsigned char *destination, const unsigned char *source, size_t pitch,
                    size_t rowBytes, unsigned rows)
{
    for (unsigned r = 0; r < rows; ++r, source += pitch) {
        const unsigned char *s = source;
        size_t count = rowBytes;
        for (; count >= 64; count -= 64, s += 64, destination += 64) {
            if (count > kCachedPrefetchDistance)
                _mm_prefetch(reinterpret_cast<const char *>(s + kCachedPrefetchDistance),
                             _MM_HINT_NTA);
            copyLine<storeOrdinary>(destination, s);
        }
        count = copySixteens<storeOrdinary>(destination, s, count);
        copyBytes(destination, s, count);
        destination += count;
    }
}

// Non-temporal stores, which need a 16-byte aligned destination. The destination rows lie back
// to back, so the frame is one run of aligned 16-byte stores: the bytes before the frame's first
// boundary and after its last go the ordinary way, and the bytes of a row past its last whole 16
// wait in `carry` for the next row's first bytes. A line written partly by streaming stores and
// partly by ordinary ones at every row end costs as much as the streaming saves.
// The source is prefetched kPrefetchDistance bytes of pixels ahead, into the next row near the
// end of a row when the row is long enough for that address to be one of its pixels.
void copyRowsStreaming(unsigned char *destination, const unsigned char *source, size_t pitch,
                       size_t rowBytes, unsigned rows)
{
    size_t head = (16u - (reinterpret_cast<uintptr_t>(destination) & 15u)) & 15u;
    unsigned char carry[16];
    size_t carried = 0; // bytes in carry, which belong at the aligned `destination`
    const size_t nextRow = rowBytes > kPrefetchDistance ? pitch - rowBytes : 0;
    for (unsigned r = 0; r < rows; ++r, source += pitch) {
        const unsigned char *s = source;
        size_t count = rowBytes;
        if (head) {
            size_t n = head < count ? head : count;
            copyBytes(destination, s, n);
            destination += n;
            s += n;
            count -= n;
            head -= n;
        }
        if (carried) {
            size_t n = 16 - carried < count ? 16 - carried : count;
            copyBytes(carry + carried, s, n);
            s += n;
            count -= n;
            carried += n;
            if (carried == 16) {
                storeStreaming(reinterpret_cast<__m128i *>(destination),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(carry)));
                destination += 16;
                carried = 0;
            }
        }
        // From here on, while bytes of the row are left, `destination` is aligned.
        const bool intoNextRow = nextRow && r + 1 < rows;
        for (; count >= 64; count -= 64, s += 64, destination += 64) {
            if (count > kPrefetchDistance)
                _mm_prefetch(reinterpret_cast<const char *>(s + kPrefetchDistance), _MM_HINT_NTA);
            else if (intoNextRow)
                _mm_prefetch(reinterpret_cast<const char *>(s + kPrefetchDistance + nextRow),
                             _MM_HINT_NTA);
            copyLine<storeStreaming>(destination, s);
        }
        count = copySixteens<storeStreaming>(destination, s, count);
        if (count) {
            copyBytes(carry, s, count);
            carried = count;
        }
    }
    copyBytes(destination, carry, carried);
    _mm_sfence();
}

// One fast-string move of `count` bytes. rep movsb advances RDI/RSI (EDI/ESI) and counts RCX
// (ECX) down, with the direction flag clear as the calling convention leaves it.
inline void moveString(unsigned char *destination, const unsigned char *source, size_t count)
{
    __asm__ volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
}

// One fast-string move per row.
void copyRowsString(unsigned char *destination, const unsigned char *source, size_t pitch,
                    size_t rowBytes, unsigned rows)
{
    for (unsigned r = 0; r < rows; ++r, source += pitch, destination += rowBytes)
        moveString(destination, source, rowBytes);
}

} // namespace

const char *kernelName(Kernel kernel)
{
    switch (kernel) {
    case CachedKernel:
        return "cached";
    case StringRowsKernel:
        return "string rows";
    case StringFrameKernel:
        return "string frame";
    case StreamingKernel:
        return "streaming";
    default:
        return "?";
    }
}

bool kernelFits(Kernel kernel, unsigned pitch, unsigned rowBytes)
{
    return kernel != StringFrameKernel || pitch == rowBytes;
}

void copyRows(unsigned char *destination, const unsigned char *source, unsigned pitch,
              unsigned rowBytes, unsigned rows, Kernel kernel)
{
    size_t span = rowBytes, step = pitch;
    if (pitch == rowBytes && kernel != StringRowsKernel) {
        // The source rows lie back to back as well: one span.
        span = step = size_t(rowBytes) * rows;
        rows = 1;
    }
    switch (kernel) {
    case StreamingKernel:
        copyRowsStreaming(destination, source, step, span, rows);
        break;
    case StringRowsKernel:
    case StringFrameKernel:
        copyRowsString(destination, source, step, span, rows);
        break;
    default:
        copyRowsCached(destination, source, step, span, rows);
        break;
    }
}

} // namespace vitrine
