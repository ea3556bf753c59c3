// vitrine-grab: captures one monitor through Vitrine.dll and writes it as a PNG.
//
// It is a host as the library expects one: it loads the DLL by its full path, binds the exports
// by their exact names, calls DXGI_Init until it succeeds, negotiates the frame size with
// DXGI_Capture and gives the duplication up with DXGI_Pause. It writes no picture that is not
// the monitor's. This file reads the command line and chooses the run it asks for; each run
// lives in its part of the tool (docs/grab.md, "The tool's parts").
#include "crash.h"
#include "library_choice.h"
#include "list.h"
#include "options.h"
#include "raw_stream.h"
#include "report.h"
#include "still.h"
#include "stop.h"

#include <loaded_build.h>
#include <messages.h>
#include <process_end.h>
#include <version_info.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The run the options ask for, from its start to its exit status.
int run(const Options &options)
{
    if (options.list) {
        printPlatform(readPlatform(), stdout);
        return kWritten;
    }
    if (!options.report.empty())
        return writeReport(fullPath(options.report), options.output, reportedBuilds(options));
    // Never freed: the library keeps its device for the life of the process, and the process
    // ends without exit handlers (wmain).
    static host::LoadedBuild vitrine;
    if (!loadVitrine(options, &vitrine))
        return kFailed;
    return options.raw.empty() ? writePicture(vitrine, options) : streamRun(vitrine, options);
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
        std::printf("%s%s", usageText().c_str(), helpText().c_str());
        return kWritten;
    }
    if (parsed.outcome == Parsed::Version) {
        std::printf("vitrine-grab %s (%s)\n", VITRINE_VERSION_TEXT, VITRINE_ARCH_TEXT);
        return kWritten;
    }
    if (parsed.outcome == Parsed::Bad) {
        std::fprintf(stderr, "vitrine-grab: %s\n%s", host::narrow(parsed.problem).c_str(),
                     usageText().c_str());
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
