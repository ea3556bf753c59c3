#include "methods.h"

#include "failure.h"
#include "timing.h"

#include <standin.h>
#include <vitrine.h>

#include <algorithm>

namespace bench {
namespace {

typedef void *(__cdecl *Memcpy)(void *, const void *, size_t);
Memcpy platformMemcpy;

// One copy of the frame by `method`.
void copyOnce(Method method, const Session &s, const Size &size, unsigned char *destination)
{
    const size_t rowBytes = size.width * 4u, frameBytes = rowBytes * size.height;
    switch (method) {
    case VitrineCall:
        captureFrame(s, size, destination);
        break;
    case RowMemcpy:
        for (UINT r = 0; r < size.height; ++r)
            platformMemcpy(destination + r * rowBytes, s.staging + size_t(r) * s.pitch, rowBytes);
        break;
    case BlockMemcpy:
        // With a padded pitch this is no image, only the same number of bytes in one piece.
        platformMemcpy(destination, s.staging, frameBytes);
        break;
    default:
        vitrine::copyRows(destination, s.staging, s.pitch, static_cast<unsigned>(rowBytes),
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
    const size_t sourceBytes = static_cast<size_t>(s.pitch) * size.height;
    if (regime == Warm) {
        // The untimed copy reads a source fresh from the GPU as well: the library's trial of
        // its kernels may take it.
        flush(s.staging, sourceBytes);
        copyOnce(method, s, size, destination);
    }
    flush(s.staging, sourceBytes);
    if (regime == Cold)
        flush(destination, frameBytes);

    const int objects = standin_objects_created(), references = standin_references_taken();
    double start = now();
    copyOnce(method, s, size, destination);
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
