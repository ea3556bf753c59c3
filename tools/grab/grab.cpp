// vitrine-grab: captures one monitor through Vitrine.dll and writes it as a PNG.
//
// It is a host as the library expects one: it loads the DLL by its full path, binds the exports
// by their exact names, calls DXGI_Init until it succeeds, negotiates the frame size with
// DXGI_Capture and gives the duplication up with DXGI_Pause. It never calls a picture written
// that is not the monitor's: a frame of another size than the monitor's rectangle (turned by the
// monitor's orientation, whose frames come un-rotated and are turned upright) is a failure, and
// the PNG replaces the target only once it is complete. The PNG is encoded by Windows
// Imaging Component as 32bpp BGRA with every alpha byte set to 255: desktop frames carry no
// meaningful alpha, and an opaque picture shows as the screen did.
#include "desktop.h"
#include "rotate.h"

#include <vitrine.h>
#include <wincodec.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const int kInitAttempts = 5;
const DWORD kInitRetryMilliseconds = 200;
// How long the tool waits for a frame (or, with --frames, for the next frame or time-out)
// while the library reports transient results.
const ULONGLONG kFrameDeadlineMilliseconds = 5000;
// Pause after a result that returns at once (-2, -20, -21 to -24), so that a retry loop does
// not spin while the platform recovers.
const DWORD kRetryPauseMilliseconds = 20;
const long kMaxFrames = 1000000;

// Exit statuses. A stop by Ctrl-C or Ctrl-Break reports 130 and a console close 143, as a shell
// reports SIGINT and SIGTERM.
enum Status { kWritten = 0, kFailed = 1, kBadArguments = 2, kInterrupted = 130,
              kTerminated = 143 };

const char kUsage[] =
    "usage: vitrine-grab [--dll PATH] [--output N] [--out FILE] [--frames K] [--check] [--help]\n";
const char kHelp[] =
    "Captures a monitor through Vitrine.dll and writes it as a PNG.\n"
    "  --dll PATH    the Vitrine.dll to load (default: the one beside this program, else\n"
    "                version2\\Vitrine.dll beside it, as in the release package)\n"
    "  --output N    the output (monitor) to capture, version 2 build only (default 0)\n"
    "  --out FILE    the PNG to write (default vitrine-grab.png); replaced only when complete\n"
    "  --frames K    capture until K calls have brought a new frame or a time-out (nothing new\n"
    "                on the screen within 40 ms); report both counts and the frame rate\n"
    "                (default 1)\n"
    "  --check       check the arguments only, then exit\n"
    "Relative paths are taken relative to the current folder.\n"
    "Exit status: 0 written, 1 failed, 2 bad arguments, 130 stopped by Ctrl-C.\n";

struct Options {
    std::wstring dll;
    std::wstring out = L"vitrine-grab.png";
    int output = 0;
    int frames = 1;
    bool check = false;
};

struct Vitrine : VitrineExports {
    HMODULE module = nullptr;
    Vitrine() : VitrineExports() {}
};

// --- Stopping on Ctrl-C -------------------------------------------------------------------------
// The console handler runs on a thread of its own; it only records the event, and the capture
// thread ends at its next check, which comes at least every 200 ms, after giving up the
// duplication and removing any temporary file.
HANDLE stopEvent;
volatile LONG stopStatus;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    LONG status = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? kInterrupted : kTerminated;
    InterlockedCompareExchange(&stopStatus, status, 0);
    SetEvent(stopEvent);
    // For a console close Windows ends the process once this returns; give the main thread
    // the moment it needs to clean up.
    if (status == kTerminated)
        Sleep(2000);
    return TRUE;
}

bool stopped() { return stopStatus != 0; }

// Sleeps, or returns at once when a stop is asked for. True when the sleep ran to its end.
bool pause(DWORD milliseconds) { return WaitForSingleObject(stopEvent, milliseconds) == WAIT_TIMEOUT; }

// --- Text ---------------------------------------------------------------------------------------
// For messages: the console shows text in its own code page.
std::string narrow(const std::wstring &text)
{
    UINT codePage = GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_ACP;
    int size = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(codePage, 0, text.c_str(), -1, &result[0], size, nullptr, nullptr);
    return result;
}

