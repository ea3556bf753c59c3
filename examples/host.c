/*
 * A complete Vitrine host in C: it loads Vitrine.dll, binds the three exports by their exact
 * names, selects a monitor, captures a few frames and gives the duplication up; when it gives
 * up, VitrineDiagnosis.dll beside it says why and what to do. Either build and either
 * architecture works from this one source.
 *
 *   vitrine-example [PATH-TO-Vitrine.dll]
 *
 * Without a path it loads the Vitrine.dll beside this program, else version2\Vitrine.dll beside
 * it, as the release package lays out each architecture's folder. Build it from the package's
 * root with its manifest (example\dpi-aware.manifest, which declares per-monitor DPI awareness),
 * for example with mingw-w64 (C99 or later; i686-w64-mingw32- and x86\ for 32 bits):
 *
 *   x86_64-w64-mingw32-windres -I example example/host.rc -o host-rc.o
 *   x86_64-w64-mingw32-gcc -std=c99 -Iinclude example/host.c host-rc.o -o x64/vitrine-example
 *
 * or with MSVC, from an x64 prompt, as one line:
 *
 *   cl /Iinclude example\host.c user32.lib /Fex64\vitrine-example.exe
 *      /link /MANIFEST:EMBED /MANIFESTINPUT:example\dpi-aware.manifest
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "vitrine.h"
#include "vitrine_diagnosis.h"

#define WANTED_FRAMES 3
/* The bounds of the advice are the header's, VITRINE_BOUND_*_MS. */

/* Loads the library at path (made a full path first) with d3d11.dll from System32 only; on
   failure prints the place and the error. */
static HMODULE load(const wchar_t *path)
{
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(path, MAX_PATH, full, NULL);
    HMODULE dll = length && length < MAX_PATH ? VitrineLoad(full) : NULL;
    if (!dll) {
        DWORD error = GetLastError();
        fprintf(stderr, "cannot load %ls: error %lu%s\n", length && length < MAX_PATH ? full : path,
                error,
                error == ERROR_BAD_EXE_FORMAT  ? " (not a DLL of this program's architecture)"
                : error == ERROR_MOD_NOT_FOUND ? " (it, or a DLL it imports, is missing)"
                                               : "");
    }
    return dll;
}

/* The Vitrine.dll beside this program, else version2\Vitrine.dll beside it; never a bare name,
   which the DLL search order could resolve to another file. */
static HMODULE loadBeside(void)
{
    /* The longer last, so that room for it is room for both. */
    static const wchar_t *const places[] = {L"Vitrine.dll", L"version2\\Vitrine.dll"};
    const unsigned count = sizeof places / sizeof places[0];
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    wchar_t *slash = length && length < MAX_PATH ? wcsrchr(path, L'\\') : NULL;
    if (!slash || (size_t)(slash + 1 - path) + wcslen(places[count - 1]) >= MAX_PATH)
        return NULL;
    for (unsigned i = 0; i < count; ++i) {
        wcscpy(slash + 1, places[i]);
        if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
            return load(path);
    }
    *slash = L'\0';
    fprintf(stderr,
            "no Vitrine.dll in %ls nor in its version2 folder: put this program beside "
            "a Vitrine.dll of its architecture, or name one\n",
            path);
    return NULL;
}

/* Makes this thread per-monitor DPI aware before DXGI_Init, so that the monitor's rectangle is in
   the physical pixels the frames have: version 2 where the system knows it (Windows 10 1703 and
   later), else version 1 (Windows 10 1607). Looked up by name, as older systems lack it; there
   only the manifest declares the awareness. */
static void makeThreadDpiAware(void)
{
    typedef DPI_AWARENESS_CONTEXT(WINAPI * SetContext)(DPI_AWARENESS_CONTEXT);
    SetContext set = VITRINE_FUNCTION_CAST(
        SetContext, GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext"));
    if (set && !set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
}

/* The orientation of the monitor with this rectangle: DMDO_DEFAULT, DMDO_90, DMDO_180 or
   DMDO_270, read from its display settings (DMDO_DEFAULT when they cannot be read). */
static DWORD orientationOf(const RECT *monitor)
{
    MONITORINFOEXW info;
    DEVMODEW mode;
    HMONITOR handle = MonitorFromRect(monitor, MONITOR_DEFAULTTONULL);
    info.cbSize = sizeof info;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    if (!handle || !GetMonitorInfoW(handle, (MONITORINFO *)&info) ||
        !EnumDisplaySettingsExW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode, 0) ||
        !(mode.dmFields & DM_DISPLAYORIENTATION))
        return DMDO_DEFAULT;
    return mode.dmDisplayOrientation;
}

/* A turned monitor's frames come in its panel's own orientation (a portrait 1080 x 1920 monitor
   gives frames of 1920 x 1080). This writes the frame, width x height, upright into a buffer of
   the same size, turning it clockwise by 90 degrees for DMDO_90, 180 for DMDO_180 and 270 for
   DMDO_270; the picture is then height x width for DMDO_90 and DMDO_270. */
static void turnUpright(const unsigned char *frame, int width, int height, DWORD orientation,
                        unsigned char *upright)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int ux = x, uy = y, rowLength = width; /* where (x, y) lands, and the picture's width */
            if (orientation == DMDO_90) {
                ux = height - 1 - y;
                uy = x;
                rowLength = height;
            } else if (orientation == DMDO_180) {
                ux = width - 1 - x;
                uy = height - 1 - y;
            } else if (orientation == DMDO_270) {
                ux = y;
                uy = width - 1 - x;
                rowLength = height;
            }
            memcpy(upright + ((size_t)uy * rowLength + ux) * 4, frame + ((size_t)y * width + x) * 4,
                   4);
        }
    }
}

