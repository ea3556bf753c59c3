// The raw stream's clock: frame k is due k / fps seconds after the first, so that the stream
// keeps a constant rate however long each capture takes. A frame whose time has passed before
// its capture could start is written as a repeat of the last one, and one written after the
// next frame's time is late.
#pragma once

#include <stopwatch.h>

#include <windows.h>

class Pacing {
public:
    // Frame 0 is due now.
    explicit Pacing(int fps);
    ~Pacing();

    // True when frame k's time ended (frame k + 1 is due) before now.
    bool missed(long long k) const { return clock_.ticks() >= due(k + 1); }
    // Waits until frame k is due; false when a stop came first.
    bool waitFor(long long k) const;
    // Seconds since frame 0 was due.
    double elapsed() const;

private:
    // Frame k's time, in the clock's ticks since frame 0's.
    LONGLONG due(long long k) const;
    host::Stopwatch clock_;
    int fps_;
};

// This process's CPU time so far, user and kernel, in seconds.
double processCpuSeconds();
