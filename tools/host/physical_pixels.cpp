#include "physical_pixels.h"

#include "system_function.h"

#include <cstdint>

namespace host {
namespace {

using SetThreadDpiAwarenessContextFunction = HANDLE(WINAPI *)(HANDLE);

SetThreadDpiAwarenessContextFunction setContext()
{
    return systemFunction<SetThreadDpiAwarenessContextFunction>(L"user32.dll",
                                                                "SetThreadDpiAwarenessContext");
}

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, which older SDK headers lack.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-4));

} // namespace

PhysicalPixels::PhysicalPixels()
{
    if (const auto set = setContext())
        before_ = set(kPerMonitorAwareV2);
}

PhysicalPixels::~PhysicalPixels()
{
    if (before_)
        setContext()(before_);
}

} // namespace host