/* Prints the string member `name` of the diagnosis's JSON on a line of its own, its escapes
   undone: the diagnosis escapes only the quote, the backslash (\" and \\) and control
   characters (\u00XX). */
static void printMember(const char *json, const char *name, const char *label)
{
    char key[32];
    snprintf(key, sizeof key, "\"%s\":\"", name);
    const char *at = strstr(json, key);
    if (!at)
        return;
    fprintf(stderr, "%s: ", label);
    for (at += strlen(key); *at && *at != '"'; ++at) {
        if (*at == '\\' && at[1] == 'u' && at[2] && at[3] && at[4] && at[5]) {
            char hex[3] = {at[4], at[5], 0};
            fputc((int)strtol(hex, NULL, 16), stderr);
            at += 5;
        } else {
            if (*at == '\\' && at[1])
                ++at;
            fputc(*at, stderr);
        }
    }
    fputc('\n', stderr);
}

/* Asks VitrineDiagnosis.dll, beside this program, why output cannot be captured and, with print,
   prints the cause and what to do. Returns 0 where the diagnosis says capture cannot work on this
   machine however long the host waits (no duplication in the driver, the monitor on another
   adapter), else 1. The library must hold no duplication meanwhile (DXGI_Pause). */
static int diagnose(int output, int version, int print)
{
    static char json[65536]; /* holds any machine's answer */
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    wchar_t *slash = length && length < MAX_PATH ? wcsrchr(path, L'\\') : NULL;
    static const wchar_t name[] = L"VitrineDiagnosis.dll";
    if (!slash || (size_t)(slash + 1 - path) + wcslen(name) >= MAX_PATH)
        return 1;
    wcscpy(slash + 1, name);
    HMODULE dll = VitrineLoad(path);
    VitrineDiagnoseFunction diagnosis =
        dll ? VITRINE_FUNCTION_CAST(VitrineDiagnoseFunction,
                                    GetProcAddress(dll, VITRINE_NAME_DIAGNOSE))
            : NULL;
    if (!diagnosis) {
        fprintf(stderr, "no diagnosis: cannot load %ls: error %lu\n", path, GetLastError());
        return 1;
    }
    int needed = diagnosis(output, version, json, (int)sizeof json);
    if (needed < 0 || needed > (int)sizeof json) {
        fprintf(stderr, "no diagnosis: VitrineDiagnose answered %d\n", needed);
        return 1;
    }
    if (print) {
        printMember(json, "cause", "cause");
        printMember(json, "explanation", "why");
        printMember(json, "remedy", "what to do");
    }
    return strstr(json, "\"canWorkHere\":false") == NULL;
}

static const char *nameOf(long result)
{
    const char *name = VitrineResultName(result, NULL);
    return name ? name : "not a Vitrine result";
}

/* DXGI_Init until it returns 0. A code whose advice is to call it again (a display driver that
   restarts or a monitor being switched can make a step fail for a moment) is retried for
   VITRINE_BOUND_INIT_GIVE_UP_MS, unless the diagnosis of its first failure says capture cannot
   work here; the others are given up on at once (an output without IDXGIOutput1 is Windows
   before 8). Version 2 selects *output and fills *monitor. Returns the last result; on a
   failure it names it, with the diagnosis. */