// The system's text for an error, its inserts (%1, "Bad EXE format for %1") filled with subject.
std::string systemMessage(DWORD error, const std::string &subject = "the file")
{
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = text ? text : "unknown error";
    LocalFree(text);
    for (size_t at = message.find('%'); at != std::string::npos; at = message.find('%', at)) {
        size_t end = at + 1;
        while (end < message.size() && message[end] >= '0' && message[end] <= '9')
            ++end;
        if (end == at + 1) {
            ++at;
            continue;
        }
        // An insert may carry a printf format, %1!s!.
        if (end < message.size() && message[end] == '!') {
            size_t close = message.find('!', end + 1);
            end = close == std::string::npos ? message.size() : close + 1;
        }
        message.replace(at, end - at, subject);
        at += subject.size();
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

std::string describeResult(long result)
{
    const char *meaning = nullptr;
    const char *name = VitrineResultName(result, &meaning);
    return std::to_string(result) + " " + (name ? name : "(unknown)") + ": " + meaning;
}

void reportResult(const char *call, long result)
{
    std::fprintf(stderr, "vitrine-grab: %s returned %s\n", call, describeResult(result).c_str());
}

// --- Paths --------------------------------------------------------------------------------------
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
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.erase(path.find_last_of(L"\\/") + 1);
    return {path + L"Vitrine.dll", path + L"version2\\Vitrine.dll"};
}

bool isFolder(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// --- Arguments ----------------------------------------------------------------------------------
// An empty string when the value is a whole number in [minimum, kMaxFrames], else the reason.
std::string parseCount(const std::wstring &text, long minimum, int *value)
{
    const std::string shown = narrow(text);
    wchar_t *end = nullptr;
    errno = 0;
    long number = std::wcstol(text.c_str(), &end, 10);
    if (text.empty())
        return "the value is empty";
    if (*end || end == text.c_str() || iswspace(text[0]))
        return shown + " is not a whole number";
    if (number < 0)
        return shown + " is negative";
    if (number < minimum)
        return shown + " is less than " + std::to_string(minimum);
    if (errno == ERANGE || number > kMaxFrames)
        return shown + " is more than " + std::to_string(kMaxFrames);
    *value = static_cast<int>(number);
    return "";
}

struct OptionSpec {
    const wchar_t *name;
    const char *valueName;  // null for a flag
};
const OptionSpec kOptions[] = {{L"--dll", "a path"}, {L"--output", "a monitor number"},
                               {L"--out", "a file"}, {L"--frames", "a count"},
                               {L"--check", nullptr}};

int badArgument(const std::string &message)
{
    std::fprintf(stderr, "vitrine-grab: %s\n%s", message.c_str(), kUsage);
    return kBadArguments;
}

// kWritten when the options are complete, kBadArguments with the reason printed, or -1 when
// the help was shown.
int parseArguments(int argc, wchar_t **argv, Options *options)
{
    std::vector<std::wstring> seen;
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (name == L"--help" || name == L"-h" || name == L"/?") {
            std::printf("%s%s", kUsage, kHelp);
            return -1;
        }
        const OptionSpec *known = nullptr;
        for (const OptionSpec &candidate : kOptions)
            if (name == candidate.name)
                known = &candidate;
        if (!known)
            return badArgument(name.compare(0, 1, L"-") == 0
                                   ? "unknown option " + narrow(name)
                                   : "unexpected argument '" + narrow(name) +
                                         "' (every value follows its option)");
        for (const std::wstring &earlier : seen)
            if (earlier == name)
                return badArgument(narrow(name) + " is given twice");
        seen.push_back(name);
        if (!known->valueName) {
            options->check = true;
            continue;
        }
        if (i + 1 >= argc)
            return badArgument(narrow(name) + " needs a value (" + known->valueName + ")");
        const std::wstring value = argv[++i];
        std::string reason;
        if (value.empty())
            reason = "the value is empty";
        else if (name == L"--dll")
            options->dll = value;
        else if (name == L"--out")
            options->out = value;
        else if (name == L"--output")
            reason = parseCount(value, 0, &options->output);
        else
            reason = parseCount(value, 1, &options->frames);
        if (!reason.empty())
            return badArgument(narrow(name) + ": " + reason);
    }
    return kWritten;
}

// --- The library --------------------------------------------------------------------------------
#ifdef _WIN64
const WORD kOwnMachine = IMAGE_FILE_MACHINE_AMD64;
const char kOwnFolder[] = "x64";
#else
const WORD kOwnMachine = IMAGE_FILE_MACHINE_I386;
const char kOwnFolder[] = "x86";
#endif

std::string machineName(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return "32-bit (x86)";
    case IMAGE_FILE_MACHINE_AMD64:
        return "64-bit (x64)";
    case IMAGE_FILE_MACHINE_ARM64:
        return "ARM64";
    default:
        char text[32];
        std::snprintf(text, sizeof text, "machine 0x%04X", machine);
        return text;
    }
}

