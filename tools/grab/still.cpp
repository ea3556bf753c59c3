#include "still.h"

#include "capture.h"
#include "failure.h"
#include "library_choice.h"
#include "picture.h"
#include "png_file.h"
#include "rotate.h"
#include "stop.h"

#include <messages.h>

#include <cstdio>

using host::narrow;

namespace {

// Says that nothing was written and what became of the target. Returns the exit status.
int nothingWritten(const std::wstring &out, bool captured)
{
    const std::string untouched = fileSize(out) < 0
                                      ? narrow(out) + " does not exist"
                                      : "the existing " + narrow(out) + " is unchanged";
    if (!stopped()) {
        if (!captured)
            std::fprintf(stderr, "vitrine-grab: no picture: nothing written; %s\n",
                         untouched.c_str());
        return kFailed;
    }
    std::fprintf(stderr, "vitrine-grab: stopped by %s: nothing written; %s\n", stopCause(),
                 untouched.c_str());
    return stopStatus();
}

} // namespace

int writePicture(const host::LoadedBuild &build, const Options &options)
{
    const std::wstring out = fullPath(options.out);
    Monitor monitor;
    Frame frame;
    // The picture source only for what the plain capture of one monitor does not do.
    const bool captured = options.all || options.region.given || options.cursor
                              ? takePicture(build, options, &frame)
                              : initialise(build, options, &monitor) &&
                                    captureFrames(build, options, monitor, &frame);
    // Whatever happened, the duplication is given up.
    build.exports().pause();
    // Only a failure is repeated on a device of the tool's own, once the library's is gone.
    if (!captured && !stopped() && libraryFailure() != VITRINE_OK)
        explainFailure(monitor.index, readPlatform());
    if (captured)
        noteColourSpace(monitor.index);
    if (captured && monitor.degrees) {
        frame.pixels = turnUpright(frame.pixels, frame.width, frame.height, monitor.degrees);
        uprightSize(monitor.degrees, frame.width, frame.height, &frame.width, &frame.height);
        std::printf("turned the frame upright by %d degrees\n", monitor.degrees);
    }
    if (!captured || stopped() || !writePng(out, frame))
        return nothingWritten(out, captured);
    std::printf("wrote %s: %d x %d PNG, %lld bytes\n", narrow(out).c_str(), frame.width,
                frame.height, fileSize(out));
    return kWritten;
}
