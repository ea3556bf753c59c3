#include "raw_stream.h"

#include "library_choice.h"
#include "pacing.h"
#include "picture.h"
#include "stop.h"

#include <messages.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

HANDLE standardOutput = INVALID_HANDLE_VALUE;

// Writes all of the bytes, however the handle splits them. False on an error, with its code in
// GetLastError: a reader that went away is ERROR_BROKEN_PIPE or ERROR_NO_DATA.
bool writeAll(HANDLE stream, const unsigned char *bytes, size_t size)
{
    while (size) {
        const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(stream, bytes, part, &written, nullptr) || !written)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace

void reserveStandardOutput()
{
    // A handle of our own: the C library closes its descriptor 1 when it is replaced.
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(),
                    &standardOutput, 0, FALSE, DUPLICATE_SAME_ACCESS);
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
}

HANDLE openStream(const std::wstring &target)
{
    if (target == L"-") {
        if (standardOutput == INVALID_HANDLE_VALUE)
            std::fprintf(stderr, "vitrine-grab: there is no standard output to stream to\n");
        return standardOutput;
    }
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        std::fprintf(stderr, "vitrine-grab: cannot create %s: %s\n", host::narrow(target).c_str(),
                     host::systemMessage(GetLastError()).c_str());
    return file;
}

namespace {

// Tells the stream's form and the ffmpeg command line that reads it, on standard error.
void announce(const PictureSource &source, const Options &options, const std::string &name)
{
    const int width = source.width(), height = source.height();
    std::fprintf(stderr,
                 "stream: %d frames of %d x %d, pixel format bgra (bytes B, G, R, A; %zu bytes a "
                 "frame, top row first, no header) at %d frames/s to %s\n",
                 options.frames, width, height, static_cast<size_t>(width) * height * 4,
                 options.fps, name.c_str());
    std::fprintf(stderr,
                 "read it with: ffmpeg -f rawvideo -pix_fmt bgra -video_size %dx%d -framerate %d "
                 "-i %s out.mp4\n",
                 width, height, options.fps, options.raw == L"-" ? "-" : name.c_str());
    if (options.cursor)
        std::fprintf(stderr, "first frame: %s\n", source.cursorNote().c_str());
}

// Writes frame k, the source's picture; false, with the reason printed, when it cannot.
bool writeFrame(const PictureSource &source, HANDLE stream, const std::string &name, long long k)
{
    const size_t bytes = static_cast<size_t>(source.width()) * source.height() * 4;
    if (writeAll(stream, source.pixels(), bytes))
        return true;
    const DWORD error = GetLastError();
    std::fprintf(stderr, "vitrine-grab: writing frame %lld to %s failed: %s\n", k + 1, name.c_str(),
                 error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA
                     ? "the reader went away"
                     : host::systemMessage(error).c_str());
    return false;
}

// The frames from the first, which the source holds, to the last or a stop, paced; counts them
// into *f. Returns the exit status: kWritten, or kFailed with the reason printed.
int streamFrames(PictureSource &source, HANDLE stream, const std::string &name,
                 const Options &options, StreamFigures *f)
{
    Pacing pacing(options.fps);
    int status = kWritten;
    for (long long k = 0; k < options.frames && !stopped(); ++k) {
        // A frame whose time is over already is the last picture again, at once.
        const bool isLate = k > 0 && pacing.missed(k);
        if (isLate) {
            ++f->repeated;
        } else if (k > 0) {
            if (!pacing.waitFor(k))
                break;
            const double captureStart = pacing.elapsed();
            bool fresh = false;
            if (!source.next(&fresh)) {
                status = stopped() ? kWritten : kFailed;
                break;
            }
            fresh ? ++f->captured : ++f->repeated;
            f->busySeconds += pacing.elapsed() - captureStart;
        }
        const double start = pacing.elapsed();
        if (!writeFrame(source, stream, name, k)) {
            status = kFailed;
            break;
        }
        f->busySeconds += pacing.elapsed() - start;
        ++f->written;
        // Late as well when written after the next frame was due.
        if (isLate || pacing.missed(k))
            ++f->late;
    }
    f->seconds = pacing.elapsed();
    return status;
}

} // namespace

int writeStream(const host::LoadedBuild &build, const Options &options, HANDLE stream,
                const std::string &name, StreamFigures *figures)
{
    PictureSource source;
    bool fresh = false;
    if (!source.open(build, options) || !source.next(&fresh)) {
        build.exports().pause();
        return stopped() ? stopStatus() : kFailed;
    }
    announce(source, options, name);
    StreamFigures f;
    f.captured = 1;
    const double cpuBefore = processCpuSeconds();
    const int status = streamFrames(source, stream, name, options, &f);
    f.cpuSeconds = processCpuSeconds() - cpuBefore;
    build.exports().pause();
    const double perFrame = f.written ? 1000 / static_cast<double>(f.written) : 0;
    std::fprintf(stderr,
                 "streamed %lld frames in %.2f s (%.1f frames/s, asked %d): %lld captured, %lld "
                 "repeated, %lld late; per frame %.2f ms to capture and write, %.2f ms of CPU\n",
                 f.written, f.seconds, f.seconds > 0 ? f.written / f.seconds : 0.0, options.fps,
                 f.captured, f.repeated, f.late, f.busySeconds * perFrame, f.cpuSeconds * perFrame);
    if (figures)
        *figures = f;
    if (stopped()) {
        std::fprintf(stderr, "vitrine-grab: stopped by %s after %lld whole frames\n", stopCause(),
                     f.written);
        return stopStatus();
    }
    return status;
}

int streamRun(const host::LoadedBuild &build, const Options &options)
{
    const std::wstring target = options.raw == L"-" ? options.raw : fullPath(options.raw);
    HANDLE stream = openStream(target);
    return stream == INVALID_HANDLE_VALUE
               ? kFailed
               : writeStream(build, options, stream,
                             target == L"-" ? "standard output" : host::narrow(target));
}