// The machine a PE file's header names, 0 when the file cannot be read as a PE image.
WORD peMachine(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    auto readAt = [&](LONG offset, void *into, DWORD size) {
        DWORD read = 0;
        return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(file, into, size, &read, nullptr) && read == size;
    };
    IMAGE_DOS_HEADER dos = {};
    DWORD signature = 0;
    IMAGE_FILE_HEADER header = {};
    bool image = readAt(0, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE &&
                 dos.e_lfanew > 0 && readAt(dos.e_lfanew, &signature, sizeof signature) &&
                 signature == IMAGE_NT_SIGNATURE &&
                 readAt(dos.e_lfanew + static_cast<LONG>(sizeof signature), &header, sizeof header);
    CloseHandle(file);
    return image ? header.Machine : 0;
}

// Loads and binds the library at path, or returns why it cannot be: missing, a DLL of another
// architecture (from its header, as the loader's error code does not say so), a load that
// failed, or no Vitrine exports. Its dependencies come from System32 only (VitrineLoad).
std::string loadOne(const std::wstring &path, Vitrine *vitrine)
{
    const std::string shown = narrow(path);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "cannot load " + shown + ": not found";
    const WORD machine = peMachine(path);
    if (machine && machine != kOwnMachine)
        return "cannot load " + shown + ": it is a " + machineName(machine) + " DLL, and this " +
               "vitrine-grab.exe is " + machineName(kOwnMachine) +
               ": a DLL loads only into a process of its own architecture";
    vitrine->module = VitrineLoad(path.c_str());
    if (!vitrine->module) {
        const DWORD error = GetLastError();
        return "cannot load " + shown + ": error " + std::to_string(error) + ", " +
               systemMessage(error, shown) +
               (error == ERROR_MOD_NOT_FOUND ? " (a DLL it imports is not in System32)" : "");
    }
    if (!VitrineBind(vitrine->module, vitrine)) {
        FreeLibrary(vitrine->module);
        vitrine->module = nullptr;
        return shown + " is not a Vitrine library: it does not export " VITRINE_NAME_INIT_V2
                       " or " VITRINE_NAME_INIT_V1 ", " VITRINE_NAME_CAPTURE " and " VITRINE_NAME_PAUSE;
    }
    return "";
}

// Loads the first of the candidates that is a Vitrine library of this architecture. When none
// is, every place tried is named with the reason, and what to do.
bool loadVitrine(const std::vector<std::wstring> &candidates, bool named, Vitrine *vitrine)
{
    std::vector<std::string> tried;
    for (const std::wstring &path : candidates) {
        const std::string problem = loadOne(path, vitrine);
        if (problem.empty()) {
            for (const std::string &earlier : tried)
                std::fprintf(stderr, "vitrine-grab: skipped: %s\n", earlier.c_str());
            std::printf("loaded %s (version %d build)\n", narrow(path).c_str(),
                        vitrine->initV2 ? 2 : 1);
            return true;
        }
        tried.push_back(problem);
    }
    for (const std::string &problem : tried)
        std::fprintf(stderr, "vitrine-grab: %s\n", problem.c_str());
    if (named)
        std::fprintf(stderr, "vitrine-grab: name a %s Vitrine.dll with --dll\n",
                     machineName(kOwnMachine).c_str());
    else
        std::fprintf(stderr, "vitrine-grab: put a %s Vitrine.dll beside vitrine-grab.exe or in "
                             "version2\\ beside it, as the release package's %s folder has it, or "
                             "name one with --dll PATH\n",
                     machineName(kOwnMachine).c_str(), kOwnFolder);
    return false;
}

// The monitor the frames must match; version 1 reports none.
struct Monitor {
    bool known = false;
    RECT rect = {};
    int degrees = 0; // by which the desktop is turned on it
    std::string awareness;
    int width() const { return rect.right - rect.left; }
    int height() const { return rect.bottom - rect.top; }
};

bool initialise(const Vitrine &vitrine, const Options &options, Monitor *monitor)
{
    if (!vitrine.initV2 && options.output != 0) {
        std::fprintf(stderr, "vitrine-grab: the version 1 build captures output 0 only\n");
        return false;
    }
    long result = 0;
    int index = 0;
    for (int attempt = 1; attempt <= kInitAttempts && !stopped(); ++attempt) {
        // A fall-back of an earlier attempt may have set it to 0.
        index = options.output;
        result = vitrine.initV2 ? vitrine.initV2(&index, &monitor->rect) : vitrine.initV1();
        if (result == VITRINE_OK)
            break;
        reportResult("DXGI_Init", result);
        if (attempt < kInitAttempts)
            pause(kInitRetryMilliseconds);
    }
    if (stopped())
        return false;
    if (result != VITRINE_OK) {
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

// --- Capturing ----------------------------------------------------------------------------------
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// What the capture calls returned, for the report.
struct Tally {
    int calls = 0;
    int frames = 0;
    int timeouts = 0;
    std::vector<std::pair<long, int>> retried;  // other transient results and how often
    LONGLONG ticks = 0;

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
                    describeResult(entry.first);
        return text;
    }
};

LONGLONG now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

bool isTransient(long result)
{
    switch (result) {
    case VITRINE_CAPTURE_TIMEOUT:        // nothing new on the screen
    case VITRINE_CAPTURE_NO_DUPLICATION: // e.g. the secure desktop shows; every call tries anew
    case VITRINE_CAPTURE_WAIT_FAILED:    // the duplication was lost; the next call re-creates it
    case VITRINE_CAPTURE_NO_FRAME_TEXTURE:
    case VITRINE_CAPTURE_STAGING_FAILED:
    case VITRINE_CAPTURE_NO_STAGING_SURFACE:
    case VITRINE_CAPTURE_MAP_FAILED:     // this frame only; the duplication remains
        return true;
    default:
        return false;
    }
}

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
// false); other transient results are retried, and a size change lays the buffer out anew
// after checking the new size against the monitor. *failed is set, with the reason printed,
// when a frame cannot come: a result that is not transient, a size that is not the monitor's,
// a stop, or kFrameDeadlineMilliseconds of transient results. A time-out counts as an answer
// only once a first frame has arrived: before it there is no picture yet.
bool captureOnce(const Vitrine &vitrine, const Monitor &monitor, Frame *frame, Tally *tally,
                 bool *failed)
{
    *failed = false;
    const ULONGLONG deadline = GetTickCount64() + kFrameDeadlineMilliseconds;
    long result = VITRINE_OK;
    while (!stopped()) {
        LONGLONG start = now();
        result = vitrine.capture(&frame->width, &frame->height,
                                 frame->pixels.empty() ? nullptr : frame->pixels.data());
        tally->ticks += now() - start;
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
        } else if (!isTransient(result)) {
            reportResult("DXGI_Capture", result);
            *failed = true;
            return false;
        }
        if (GetTickCount64() >= deadline)
            break;
        // A time-out has waited already, and a new size is to be used at once.
        if (result != VITRINE_CAPTURE_TIMEOUT && result != VITRINE_CAPTURE_SIZE_CHANGED)
            pause(kRetryPauseMilliseconds);
    }
    *failed = true;
    if (stopped())
        return false;
    reportResult("DXGI_Capture", result);
    std::fprintf(stderr, "vitrine-grab: no frame within %llu ms, %d calls: %s%s\n",
                 static_cast<unsigned long long>(kFrameDeadlineMilliseconds), tally->calls,
                 tally->timeouts ? (std::to_string(tally->timeouts) + " time-outs, ").c_str() : "",
                 tally->retriedText().c_str());
    if (result == VITRINE_CAPTURE_NO_DUPLICATION)
        std::fprintf(stderr, "vitrine-grab: no duplication could be made for %llu ms; on Windows "
                             "this lasts while the secure desktop (a UAC prompt, the lock screen) "
                             "shows; Wine's own d3d11 cannot duplicate at all\n",
                     static_cast<unsigned long long>(kFrameDeadlineMilliseconds));
    return false;
}

// Captures until options.frames calls have brought a frame or a time-out, the first of them a
// frame. False, with the reason printed, when that cannot be done.
bool captureFrames(const Vitrine &vitrine, const Options &options, const Monitor &monitor,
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
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    LONGLONG start = now();
    bool failed = false;
    while (!failed && tally.frames + tally.timeouts < options.frames)
        captureOnce(vitrine, monitor, frame, &tally, &failed);
    if (failed)
        return false;
    double seconds = static_cast<double>(now() - start) / frequency.QuadPart;
    std::printf("captured %d frame%s of %d x %d and %d time-out%s (nothing new within 40 ms) in "
                "%d DXGI_Capture calls\n",
                tally.frames, tally.frames == 1 ? "" : "s", frame->width, frame->height,
                tally.timeouts, tally.timeouts == 1 ? "" : "s", tally.calls);
    if (!tally.retried.empty())
        std::printf("retried: %s\n", tally.retriedText().c_str());
    if (options.frames > 1)
        std::printf("%.1f frames/s; DXGI_Capture took %.2f ms per call\n", tally.frames / seconds,
                    1000.0 * tally.ticks / frequency.QuadPart / tally.calls);
    return true;
}

// --- Writing ------------------------------------------------------------------------------------
template <typename T> void release(T *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

std::string hresultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string("HRESULT ") + code + ", " + systemMessage(static_cast<DWORD>(hr));
}

// The frame as PNG bytes in memory, or an empty vector with *error saying which step failed.
std::vector<unsigned char> encodePng(Frame &frame, std::string *error)
{
    for (size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 0xFF;
    IWICImagingFactory *factory = nullptr;
    IStream *stream = nullptr;
    IWICBitmapEncoder *encoder = nullptr;
    IWICBitmapFrameEncode *encoderFrame = nullptr;
    const UINT stride = static_cast<UINT>(frame.width) * 4;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    auto ok = [&](HRESULT hr, const char *name) {
        if (FAILED(hr))
            *error = std::string("encoding the PNG failed at ") + name + ": " + hresultText(hr);
        return SUCCEEDED(hr);
    };
    bool done =
        ok(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IWICImagingFactory, reinterpret_cast<void **>(&factory)),
           "CoCreateInstance(CLSID_WICImagingFactory)") &&
        ok(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "CreateStreamOnHGlobal") &&
        ok(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "CreateEncoder") &&
        ok(encoder->Initialize(stream, WICBitmapEncoderNoCache), "IWICBitmapEncoder::Initialize") &&
        ok(encoder->CreateNewFrame(&encoderFrame, nullptr), "CreateNewFrame") &&
        ok(encoderFrame->Initialize(nullptr), "IWICBitmapFrameEncode::Initialize") &&
        ok(encoderFrame->SetSize(frame.width, frame.height), "SetSize") &&
        ok(encoderFrame->SetPixelFormat(&format), "SetPixelFormat") &&
        // The encoder may offer another format instead; the pixels are BGRA only.
        ok(IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) ? S_OK
                                                             : WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT,
           "SetPixelFormat (BGRA refused)") &&
        ok(encoderFrame->WritePixels(frame.height, stride, stride * frame.height,
                                     frame.pixels.data()),
           "WritePixels") &&
        ok(encoderFrame->Commit(), "IWICBitmapFrameEncode::Commit") &&
        ok(encoder->Commit(), "IWICBitmapEncoder::Commit");
    std::vector<unsigned char> bytes;
    HGLOBAL memory = nullptr;
    if (done && ok(GetHGlobalFromStream(stream, &memory), "GetHGlobalFromStream")) {
        STATSTG stat = {};
        if (ok(stream->Stat(&stat, STATFLAG_NONAME), "IStream::Stat")) {
            const unsigned char *data = static_cast<const unsigned char *>(GlobalLock(memory));
            bytes.assign(data, data + stat.cbSize.QuadPart);
            GlobalUnlock(memory);
        }
    }
    release(encoderFrame);
    release(encoder);
    release(stream);
    release(factory);
    return bytes;
}

