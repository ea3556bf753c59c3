// vitrine-grab: captures one monitor through Vitrine.dll and writes it as a PNG.
//
// It is a host as the library expects one: it loads the DLL by its full path, binds the exports
// by their exact names, calls DXGI_Init until it succeeds, negotiates the frame size with
// DXGI_Capture and gives the duplication up with DXGI_Pause. It writes no picture that is not
// the monitor's: a frame of another size than the monitor's rectangle (turned by the monitor's
// orientation, whose frames come un-rotated and are turned upright) is a failure, and the PNG
// replaces the target only once it is complete. This file holds which library is
// loaded, the run from loading to writing, and the program's entry; options.cpp the command
// line, capture.cpp the calls, png_file.cpp the picture, stop.cpp the stop on Ctrl-C, list.cpp,
// report.cpp and failure.cpp --list, --report and why a failed capture failed.
#include "capture.h"
#include "crash.h"
#include "list.h"
#include "options.h"
#include "picture.h"
#include "png_file.h"
#include "failure.h"
#include "report.h"
#include "raw_stream.h"
#include "rotate.h"
#include "stop.h"

#include <loaded_build.h>
#include <messages.h>
#include <process_end.h>
#include <version_info.h>

#include <cstdio>
#include <string>
#include <vector>

using host::narrow;

namespace {

// Relative to the current folder, as the caller typed it.
std::wstring fullPath(const std::wstring &path)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (!size)
        return path;
    std::wstring result(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &result[0], nullptr);
    result.resize(size);
    return result;
}

// Where the library is looked for without --dll: beside this program, then in version2\ beside
// it, where the release package puts the version 2 build of each architecture's folder. Full
// paths only; a bare name would go through the DLL search order.
std::vector<std::wstring> defaultLibraries()
{
    const std::wstring folder = host::programFolder();
    return {folder + L"Vitrine.dll", folder + L"version2\\Vitrine.dll"};
}

// Loads the first of the candidates that is a Vitrine library of this architecture, with its
// dependencies from System32 only. A file passed over for a later one is named with the reason
// (a place that holds none is not: the package's layout has only one of the default places);
// when none loads, every place tried is named with the reason, and what to do.
bool loadVitrine(const std::vector<std::wstring> &candidates, bool named,
                 host::LoadedBuild *vitrine)
{
    std::vector<std::string> tried, passedOver;
    for (const std::wstring &path : candidates) {
        const std::string problem = vitrine->load(path, host::Dependencies::System32);
        if (problem.empty()) {
            for (const std::string &earlier : passedOver)
                std::fprintf(stderr, "vitrine-grab: skipped: %s\n", earlier.c_str());
            std::printf("loaded %s (version %d build)\n", narrow(path).c_str(), vitrine->version());
            return true;
        }
        tried.push_back(problem);
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            passedOver.push_back(problem);
    }
    for (const std::string &problem : tried)
        std::fprintf(stderr, "vitrine-grab: %s\n", problem.c_str());
    const std::string machine = host::machineName(host::ownMachine());
    if (named)
        std::fprintf(stderr, "vitrine-grab: name a %s Vitrine.dll with --dll\n", machine.c_str());
    else
        std::fprintf(stderr,
                     "vitrine-grab: put a %s Vitrine.dll beside vitrine-grab.exe or in "
                     "version2\\ beside it, as the release package's %s folder has it, or "
                     "name one with --dll PATH\n",
                     machine.c_str(),
                     host::ownMachine() == IMAGE_FILE_MACHINE_AMD64 ? "x64" : "x86");
    return false;
}

