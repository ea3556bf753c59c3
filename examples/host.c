/*
 * A complete Vitrine host in C: it loads Vitrine.dll, binds the three exports by their exact
 * names, selects a monitor, captures a few frames and gives the duplication up. Either build
 * and either architecture works from this one source.
 *
 *   vitrine-example [PATH-TO-Vitrine.dll]     (default: the Vitrine.dll beside this program)
 *
 * Build it, for example, with mingw-w64: gcc -Iinclude host.c -o vitrine-example.exe
 * or with MSVC: cl /Iinclude host.c
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "vitrine.h"

#define WANTED_FRAMES 3
#define WAIT_MILLISECONDS 5000

/* Never a bare "Vitrine.dll": the DLL search order could find another file of that name. */
static HMODULE loadBeside(const char *name)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    char *slash = length && length < sizeof path ? strrchr(path, '\\') : NULL;
    if (!slash || (size_t)(slash + 1 - path) + strlen(name) >= sizeof path)
        return NULL;
    strcpy(slash + 1, name);
    return LoadLibraryA(path);
}

/* Makes this thread per-monitor DPI aware before DXGI_Init, so that the monitor's rectangle is in
   the physical pixels the frames have: version 2 where the system knows it (Windows 10 1703 and
   later), else version 1 (Windows 10 1607). Looked up by name, as older systems lack it; there
   only the manifest declares the awareness. */
static void makeThreadDpiAware(void)
{
    typedef DPI_AWARENESS_CONTEXT(WINAPI * SetContext)(DPI_AWARENESS_CONTEXT);
    SetContext set = (SetContext)(void *)GetProcAddress(GetModuleHandleA("user32.dll"),
                                                        "SetThreadDpiAwarenessContext");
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

static const char *nameOf(long result)
{
    const char *name = VitrineResultName(result, NULL);
    return name ? name : "not a Vitrine result";
}

int main(int argc, char **argv)
{
    HMODULE dll = argc > 1 ? LoadLibraryA(argv[1]) : loadBeside("Vitrine.dll");
    if (!dll) {
        fprintf(stderr, "cannot load Vitrine.dll: error %lu\n", GetLastError());
        return 1;
    }
    /* The exports are bound by name; a host made for one build finds only its DXGI_Init. */
    VitrineInitV2 initV2 = (VitrineInitV2)(void *)GetProcAddress(dll, VITRINE_NAME_INIT_V2);
    VitrineInitV1 initV1 = (VitrineInitV1)(void *)GetProcAddress(dll, VITRINE_NAME_INIT_V1);
    VitrineCapture capture = (VitrineCapture)(void *)GetProcAddress(dll, VITRINE_NAME_CAPTURE);
    VitrinePause pause = (VitrinePause)(void *)GetProcAddress(dll, VITRINE_NAME_PAUSE);
    if ((!initV2 && !initV1) || !capture || !pause) {
        fprintf(stderr, "not a Vitrine library\n");
        return 1;
    }

    /* DXGI_Init until it returns 0. Its failures are worth a few tries: a display driver that
       restarts or a monitor being switched can make a step fail for a moment. */
    makeThreadDpiAware();
    int output = 0;
    RECT monitor = {0, 0, 0, 0};
    long result = -1;
    for (int attempt = 0; attempt < 5 && result != VITRINE_OK; ++attempt) {
        result = initV2 ? initV2(&output, &monitor) : initV1();
        if (result != VITRINE_OK) {
            printf("DXGI_Init: %ld %s, trying again\n", result, nameOf(result));
            Sleep(200);
        }
    }
    if (result != VITRINE_OK) {
        fprintf(stderr, "DXGI_Init failed: %ld %s\n", result, nameOf(result));
        return 1;
    }
    /* Version 2 tells the monitor's rectangle, so the buffer can be laid out at once; version 1
       starts from 0 x 0 and learns the size from the first -4. */
    int width = monitor.right - monitor.left, height = monitor.bottom - monitor.top;
    printf("version %d build, output %d, %d x %d\n", initV2 ? 2 : 1, output, width, height);
    unsigned char *buffer = width > 0 && height > 0 ? malloc((size_t)width * height * 4) : NULL;

    /* One thread calls the exports, never two at once. */
    int frames = 0, timeouts = 0;
    DWORD start = GetTickCount();
    while (frames < WANTED_FRAMES && GetTickCount() - start < WAIT_MILLISECONDS) {
        int code = capture(&width, &height, buffer);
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
            Sleep(100);
            break;
        case VITRINE_CAPTURE_WAIT_FAILED: /* lost; the next call makes a new duplication */
        case VITRINE_CAPTURE_NO_FRAME_TEXTURE: /* -21 to -24: this frame only */
        case VITRINE_CAPTURE_STAGING_FAILED:
        case VITRINE_CAPTURE_NO_STAGING_SURFACE:
        case VITRINE_CAPTURE_MAP_FAILED:
            Sleep(10);
            break;
        default:
            fprintf(stderr, "DXGI_Capture: %d %s\n", code, nameOf(code));
            pause();
            return 1;
        }
    }
    /* Gives the duplication up; the device stays until the process ends. */
    pause();
    if (frames < WANTED_FRAMES) {
        fprintf(stderr, "only %d frames within %d ms\n", frames, WAIT_MILLISECONDS);
        return 1;
    }
    /* Version 2 knows the monitor, and so its orientation. */
    DWORD orientation = initV2 ? orientationOf(&monitor) : DMDO_DEFAULT;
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
    printf("captured %d frames of %d x %d (%d time-outs), centre pixel (%d, %d): "
           "B %u G %u R %u, pixel (%d, %d): B %u G %u R %u\n",
           frames, width, height, timeouts, width / 2, height / 2, centre[0], centre[1],
           centre[2], width / 4, height / 4, quarter[0], quarter[1], quarter[2]);
    free(buffer);
    return 0;
}