static long initialise(const VitrineExports *vitrine, int *output, RECT *monitor)
{
    const int version = vitrine->initV2 ? 2 : 1, wanted = *output;
    const DWORD start = GetTickCount();
    int canWork = -1; /* not asked yet */
    long result;
    for (;;) {
        *output = wanted; /* an earlier attempt's fall-back may have set it to 0 */
        result = vitrine->initV2 ? vitrine->initV2(output, monitor) : vitrine->initV1();
        const int advice = VitrineResultAdvice(result);
        if (result == VITRINE_OK)
            return result;
        if (!(advice & VITRINE_ADVICE_REINIT) ||
            GetTickCount() - start >= VITRINE_BOUND_INIT_GIVE_UP_MS)
            break;
        if (canWork < 0 && (advice & VITRINE_ADVICE_GIVE_UP) &&
            !(canWork = diagnose(wanted, version, 0)))
            break;
        printf("DXGI_Init: %ld %s, trying again\n", result, nameOf(result));
        Sleep(VITRINE_BOUND_RETRY_PAUSE_MS);
    }
    fprintf(stderr, "DXGI_Init failed: %ld %s, which this host gives up on\n", result,
            nameOf(result));
    diagnose(wanted, version, 1);
    return result;
}

/* A capture after DXGI_Init succeeded: the bound exports, the selected monitor, the frame buffer
   and what the capture loop counts. */
typedef struct {
    const VitrineExports *vitrine;
    int version; /* of the bound build: version 2 selects the monitor and tells its rectangle */
    int output;  /* the selected output: the wanted one, or 0 after a fall-back */
    RECT monitor;
    int width, height;     /* the frame's size as the host believes it */
    unsigned char *buffer; /* width x height x 4 bytes */
    int frames, timeouts;
    int code;        /* the last result of DXGI_Capture */
    DWORD lastFrame; /* when the last frame came, or the capture started */
} Capture;

/* A buffer for a frame of width x height; NULL, saying so, when there is no memory for it. */
static unsigned char *frameBuffer(int width, int height)
{
    unsigned char *buffer = malloc((size_t)width * height * 4);
    if (!buffer)
        fprintf(stderr, "no memory for %d x %d\n", width, height);
    return buffer;
}

/* What the host does on a result of DXGI_Capture that it goes on after: counts a frame or a
   time-out, makes a buffer of the size written back, or waits a little before it calls again.
   Returns 0 when there is no memory for the frame. */
static int goOn(Capture *capture, DWORD now)
{
    switch (capture->code) {
    case VITRINE_OK: /* a new frame is in the buffer */
        ++capture->frames;
        capture->lastFrame = now;
        return 1;
    case VITRINE_CAPTURE_TIMEOUT: /* nothing new on the screen within 40 ms */
        ++capture->timeouts;
        return 1;
    case VITRINE_CAPTURE_SIZE_CHANGED: /* width and height now hold the frame's size */
        free(capture->buffer);
        capture->buffer = frameBuffer(capture->width, capture->height);
        return capture->buffer != NULL;
    case VITRINE_CAPTURE_NO_DUPLICATION: /* e.g. a UAC prompt or the lock screen: wait */
        Sleep(VITRINE_BOUND_RETRY_PAUSE_MS);
        return 1;
    default: /* lost (the next call makes a new duplication), or only this frame failed */
        Sleep(10);
        return 1;
    }
}

/* Calls DXGI_Capture until WANTED_FRAMES new frames are in the buffer, on one thread, never two
   calls at once, acting on each result as VitrineResultAdvice says. A failure that lasts is
   bounded by the header's times: a result to retry is retried (-2 after a pause, as the secure
   desktop may show for minutes); one whose advice is to call DXGI_Init again has it called once
   the row of failures is VITRINE_BOUND_REINIT_MS long; nothing new for
   VITRINE_BOUND_CAPTURE_GIVE_UP_MS ends it. At the first failure of a row whose advice may end in
   giving up, the diagnosis is asked, and where capture cannot work here the host gives up at
   once. Returns 1 with the frames, 0 when it gives up (capture->code is the result it gave up
   on), -1 when DXGI_Init or memory failed (said already). */
static int captureFrames(Capture *capture)
{
    int failing = 0, canWork = -1; /* in a row of failures; the diagnosis not asked in it yet */
    DWORD failingSince = 0, lastInit = 0;
    capture->lastFrame = GetTickCount();
    while (capture->frames < WANTED_FRAMES) {
        capture->code =
            capture->vitrine->capture(&capture->width, &capture->height, capture->buffer);
        const int code = capture->code;
        const DWORD now = GetTickCount();
        const int advice = VitrineResultAdvice(code);
        if (code == VITRINE_OK || code == VITRINE_CAPTURE_TIMEOUT ||
            code == VITRINE_CAPTURE_SIZE_CHANGED) {
            failing = 0;
            canWork = -1;
        } else if (!failing) {
            failing = 1;
            failingSince = lastInit = now;
        }
        if (failing && canWork < 0 && (advice & VITRINE_ADVICE_GIVE_UP)) {
            capture->vitrine->pause(); /* the diagnosis duplicates the output itself */
            canWork = diagnose(capture->output, capture->version, 0);
        }
        if (now - capture->lastFrame >= VITRINE_BOUND_CAPTURE_GIVE_UP_MS || canWork == 0 ||
            (code != VITRINE_OK && !(advice & VITRINE_ADVICE_RETRY)))
            return 0;
        if (failing && (advice & VITRINE_ADVICE_REINIT) &&
            now - lastInit >= VITRINE_BOUND_REINIT_MS) {
            printf("DXGI_Capture: %d %s for %lu ms in a row, calling DXGI_Init again\n", code,
                   nameOf(code), now - failingSince);
            if (initialise(capture->vitrine, &capture->output, &capture->monitor) != VITRINE_OK)
                return -1;
            lastInit = GetTickCount();
        } else if (!goOn(capture, now)) {
            return -1;
        }
    }
    return 1;
}