// Writes the bytes to a new temporary file beside the target and moves it over the target
// once it is complete and flushed, so that any failure or a stop leaves the previous file as
// it was. The temporary file is removed on every path that does not move it.
bool writeAtomically(const std::wstring &target, const std::vector<unsigned char> &bytes)
{
    const std::wstring temporary =
        target + L"." + std::to_wstring(GetCurrentProcessId()) + L".vitrine-grab.tmp";
    auto failWith = [&](const std::string &what, DWORD error, bool created) {
        std::string cause = systemMessage(error, narrow(target));
        if (isFolder(target))
            cause = "it is a folder";
        std::fprintf(stderr, "vitrine-grab: %s: error %lu, %s; %s\n", what.c_str(), error,
                     cause.c_str(),
                     GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES
                         ? "nothing written"
                         : ("the existing " + narrow(target) + " is unchanged").c_str());
        if (created)
            DeleteFileW(temporary.c_str());
        return false;
    };
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failWith("cannot create " + narrow(temporary), GetLastError(), false);
    DWORD written = 0;
    bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                              nullptr) &&
                    written == bytes.size() && FlushFileBuffers(file);
    DWORD error = complete ? 0 : GetLastError();
    if (!CloseHandle(file) && complete) {
        complete = false;
        error = GetLastError();
    }
    if (!complete)
        return failWith("writing " + narrow(temporary) + " failed", error ? error : ERROR_WRITE_FAULT,
                        true);
    // A stop while the file was written: the target stays as it was.
    if (stopped()) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failWith("cannot replace " + narrow(target) + " with " + narrow(temporary),
                        GetLastError(), true);
    return true;
}

