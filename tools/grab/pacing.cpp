#include "pacing.h"

#include "stop.h"

#include <timeapi.h>

Pacing::Pacing(int fps) : fps_(fps)
{
    // Waits to the millisecond, not to the scheduler's default 15.6 ms, for rates up to 1000.
    timeBeginPeriod(1);
}

Pacing::~Pacing() { timeEndPeriod(1); }

LONGLONG Pacing::due(long long k) const
{
    // Split so that k * frequency cannot overflow over a long stream.
    const LONGLONG frequency = clock_.frequency();
    return k / fps_ * frequency + k % fps_ * frequency / fps_;
}

bool Pacing::waitFor(long long k) const
{
    const LONGLONG ticks = due(k) - clock_.ticks(), frequency = clock_.frequency();
    if (ticks <= 0)
        return !stopped();
    const DWORD milliseconds = static_cast<DWORD>((ticks * 1000 + frequency - 1) / frequency);
    return pauseUnlessStopped(milliseconds);
}

double processCpuSeconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME &t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

double Pacing::elapsed() const { return clock_.seconds(); }
