// Windows (and Wine from version 9) scale the desktop coordinates a DPI-unaware thread reads,
// DXGI's output rectangles among them, while frames are physical pixels. A scope of this makes
// the calling thread per-monitor DPI aware for its lifetime, then gives back its own awareness.
#pragma once

#include <windows.h>

namespace host {

class PhysicalPixels {
public:
    // Nothing changes where Windows cannot set a thread's awareness (before Windows 10 1607).
    PhysicalPixels();
    ~PhysicalPixels();
    PhysicalPixels(const PhysicalPixels &) = delete;
    PhysicalPixels &operator=(const PhysicalPixels &) = delete;

private:
    using SetContext = HANDLE(WINAPI *)(HANDLE);
    SetContext set_;
    HANDLE before_ = nullptr;
};

} // namespace host