bool writePng(const std::wstring &target, Frame &frame)
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string error;
    std::vector<unsigned char> bytes;
    if (FAILED(hr))
        error = "CoInitializeEx failed: " + hresultText(hr);
    else
        bytes = encodePng(frame, &error);
    if (SUCCEEDED(hr))
        CoUninitialize();
    if (bytes.empty()) {
        std::fprintf(stderr, "vitrine-grab: %s; %s not written\n", error.c_str(),
                     narrow(target).c_str());
        return false;
    }
    return writeAtomically(target, bytes);
}

long long fileSize(const std::wstring &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

int run(const Options &options)
{
    const std::wstring out = fullPath(options.out);
    Vitrine vitrine;
    Monitor monitor;
    Frame frame;
    if (!loadVitrine(options.dll.empty() ? defaultLibraries()
                                         : std::vector<std::wstring>{fullPath(options.dll)},
                     !options.dll.empty(), &vitrine))
        return kFailed;
    bool captured = initialise(vitrine, options, &monitor) &&
                    captureFrames(vitrine, options, monitor, &frame);
    // Whatever happened, the duplication is given up.
    vitrine.pause();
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
                 stopStatus == kInterrupted ? "Ctrl-C" : "the console closing", untouched.c_str());
    return stopStatus;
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
    int parsed = parseArguments(argc, argv, &options);
    if (parsed)
        return parsed < 0 ? kWritten : parsed;
    if (options.check) {
        std::printf("arguments are fine\n");
        return kWritten;
    }
    // Every later load, the library's dependencies and what COM loads for the PNG encoder, from
    // System32 only, never from this program's folder or the current one.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    DWORD status = kFailed;
    HANDLE capture = CreateThread(nullptr, 0, runCapture, &options, 0, nullptr);
    if (capture) {
        WaitForSingleObject(capture, INFINITE);
        GetExitCodeThread(capture, &status);
    } else {
        std::fprintf(stderr, "vitrine-grab: cannot start the capture's thread: %s\n",
                     systemMessage(GetLastError()).c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Every file is closed and every message out, so nothing is left for the modules' exit
    // handlers. Skipping them matters under Wine: the library keeps its Direct3D device for the
    // life of the process, and at an ordinary exit Wine stops the device's worker thread while
    // the GL library's destructor frees the same per-thread records, which now and then ends a
    // finished run in "double free or corruption" instead of its status.
    TerminateProcess(GetCurrentProcess(), status);
    return status;
}
