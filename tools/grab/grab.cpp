// vitrine-grab: captures one monitor through Vitrine.dll and writes it as a PNG.
//
// It is a host as the library expects one: it loads the DLL by its full path, binds the exports
// by their exact names, calls DXGI_Init until it succeeds, negotiates the frame size with
// DXGI_Capture and gives the duplication up with DXGI_Pause. The PNG is encoded by Windows
// Imaging Component as 32bpp BGRA with every alpha byte set to 255: desktop frames carry no
// meaningful alpha, and an opaque picture shows as the screen did.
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
const ULONGLONG kFrameDeadlineMilliseconds = 5000;

const char kUsage[] =
    "usage: vitrine-grab [--dll PATH] [--output N] [--out FILE] [--frames K] [--help]\n";
const char kHelp[] =
    "Captures a monitor through Vitrine.dll and writes it as a PNG.\n"
    "  --dll PATH    the Vitrine.dll to load (default: the one beside this program)\n"
    "  --output N    the output (monitor) to capture, version 2 build only (default 0)\n"
    "  --out FILE    the PNG to write (default vitrine-grab.png)\n"
    "  --frames K    capture K new frames, report frame rate and time per call (default 1)\n"
    "Exit status: 0 written, 1 failed, 2 bad arguments.\n";

struct Options {
    std::wstring dll;
    std::wstring out = L"vitrine-grab.png";
    int output = 0;
    int frames = 1;
};

struct Vitrine {
    HMODULE module = nullptr;
    VitrineInitV2 initV2 = nullptr;
    VitrineInitV1 initV1 = nullptr;
    VitrineCapture capture = nullptr;
    VitrinePause pause = nullptr;
};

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

// Beside this program; never a bare name, which the DLL search order could resolve elsewhere.
std::wstring defaultLibrary()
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
    return path + L"Vitrine.dll";
}

std::string systemMessage(DWORD error)
{
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = text ? text : "unknown error";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

void reportResult(const char *call, long result)
{
    const char *meaning = nullptr;
    const char *name = VitrineResultName(result, &meaning);
    std::fprintf(stderr, "vitrine-grab: %s returned %ld %s: %s\n", call, result,
                 name ? name : "(unknown)", meaning);
}

bool parseCount(const wchar_t *text, int minimum, int *value)
{
    wchar_t *end = nullptr;
    errno = 0;
    long number = std::wcstol(text, &end, 10);
    if (!*text || *end || errno || number < minimum || number > 1000000)
        return false;
    *value = static_cast<int>(number);
    return true;
}

// 0 parsed, 1 help shown, 2 bad arguments.
int parseArguments(int argc, wchar_t **argv, Options *options)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring name = argv[i];
        if (name == L"--help" || name == L"-h") {
            std::printf("%s%s", kUsage, kHelp);
            return 1;
        }
        const wchar_t *value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        if (name == L"--dll" && ok)
            options->dll = value;
        else if (name == L"--out" && ok)
            options->out = value;
        else if (name == L"--output" && ok)
            ok = parseCount(value, 0, &options->output);
        else if (name == L"--frames" && ok)
            ok = parseCount(value, 1, &options->frames);
        else
            ok = false;
        if (!ok || (value && !*value)) {
            std::fprintf(stderr, "vitrine-grab: bad argument '%s'%s\n%s", narrow(name).c_str(),
                         value ? "" : " (missing value)", kUsage);
            return 2;
        }
        ++i;
    }
    return 0;
}

