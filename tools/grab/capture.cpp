#include "capture.h"

#include "desktop.h"
#include "rotate.h"
#include "stop.h"

#include <result_text.h>
#include <stopwatch.h>

#include <cstdio>
#include <utility>

namespace {

const int kInitAttempts = 5;
const DWORD kInitRetryMilliseconds = 200;
// How long the tool waits for a frame (or, with --frames, for the next frame or time-out)
// while the library reports transient results.
const ULONGLONG kFrameDeadlineMilliseconds = 5000;
// Pause after a result that returns at once (-2, -20, -21 to -24), so that a retry loop does
// not spin while the platform recovers.
const DWORD kRetryPauseMilliseconds = 20;

// The library's result the capture gave up on, for libraryFailure().
long gaveUpOn = VITRINE_OK;

// Prints what a call of the library returned, as a failure.
void reportResult(const char *call, long result)
{
    std::fprintf(stderr, "vitrine-grab: %s returned %s\n", call, host::resultText(result).c_str());
}

// What the capture calls returned, for the report.
struct Tally {
    int calls = 0;
    int frames = 0;
    int timeouts = 0;
    std::vector<std::pair<long, int>> retried; // other transient results and how often
    double seconds = 0;                        // in the calls

    // Every call but a size negotiation (-4), which only lays the buffer out.
    void count(long result)
    {
        if (result == VITRINE_OK)
            ++frames;
        else if (result == VITRINE_CAPTURE_TIMEOUT && frames > 0)
            ++timeouts; // before the first frame a time-out is a wait like the others
        else {
            for (auto &entry : retried)
                if (entry.first == result)
                    return void(++entry.second);
            retried.push_back({result, 1});
        }
    }
    std::string retriedText() const
    {
        std::string text;
        for (const auto &entry : retried)
            text += (text.empty() ? "" : ", ") + std::to_string(entry.second) + " x " +
                    host::resultText(entry.first);
        return text;
    }
};

// Why the frames cannot be this monitor's picture, or an empty string.
std::string sizeMismatch(const Frame &frame, const Monitor &monitor)
{
    if (frame.width <= 0 || frame.height <= 0)
        return "DXGI_Capture reported a frame of " + std::to_string(frame.width) + " x " +
               std::to_string(frame.height);
    return monitor.known ? frameMismatch(frame.width, frame.height, monitor.rect, monitor.degrees,
                                         monitor.awareness)
                         : "";
}

// One DXGI_Capture call that ends in a new frame (true) or a time-out (false, with *failed
// false); other results the header advises to retry are retried, and a size change lays the
// buffer out anew after checking the new size against the monitor. *failed is set, with the
// reason printed, when a frame cannot come: a result not to retry, a size that is not the
// monitor's, a stop, or kFrameDeadlineMilliseconds of retried results. A time-out counts as
// an answer only once a first frame has arrived: before it there is no picture yet.
bool captureOnce(const VitrineExports &vitrine, const Monitor &monitor, Frame *frame, Tally *tally,
                 bool *failed)
{
    *failed = false;
    const ULONGLONG deadline = GetTickCount64() + kFrameDeadlineMilliseconds;
    long result = VITRINE_OK;
    while (!stopped()) {
        const host::Stopwatch call;
        result = vitrine.capture(&frame->width, &frame->height,
                                 frame->pixels.empty() ? nullptr : frame->pixels.data());
        tally->seconds += call.seconds();
        ++tally->calls;
        if (result != VITRINE_CAPTURE_SIZE_CHANGED)
            tally->count(result);
        if (result == VITRINE_OK)
            return true;
        if (result == VITRINE_CAPTURE_TIMEOUT && tally->frames > 0)
            return false;
        if (result == VITRINE_CAPTURE_SIZE_CHANGED) {
            std::string mismatch = sizeMismatch(*frame, monitor);
            if (!mismatch.empty()) {
                std::fprintf(stderr, "vitrine-grab: %s\n", mismatch.c_str());
                *failed = true;
                return false;
            }
            frame->pixels.assign(static_cast<size_t>(frame->width) * frame->height * 4, 0);
        } else if (!(VitrineResultAdvice(result) & VITRINE_ADVICE_RETRY)) {
            reportResult("DXGI_Capture", result);
            gaveUpOn = result;
            *failed = true;
            return false;
        }
        if (GetTickCount64() >= deadline)
            break;
        // A time-out has waited already, and a new size is to be used at once.
        if (result != VITRINE_CAPTURE_TIMEOUT && result != VITRINE_CAPTURE_SIZE_CHANGED)
            pauseUnlessStopped(kRetryPauseMilliseconds);
    }
    *failed = true;
    if (stopped())
        return false;
    reportResult("DXGI_Capture", result);
    std::fprintf(stderr, "vitrine-grab: no frame within %llu ms, %d calls: %s%s\n",
                 static_cast<unsigned long long>(kFrameDeadlineMilliseconds), tally->calls,
                 tally->timeouts ? (std::to_string(tally->timeouts) + " time-outs, ").c_str() : "",
                 tally->retriedText().c_str());
    gaveUpOn = result;
    return false;
}

} // namespace

