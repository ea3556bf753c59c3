// The fast-string features and the last-level cache, from CPUID: Intel's and AMD's deterministic
// cache parameters, then AMD's older extended leaf.
#include "cpuid_probe.h"

#include <cpuid.h>

namespace vitrine {
namespace {

// Larger answers are no cache's: CPUID's fields are then not what they are documented to be.
const unsigned long long kLargestPlausibleCache = 1ull << 30;

// The largest data or unified cache of the deterministic cache parameters leaf (4 on Intel,
// 0x8000001D on AMD), each subleaf one cache, ended by a subleaf of type 0.
size_t deterministicCacheBytes(unsigned leaf)
{
    size_t largest = 0;
    for (unsigned subleaf = 0; subleaf < 32; ++subleaf) {
        unsigned a, b, c, d;
        if (!__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d))
            return 0;
        unsigned type = a & 31;
        if (type == 0)
            break;
        if (type == 2) // instruction cache
            continue;
        unsigned long long bytes = (unsigned long long)((b >> 22) + 1) * (((b >> 12) & 0x3FF) + 1) *
                                   ((b & 0xFFF) + 1) * (c + 1ull);
        if (bytes > kLargestPlausibleCache)
            return 0;
        if (bytes > largest)
            largest = static_cast<size_t>(bytes);
    }
    return largest;
}

// Whether AMD's leaf 0x8000001D is there to ask.
bool hasTopologyExtensions()
{
    unsigned a, b, c, d;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 22));
}

// AMD's older answer: L3 in 512 KiB units in EDX, else L2 in KiB in ECX.
size_t extendedCacheBytes()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(0x80000006u, &a, &b, &c, &d))
        return 0;
    unsigned long long bytes =
        d >> 18 ? (unsigned long long)(d >> 18) << 19 : (unsigned long long)(c >> 16) << 10;
    return bytes > kLargestPlausibleCache ? 0 : static_cast<size_t>(bytes);
}

} // namespace

StringFeatures detectStringFeatures()
{
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7)
        return {false, false};
    __cpuid_count(7, 0, a, b, c, d);
    return {(b & (1u << 9)) != 0, (d & (1u << 4)) != 0};
}

size_t detectLastLevelCache()
{
    if (size_t bytes = deterministicCacheBytes(4))
        return bytes;
    if (hasTopologyExtensions())
        if (size_t bytes = deterministicCacheBytes(0x8000001Du))
            return bytes;
    return extendedCacheBytes();
}

} // namespace vitrine
