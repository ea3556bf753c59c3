/*
 * A complete Vitrine host in C: it loads Vitrine.dll, binds the three exports by their exact
 * names, selects a monitor, captures a few frames and gives the duplication up. Either build
 * and either architecture works from this one source.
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
#include <wchar.h>
#include <windows.h>

#include "vitrine.h"

#define WANTED_FRAMES 3
#define WAIT_MILLISECONDS 5000
#define LONGEST_BACK_OFF 1000
#define INIT_ATTEMPTS 5
#define LASTING 5 /* the same failure this many captures in a row lasts: DXGI_Init again */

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

/* Why this session cannot be duplicated at all, or NULL: a remote desktop session, or session 0,
   where services run. There every DXGI_Init or DXGI_Capture fails (-14 or -2), however long the
   host waits, and only running the program elsewhere helps. */
static const char *sessionObstacle(void)
{
    DWORD session = 1;
    if (GetSystemMetrics(SM_REMOTESESSION))
        return "a remote desktop session, which Windows does not duplicate";
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0)
        return "session 0, where services run and no desktop shows";
    return NULL;
}

static const char *nameOf(long result)
{
    const char *name = VitrineResultName(result, NULL);
    return name ? name : "not a Vitrine result";
}

/* DXGI_Init until it returns 0, a few times for the codes whose advice is to call it again (a
   display driver that restarts or a monitor being switched can make a step fail for a moment),
   at once giving up on the others: an output without IDXGIOutput1 is Windows before 8, which
   has no desktop duplication at all. Version 2 selects *output and fills *monitor. Returns the
   last result, and names it when it is a failure. */
static long initialise(const VitrineExports *vitrine, int *output, RECT *monitor)
{
    long result = VITRINE_INIT_NO_DEVICE;
    for (int attempt = 0; attempt < INIT_ATTEMPTS; ++attempt) {
        result = vitrine->initV2 ? vitrine->initV2(output, monitor) : vitrine->initV1();
        if (result == VITRINE_OK || !(VitrineResultAdvice(result) & VITRINE_ADVICE_REINIT))
            break;
        printf("DXGI_Init: %ld %s, trying again\n", result, nameOf(result));
        Sleep(200);
    }
    if (result != VITRINE_OK)
        fprintf(stderr, "DXGI_Init failed: %ld %s, which this host gives up on\n", result,
                nameOf(result));
    return result;
}