// The whole run after the arguments: load, initialise, capture, give the duplication up, turn
// the frame upright and write it. Returns the exit status.
int run(const Options &options)
{
    const std::wstring out = fullPath(options.out);
    // Never freed: the library keeps its device for the life of the process, and the process
    // ends without exit handlers (wmain).
    static host::LoadedBuild vitrine;
    Monitor monitor;
    Frame frame;
    if (options.list) {
        printPlatform(readPlatform(), stdout);
        return kWritten;
    }
    if (!options.report.empty()) {
        // Each build of the release layout that is there (the package has no Vitrine.dll
        // beside the tool), all of them named when none is, or the one named.
        std::vector<std::wstring> layout = defaultLibraries(), builds;
        layout.push_back(host::programFolder() + L"version1\\Vitrine.dll");
        for (const std::wstring &path : layout)
            if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
                builds.push_back(path);
        if (builds.empty())
            builds = layout;
        return writeReport(fullPath(options.report), options.output,
                           options.dll.empty() ? builds
                                               : std::vector<std::wstring>{fullPath(options.dll)});
    }
    if (!loadVitrine(options.dll.empty() ? defaultLibraries()
                                         : std::vector<std::wstring>{fullPath(options.dll)},
                     !options.dll.empty(), &vitrine))
        return kFailed;
    if (!options.raw.empty()) {
        const std::wstring target = options.raw == L"-" ? options.raw : fullPath(options.raw);
        HANDLE stream = openStream(target);
        return stream == INVALID_HANDLE_VALUE
                   ? kFailed
                   : writeStream(vitrine, options, stream,
                                 target == L"-" ? "standard output" : narrow(target));
    }
    // The picture source only for what the plain capture of one monitor does not do.
    bool captured = options.all || options.region.given || options.cursor
                        ? takePicture(vitrine, options, &frame)
                        : initialise(vitrine, options, &monitor) &&
                              captureFrames(vitrine, options, monitor, &frame);
    // Whatever happened, the duplication is given up.
    vitrine.exports().pause();
    if (!captured && !stopped() && libraryFailure() != VITRINE_OK)
        explainFailure(monitor.index);
    if (captured)
        noteColourSpace(monitor.index);
    if (captured && monitor.degrees) {
        frame.pixels = turnUpright(frame.pixels, frame.width, frame.height, monitor.degrees);
        uprightSize(monitor.degrees, frame.width, frame.height, &frame.width, &frame.height);
        std::printf("turned the frame upright by %d degrees\n", monitor.degrees);
    }
    if (captured && !stopped() && writePng(out, frame)) {
        std::printf("wrote %s: %d x %d PNG, %lld bytes\n", narrow(out).c_str(), frame.width,
                    frame.height, fileSize(out));
        return kWritten;
    }
    const std::string untouched = fileSize(out) < 0
                                      ? narrow(out) + " does not exist"
                                      : "the existing " + narrow(out) + " is unchanged";
    if (!stopped()) {
        if (!captured)
            std::fprintf(stderr, "vitrine-grab: no picture: nothing written; %s\n",
                         untouched.c_str());
        return kFailed;
    }
    std::fprintf(stderr, "vitrine-grab: stopped by %s: nothing written; %s\n",
                 stopStatus() == kInterrupted ? "Ctrl-C" : "the console closing",
                 untouched.c_str());
    return stopStatus();
}

// The capture runs on a thread of its own while the main thread only waits for it. Wine turns
// SIGINT into Ctrl-C inside its signal handler, on the thread the signal interrupted, by
// creating the console handler's thread there, which takes the C library's allocator lock.
// Linux gives a signal sent to the process to its main thread; caught inside the allocator, as
// the X screen reads beneath a capture often are, that thread would wait forever for the lock
// it holds itself. Waiting in a Windows wait, it holds none.
DWORD WINAPI runCapture(void *options) { return run(*static_cast<const Options *>(options)); }

} // namespace

int wmain(int argc, wchar_t **argv)
{
    Options options;
    const ParseResult parsed =
        parseArguments(std::vector<std::wstring>(argv + 1, argv + argc), &options);
    if (parsed.outcome == Parsed::Help) {
        std::printf("%s%s", kUsage, kHelp);
        return kWritten;
    }
    if (parsed.outcome == Parsed::Version) {
        std::printf("vitrine-grab %s (%s)\n", VITRINE_VERSION_TEXT, VITRINE_ARCH_TEXT);
        return kWritten;
    }
    if (parsed.outcome == Parsed::Bad) {
        std::fprintf(stderr, "vitrine-grab: %s\n%s", narrow(parsed.problem).c_str(), kUsage);
        return kBadArguments;
    }
    if (options.check) {
        std::printf("arguments are fine\n");
        return kWritten;
    }
    if (options.raw == L"-")
        reserveStandardOutput();
    // Every later load, the library's dependencies and what COM loads for the PNG encoder, from
    // System32 only, never from this program's folder or the current one.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    reportCrashes();
    handleStops();
    DWORD status = kFailed;
    HANDLE capture = CreateThread(nullptr, 0, runCapture, &options, 0, nullptr);
    if (capture) {
        WaitForSingleObject(capture, INFINITE);
        GetExitCodeThread(capture, &status);
    } else {
        std::fprintf(stderr, "vitrine-grab: cannot start the capture's thread: %s\n",
                     host::systemMessage(GetLastError()).c_str());
    }
    // Every file is closed, so nothing is left for the modules' exit handlers, which under Wine
    // can crash on the device the library keeps for the life of the process.
    host::endWithoutExitHandlers(static_cast<int>(status));
    return static_cast<int>(status);
}