/* Says what the host gave up on, and the diagnosis's cause and what to do. */
static void giveUp(const Capture *capture)
{
    fprintf(stderr, "only %d frames: gave up on %d %s after %lu ms without a frame\n",
            capture->frames, capture->code, nameOf(capture->code),
            GetTickCount() - capture->lastFrame);
    diagnose(capture->output, capture->version, 1);
}

/* Turns the frame in the buffer upright when version 2's monitor is turned, and its width and
   height with it. Returns 0, saying so, when there is no memory for the turn. */
static int makeUpright(Capture *capture)
{
    /* Version 2 knows the monitor, and so its orientation. */
    DWORD orientation = capture->version == 2 ? orientationOf(&capture->monitor) : DMDO_DEFAULT;
    if (orientation == DMDO_DEFAULT)
        return 1;
    unsigned char *upright = frameBuffer(capture->width, capture->height);
    if (!upright)
        return 0;
    turnUpright(capture->buffer, capture->width, capture->height, orientation, upright);
    free(capture->buffer);
    capture->buffer = upright;
    if (orientation != DMDO_180) {
        int side = capture->width;
        capture->width = capture->height;
        capture->height = side;
    }
    printf("turned upright: the monitor's orientation is %lu x 90 degrees\n", orientation);
    return 1;
}

/* Prints what was captured: the frames, the time-outs and two pixels of the last frame. */
static void printCaptured(const Capture *capture)
{
    const int width = capture->width, height = capture->height;
    const unsigned char *centre = capture->buffer + ((size_t)(height / 2) * width + width / 2) * 4;
    const unsigned char *quarter = capture->buffer + ((size_t)(height / 4) * width + width / 4) * 4;
    /* The fourth byte is as the duplication delivered it: no opacity is promised. */
    printf("captured %d frames of %d x %d (%d time-outs), centre pixel (%d, %d): "
           "B %u G %u R %u A %u, pixel (%d, %d): B %u G %u R %u\n",
           capture->frames, width, height, capture->timeouts, width / 2, height / 2, centre[0],
           centre[1], centre[2], centre[3], width / 4, height / 4, quarter[0], quarter[1],
           quarter[2]);
}

/* The library named on the command line, else the one beside this program. */
static HMODULE loadLibrary(int argc, char **argv)
{
    wchar_t named[MAX_PATH];
    if (argc <= 1)
        return loadBeside();
    return MultiByteToWideChar(CP_ACP, 0, argv[1], -1, named, MAX_PATH) ? load(named) : NULL;
}

int main(int argc, char **argv)
{
    HMODULE dll = loadLibrary(argc, argv);
    if (!dll)
        return 1;
    /* The exports are bound by name; a host made for one build finds only its DXGI_Init. */
    VitrineExports vitrine;
    if (!VitrineBind(dll, &vitrine)) {
        fprintf(stderr, "not a Vitrine library\n");
        return 1;
    }

    makeThreadDpiAware();
    Capture capture = {.vitrine = &vitrine, .version = vitrine.initV2 ? 2 : 1};
    if (initialise(&vitrine, &capture.output, &capture.monitor) != VITRINE_OK)
        return 1; /* no DXGI_Pause: nothing was selected */
    /* Version 2 tells the monitor's rectangle, so the buffer can be laid out at once; version 1
       starts from 0 x 0 and learns the size from the first -4. */
    capture.width = capture.monitor.right - capture.monitor.left;
    capture.height = capture.monitor.bottom - capture.monitor.top;
    printf("version %d build, output %d, %d x %d\n", capture.version, capture.output, capture.width,
           capture.height);
    if (capture.width > 0 && capture.height > 0)
        capture.buffer = malloc((size_t)capture.width * capture.height * 4);

    const int captured = captureFrames(&capture);
    if (captured < 0)
        return 1;
    /* Gives the duplication up; the device stays until the process ends. */
    vitrine.pause();
    if (!captured) {
        giveUp(&capture);
        return 1;
    }
    if (!makeUpright(&capture))
        return 1;
    printCaptured(&capture);
    free(capture.buffer);
    return 0;
}