// The export of exactly this name, or null.
template <typename Function> Function bind(HMODULE module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

bool loadVitrine(const std::wstring &path, Vitrine *vitrine)
{
    vitrine->module = LoadLibraryW(path.c_str());
    if (!vitrine->module) {
        DWORD error = GetLastError();
        std::fprintf(stderr, "vitrine-grab: cannot load %s: error %lu, %s\n", narrow(path).c_str(),
                     error, systemMessage(error).c_str());
        return false;
    }
    vitrine->initV2 = bind<VitrineInitV2>(vitrine->module, VITRINE_NAME_INIT_V2);
    vitrine->initV1 = bind<VitrineInitV1>(vitrine->module, VITRINE_NAME_INIT_V1);
    vitrine->capture = bind<VitrineCapture>(vitrine->module, VITRINE_NAME_CAPTURE);
    vitrine->pause = bind<VitrinePause>(vitrine->module, VITRINE_NAME_PAUSE);
    if ((!vitrine->initV2 && !vitrine->initV1) || !vitrine->capture || !vitrine->pause) {
        std::fprintf(stderr,
                     "vitrine-grab: %s is not a Vitrine library: it does not export %s or %s, "
                     "%s and %s\n",
                     narrow(path).c_str(), VITRINE_NAME_INIT_V2, VITRINE_NAME_INIT_V1,
                     VITRINE_NAME_CAPTURE, VITRINE_NAME_PAUSE);
        return false;
    }
    std::printf("loaded %s (version %d build)\n", narrow(path).c_str(), vitrine->initV2 ? 2 : 1);
    return true;
}

bool initialise(const Vitrine &vitrine, const Options &options)
{
    if (!vitrine.initV2 && options.output != 0) {
        std::fprintf(stderr, "vitrine-grab: the version 1 build captures output 0 only\n");
        return false;
    }
    long result = 0;
    int index = 0;
    RECT monitor = {};
    for (int attempt = 1; attempt <= kInitAttempts; ++attempt) {
        // A fall-back of an earlier attempt may have set it to 0.
        index = options.output;
        result = vitrine.initV2 ? vitrine.initV2(&index, &monitor) : vitrine.initV1();
        if (result == VITRINE_OK)
            break;
        reportResult("DXGI_Init", result);
        if (attempt < kInitAttempts)
            Sleep(kInitRetryMilliseconds);
    }
    if (result != VITRINE_OK) {
        std::fprintf(stderr, "vitrine-grab: DXGI_Init failed %d times\n", kInitAttempts);
        return false;
    }
    if (!vitrine.initV2) {
        std::printf("output 0\n");
        return true;
    }
    std::printf("output %d", index);
    if (index != options.output)
        std::printf(" (output %d cannot be enumerated: fell back to output 0)", options.output);
    std::printf(", monitor (%ld, %ld)-(%ld, %ld), %ld x %ld\n", monitor.left, monitor.top,
                monitor.right, monitor.bottom, monitor.right - monitor.left,
                monitor.bottom - monitor.top);
    return true;
}

struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

struct Timing {
    int calls = 0;
    LONGLONG ticks = 0, frequency = 1;
};

LONGLONG now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Calls DXGI_Capture until it delivers a new frame, laying the buffer out anew on a size
// change. Time-outs, a lost duplication and undelivered frames are retried until the deadline;
// no duplication at all (-2) is final: this platform cannot duplicate.
bool captureFrame(const Vitrine &vitrine, Frame *frame, Timing *timing)
{
    const ULONGLONG deadline = GetTickCount64() + kFrameDeadlineMilliseconds;
    long result = VITRINE_OK;
    do {
        LONGLONG start = now();
        result = vitrine.capture(&frame->width, &frame->height,
                                 frame->pixels.empty() ? nullptr : frame->pixels.data());
        timing->ticks += now() - start;
        ++timing->calls;
        switch (result) {
        case VITRINE_OK:
            return true;
        case VITRINE_CAPTURE_SIZE_CHANGED:
            if (frame->width <= 0 || frame->height <= 0) {
                std::fprintf(stderr, "vitrine-grab: DXGI_Capture reported a frame of %d x %d\n",
                             frame->width, frame->height);
                return false;
            }
            frame->pixels.assign(static_cast<size_t>(frame->width) * frame->height * 4, 0);
            break;
        case VITRINE_CAPTURE_TIMEOUT:
        case VITRINE_CAPTURE_WAIT_FAILED:
        case VITRINE_CAPTURE_NO_FRAME_TEXTURE:
        case VITRINE_CAPTURE_STAGING_FAILED:
        case VITRINE_CAPTURE_NO_STAGING_SURFACE:
        case VITRINE_CAPTURE_MAP_FAILED:
            break;
        default:
            reportResult("DXGI_Capture", result);
            return false;
        }
    } while (GetTickCount64() < deadline);
    reportResult("DXGI_Capture", result);
    std::fprintf(stderr, "vitrine-grab: no frame within %llu ms\n",
                 static_cast<unsigned long long>(kFrameDeadlineMilliseconds));
    return false;
}

bool failed(HRESULT hr, const char *step)
{
    if (SUCCEEDED(hr))
        return false;
    std::fprintf(stderr, "vitrine-grab: writing the PNG failed at %s: HRESULT 0x%08lX, %s\n", step,
                 static_cast<unsigned long>(hr), systemMessage(static_cast<DWORD>(hr)).c_str());
    return true;
}

template <typename T> void release(T *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

bool writePng(const std::wstring &path, Frame &frame)
{
    for (size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 0xFF;

    IWICImagingFactory *factory = nullptr;
    IWICStream *stream = nullptr;
    IWICBitmapEncoder *encoder = nullptr;
    IWICBitmapFrameEncode *encoderFrame = nullptr;
    const UINT stride = static_cast<UINT>(frame.width) * 4;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    bool ok =
        !failed(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void **>(&factory)),
                "CoCreateInstance(CLSID_WICImagingFactory)") &&
        !failed(factory->CreateStream(&stream), "CreateStream") &&
        !failed(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE),
                "opening the file") &&
        !failed(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder),
                "CreateEncoder(PNG)") &&
        !failed(encoder->Initialize(stream, WICBitmapEncoderNoCache),
                "IWICBitmapEncoder::Initialize") &&
        !failed(encoder->CreateNewFrame(&encoderFrame, nullptr),
                "CreateNewFrame") &&
        !failed(encoderFrame->Initialize(nullptr),
                "IWICBitmapFrameEncode::Initialize") &&
        !failed(encoderFrame->SetSize(frame.width, frame.height), "SetSize") &&
        !failed(encoderFrame->SetPixelFormat(&format), "SetPixelFormat");
    // The encoder may offer another format instead; the pixels are BGRA only.
    if (ok && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA))
        ok = !failed(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, "SetPixelFormat (BGRA refused)");
    ok = ok &&
         !failed(encoderFrame->WritePixels(frame.height, stride, stride * frame.height,
                                              frame.pixels.data()),
                 "WritePixels") &&
         !failed(encoderFrame->Commit(), "committing the frame") &&
         !failed(encoder->Commit(), "committing the file");
    release(encoderFrame);
    release(encoder);
    release(stream);
    release(factory);
    return ok;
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
    Vitrine vitrine;
    if (!loadVitrine(fullPath(options.dll.empty() ? defaultLibrary() : options.dll), &vitrine) ||
        !initialise(vitrine, options))
        return 1;

    Frame frame;
    Timing timing;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    timing.frequency = frequency.QuadPart;
    LONGLONG start = now();
    bool captured = true;
    for (int i = 0; captured && i < options.frames; ++i)
        captured = captureFrame(vitrine, &frame, &timing);
    double seconds = static_cast<double>(now() - start) / timing.frequency;
    // Whatever happened, the duplication is given up.
    vitrine.pause();
    if (!captured)
        return 1;

    std::printf("captured %d frame%s of %d x %d in %d DXGI_Capture calls\n", options.frames,
                options.frames == 1 ? "" : "s", frame.width, frame.height, timing.calls);
    if (options.frames > 1)
        std::printf("%.1f frames/s; DXGI_Capture took %.2f ms per call\n",
                    options.frames / seconds,
                    1000.0 * timing.ticks / timing.frequency / timing.calls);

    std::wstring out = fullPath(options.out);
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool written = !failed(hr, "CoInitializeEx") && writePng(out, frame);
    if (SUCCEEDED(hr))
        CoUninitialize();
    if (!written)
        return 1;
    std::printf("wrote %s: %d x %d PNG, %lld bytes\n", narrow(out).c_str(), frame.width,
                frame.height, fileSize(out));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    Options options;
    int parsed = parseArguments(argc, argv, &options);
    if (parsed)
        return parsed == 1 ? 0 : 2;
    int status = run(options);
    std::fflush(stdout);
    return status;
}