long libraryFailure() { return gaveUpOn; }

bool initialise(const host::LoadedBuild &build, const Options &options, Monitor *monitor)
{
    const VitrineExports &vitrine = build.exports();
    if (!vitrine.initV2 && options.output != 0) {
        std::fprintf(stderr, "vitrine-grab: the version 1 build captures output 0 only\n");
        return false;
    }
    long result = 0, previous = VITRINE_OK;
    int index = 0;
    for (int attempt = 1; attempt <= kInitAttempts && !stopped(); ++attempt) {
        // A fall-back of an earlier attempt may have set it to 0.
        index = options.output;
        result = vitrine.initV2 ? vitrine.initV2(&index, &monitor->rect) : vitrine.initV1();
        if (result == VITRINE_OK)
            break;
        // Once per answer: the same one again says nothing new.
        if (result != previous)
            reportResult("DXGI_Init", result);
        previous = result;
        if (attempt < kInitAttempts)
            pauseUnlessStopped(kInitRetryMilliseconds);
    }
    monitor->index = index;
    if (stopped())
        return false;
    if (result != VITRINE_OK) {
        gaveUpOn = result;
        std::fprintf(stderr, "vitrine-grab: DXGI_Init failed %d times\n", kInitAttempts);
        return false;
    }
    if (!vitrine.initV2) {
        std::printf("output 0 (the version 1 build reports no monitor rectangle to check the "
                    "frames against)\n");
        return true;
    }
    monitor->known = true;
    std::printf("output %d", index);
    if (index != options.output)
        std::printf(" (output %d cannot be enumerated: fell back to output 0)", options.output);
    const RECT &r = monitor->rect;
    std::printf(", monitor (%ld, %ld)-(%ld, %ld), %d x %d\n", r.left, r.top, r.right, r.bottom,
                monitor->width(), monitor->height());
    monitor->awareness = dpiAwareness();
    std::string device;
    monitor->degrees = monitorOrientation(r, &device);
    std::printf("DPI awareness %s; %s, turned by %d degrees\n", monitor->awareness.c_str(),
                device.c_str(), monitor->degrees);
    if (monitor->width() <= 0 || monitor->height() <= 0) {
        std::fprintf(stderr, "vitrine-grab: the monitor's rectangle is empty\n");
        return false;
    }
    return true;
}

bool captureFrames(const host::LoadedBuild &build, const Options &options, const Monitor &monitor,
                   Frame *frame)
{
    if (monitor.known) {
        // The size the frames must have (the panel's: a turned monitor's sides swap); a frame
        // of another one answers -4.
        uprightSize(monitor.degrees, monitor.width(), monitor.height(), &frame->width,
                    &frame->height);
        frame->pixels.assign(static_cast<size_t>(frame->width) * frame->height * 4, 0);
    }
    Tally tally;
    const host::Stopwatch run;
    bool failed = false;
    while (!failed && tally.frames + tally.timeouts < options.frames)
        captureOnce(build.exports(), monitor, frame, &tally, &failed);
    if (failed)
        return false;
    const double seconds = run.seconds();
    std::printf("captured %d frame%s of %d x %d and %d time-out%s (nothing new within 40 ms) in "
                "%d DXGI_Capture calls\n",
                tally.frames, tally.frames == 1 ? "" : "s", frame->width, frame->height,
                tally.timeouts, tally.timeouts == 1 ? "" : "s", tally.calls);
    if (!tally.retried.empty())
        std::printf("retried: %s\n", tally.retriedText().c_str());
    if (options.frames > 1)
        std::printf("%.1f frames/s; DXGI_Capture took %.2f ms per call\n", tally.frames / seconds,
                    1000.0 * tally.seconds / tally.calls);
    return true;
}

bool captureNext(const host::LoadedBuild &build, const Monitor &monitor, bool hadFrame,
                 Frame *frame, bool *failed)
{
    // A tally that has seen a frame takes a time-out as the answer.
    Tally tally;
    tally.frames = hadFrame ? 1 : 0;
    return captureOnce(build.exports(), monitor, frame, &tally, failed);
}