int main(int argc, char **argv)
{
    wchar_t named[MAX_PATH];
    HMODULE dll = NULL;
    if (argc > 1 && MultiByteToWideChar(CP_ACP, 0, argv[1], -1, named, MAX_PATH))
        dll = load(named);
    else if (argc <= 1)
        dll = loadBeside();
    if (!dll)
        return 1;
    /* The exports are bound by name; a host made for one build finds only its DXGI_Init. */
    VitrineExports vitrine;
    if (!VitrineBind(dll, &vitrine)) {
        fprintf(stderr, "not a Vitrine library\n");
        return 1;
    }

    makeThreadDpiAware();
    int output = 0;
    RECT monitor = {0, 0, 0, 0};
    /* Where the session cannot duplicate at all, the failures below say why. */
    const char *obstacle = sessionObstacle();
    if (initialise(&vitrine, &output, &monitor) != VITRINE_OK) {
        if (obstacle)
            fprintf(stderr, "this program runs in %s\n", obstacle);
        return 1;
    }
    /* Version 2 tells the monitor's rectangle, so the buffer can be laid out at once; version 1
       starts from 0 x 0 and learns the size from the first -4. */
    int width = monitor.right - monitor.left, height = monitor.bottom - monitor.top;
    printf("version %d build, output %d, %d x %d\n", vitrine.initV2 ? 2 : 1, output, width, height);
    unsigned char *buffer = width > 0 && height > 0 ? malloc((size_t)width * height * 4) : NULL;

    /* One thread calls the exports, never two at once. -2 returns at once, so it is retried
       after a pause that doubles each time, up to a second: the secure desktop may show for
       minutes, and a machine that cannot duplicate at all answers -2 on every call. A -2 or a
       -22 to -24 that lasts has DXGI_Init called again; the time bound ends the rest. */
    int frames = 0, timeouts = 0, code = VITRINE_OK, failure = VITRINE_OK, inARow = 0;
    DWORD backOff = 50;
    DWORD start = GetTickCount();
    while (frames < WANTED_FRAMES && GetTickCount() - start < WAIT_MILLISECONDS) {
        int previous = code;
        code = vitrine.capture(&width, &height, buffer);
        inARow = code == previous ? inARow + 1 : 1;
        if (code != VITRINE_OK)
            failure = code;
        if (code != VITRINE_CAPTURE_NO_DUPLICATION)
            backOff = 50;
        if (inARow == LASTING &&
            (code == VITRINE_CAPTURE_NO_DUPLICATION ||
             (code <= VITRINE_CAPTURE_STAGING_FAILED && code >= VITRINE_CAPTURE_MAP_FAILED))) {
            printf("DXGI_Capture: %d %s %d times in a row, calling DXGI_Init again\n", code,
                   nameOf(code), LASTING);
            if (initialise(&vitrine, &output, &monitor) != VITRINE_OK)
                return 1;
            inARow = 0;
            continue;
        }
        switch (code) {
        case VITRINE_OK: /* a new frame is in the buffer */
            ++frames;
            break;
        case VITRINE_CAPTURE_TIMEOUT: /* nothing new on the screen within 40 ms */
            ++timeouts;
            break;
        case VITRINE_CAPTURE_SIZE_CHANGED: /* width and height now hold the frame's size */
            free(buffer);
            buffer = malloc((size_t)width * height * 4);
            if (!buffer) {
                fprintf(stderr, "no memory for %d x %d\n", width, height);
                return 1;
            }
            break;
        case VITRINE_CAPTURE_NO_DUPLICATION: /* e.g. a UAC prompt or the lock screen: wait */
            Sleep(backOff);
            backOff = backOff * 2 < LONGEST_BACK_OFF ? backOff * 2 : LONGEST_BACK_OFF;
            break;
        case VITRINE_CAPTURE_WAIT_FAILED:      /* lost; the next call makes a new duplication */
        case VITRINE_CAPTURE_NO_FRAME_TEXTURE: /* -21 to -24: this frame only */
        case VITRINE_CAPTURE_STAGING_FAILED:
        case VITRINE_CAPTURE_NO_STAGING_SURFACE:
        case VITRINE_CAPTURE_MAP_FAILED:
            Sleep(10);
            break;
        default:
            fprintf(stderr, "DXGI_Capture returned %d %s, which this host cannot recover from\n",
                    code, nameOf(code));
            vitrine.pause();
            return 1;
        }
    }
    /* Gives the duplication up; the device stays until the process ends. */
    vitrine.pause();
    if (frames < WANTED_FRAMES) {
        if (obstacle)
            fprintf(stderr, "this program runs in %s\n", obstacle);
        fprintf(stderr,
                "only %d frames within %d ms: the last failure was %d %s, which this host gives "
                "up on\n",
                frames, WAIT_MILLISECONDS, failure, nameOf(failure));
        return 1;
    }
    /* Version 2 knows the monitor, and so its orientation. */
    DWORD orientation = vitrine.initV2 ? orientationOf(&monitor) : DMDO_DEFAULT;
    if (orientation != DMDO_DEFAULT) {
        unsigned char *upright = malloc((size_t)width * height * 4);
        if (!upright) {
            fprintf(stderr, "no memory for %d x %d\n", width, height);
            return 1;
        }
        turnUpright(buffer, width, height, orientation, upright);
        free(buffer);
        buffer = upright;
        if (orientation != DMDO_180) {
            int side = width;
            width = height;
            height = side;
        }
        printf("turned upright: the monitor's orientation is %lu x 90 degrees\n", orientation);
    }
    const unsigned char *centre = buffer + ((size_t)(height / 2) * width + width / 2) * 4;
    const unsigned char *quarter = buffer + ((size_t)(height / 4) * width + width / 4) * 4;
    /* The fourth byte is as the duplication delivered it: no opacity is promised. */
    printf("captured %d frames of %d x %d (%d time-outs), centre pixel (%d, %d): "
           "B %u G %u R %u A %u, pixel (%d, %d): B %u G %u R %u\n",
           frames, width, height, timeouts, width / 2, height / 2, centre[0], centre[1], centre[2],
           centre[3], width / 4, height / 4, quarter[0], quarter[1], quarter[2]);
    free(buffer);
    return 0;
}
