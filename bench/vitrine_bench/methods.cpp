#include "methods.h"

#include "failure.h"

#include <standin.h>
#include <timing.h>
#include <vitrine.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bench {
namespace {

typedef void *(__cdecl *Memcpy)(void *, const void *, size_t);
Memcpy platformMemcpy;

// The ring of sources, while Sources::Ring is in use.
struct Ring {
    unsigned char *memory = nullptr;
    size_t slotBytes = 0, sourceOffset = 0;
    unsigned slots = 0, next = 0;
} ring;

// The source the next copy by `method` reads, made ready: the staging texture flushed, or the
// next ring slot.
const unsigned char *takeSource(Method method, const Session &s, const Size &size)
{
    if (method == VitrineCall || !ring.memory) {
        flush(s.staging, static_cast<size_t>(s.pitch) * size.height);
        return s.staging;
    }
    const unsigned char *slot = ring.memory + ring.next * ring.slotBytes + ring.sourceOffset;
    ring.next = (ring.next + 1) % ring.slots;
    return slot;
}

// One copy of the frame from source by `method`.
void copyOnce(Method method, const Session &s, const Size &size, const unsigned char *source,
              unsigned char *destination)
{
    const size_t rowBytes = size.width * 4u, frameBytes = rowBytes * size.height;
    switch (method) {
    case VitrineCall:
        captureFrame(s, size, destination);
        break;
    case RowMemcpy:
        for (UINT r = 0; r < size.height; ++r)
            platformMemcpy(destination + r * rowBytes, source + size_t(r) * s.pitch, rowBytes);
        break;
    case BlockMemcpy:
        // With a padded pitch this is no image, only the same number of bytes in one piece.
        platformMemcpy(destination, source, frameBytes);
        break;
    default:
        vitrine::copyRows(destination, source, s.pitch, static_cast<unsigned>(rowBytes),
                          size.height, kernelOf(method));
        break;
    }
}

std::string range(int low, int high)
{
    return low == high ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
}

} // namespace

std::string bindPlatformMemcpy()
{
    HMODULE msvcrt = LoadLibraryA("msvcrt.dll");
    platformMemcpy =
        msvcrt ? VITRINE_FUNCTION_CAST(Memcpy, GetProcAddress(msvcrt, "memcpy")) : nullptr;
    if (!platformMemcpy)
        fail("msvcrt.dll has no memcpy");
    char path[MAX_PATH] = "";
    GetModuleFileNameA(msvcrt, path, MAX_PATH);
    return path;
}

void LedgerRange::add(int objects, int references)
{
    minObjects = std::min(minObjects, objects);
    maxObjects = std::max(maxObjects, objects);
    minReferences = std::min(minReferences, references);
    maxReferences = std::max(maxReferences, references);
}

std::string LedgerRange::objects() const { return range(minObjects, maxObjects); }
std::string LedgerRange::references() const { return range(minReferences, maxReferences); }

void useSources(Sources sources, const Session &s, const Size &size)
{
    if (ring.memory)
        VirtualFree(ring.memory, 0, MEM_RELEASE);
    ring = Ring();
    if (sources != Sources::Ring)
        return;
    const size_t page = 4096;
    ring.sourceOffset = reinterpret_cast<uintptr_t>(s.staging) & 63;
    ring.slotBytes =
        (static_cast<size_t>(s.pitch) * size.height + ring.sourceOffset + page - 1) / page * page;
    ring.slots = static_cast<unsigned>(
        std::max<size_t>(3, (kRingBytes + ring.slotBytes - 1) / ring.slotBytes));
    const size_t bytes = ring.slotBytes * ring.slots;
    ring.memory = static_cast<unsigned char *>(
        VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!ring.memory)
        fail("cannot allocate the ring of sources");
    std::memset(ring.memory, 0x5A, bytes); // every page in, and not the shared zero page
}

bool applies(Method method, const Session &s, const Size &size)
{
    return method < FirstKernel || vitrine::kernelFits(kernelOf(method), s.pitch, size.width * 4);
}

bool isReference(Regime regime, Method method)
{
    if (method == RowMemcpy)
        return true;
    if (method < FirstKernel)
        return false;
    vitrine::Kernel k = kernelOf(method);
    return regime == Cold || k == vitrine::StringRowsKernel || k == vitrine::StringFrameKernel;
}

double runOnce(Regime regime, Method method, const Session &s, const Size &size,
               unsigned char *destination, LedgerRange &ledger)
{
    const size_t frameBytes = size_t(size.width) * 4 * size.height;
    if (regime == Warm) {
        // The untimed copy reads a source fresh from the GPU as well: the library's trial of
        // its kernels may take it.
        copyOnce(method, s, size, takeSource(method, s, size), destination);
    }
    const unsigned char *source = takeSource(method, s, size);
    if (regime == Cold)
        flush(destination, frameBytes);

    const int objects = standin_objects_created(), references = standin_references_taken();
    double start = now();
    copyOnce(method, s, size, source, destination);
    if (regime == Consume)
        readFrame(destination, frameBytes);
    double elapsed = now() - start;
    if (method == VitrineCall)
        ledger.add(standin_objects_created() - objects, standin_references_taken() - references);
    // The stand-in logs every platform call; keep that log from growing over the run.
    standin_log_clear();
    return elapsed;
}

} // namespace bench
