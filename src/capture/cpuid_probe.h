// What the processor tells through CPUID that the frame copy's choices rest on: its fast-string
// moves and the size of its last-level cache. Each function asks the processor on every call.
#pragma once

#include <stddef.h>

namespace vitrine {

// What CPUID leaf 7 says about fast-string moves: enhanced rep movsb (ERMS) and fast short rep
// movsb (FSRM).
struct StringFeatures {
    bool erms, fsrm;
};
StringFeatures detectStringFeatures();

// The size in bytes of the processor's last-level cache as CPUID's cache parameters give it, or
// 0 when no leaf answers (a hypervisor may hide them).
size_t detectLastLevelCache();

} // namespace vitrine
