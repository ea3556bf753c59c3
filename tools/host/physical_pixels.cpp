#include "physical_pixels.h"

#include "system_function.h"

#include <cstdint>

namespace host {
namespace {

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, which older SDK headers lack.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-4));

} // namespace

PhysicalPixels::PhysicalPixels()
    : set_(systemFunction<SetContext>(L"user32.dll", "SetThreadDpiAwarenessContext"))
{
    if (set_)
        before_ = set_(kPerMonitorAwareV2);
}

PhysicalPixels::~PhysicalPixels()
{
    if (before_)
        set_(before_);
}

} // namespace host
