/*
 * Vitrine: desktop capture for 32-bit and 64-bit Windows hosts.
 *
 * A host loads Vitrine.dll, binds the three exports below by their exact names (GetProcAddress
 * with the VITRINE_NAME_* strings) and calls them from one thread at a time:
 *
 *   DXGI_Init until it returns VITRINE_OK, then DXGI_Capture in a loop with the frame size it
 *   believes in and a buffer of width * height * 4 bytes (BGRA, rows top to bottom, no gap).
 *   On VITRINE_CAPTURE_SIZE_CHANGED the frame's size has been written back: lay the buffer out
 *   anew and call again. DXGI_Pause gives the duplication up until the next capture.
 *
 * Two builds share the module name. Version 2 takes the output index (set to 0 when the call
 * falls back to output 0) and fills the monitor's rectangle; version 1 always uses output 0.
 *
 * Each build exists for x86 and for x64. The names, ordinals, arguments, result codes and the
 * calling protocol are the same for both, so one host source binds either with the strings
 * below; a host loads the DLL of its own bitness. On x86 the signatures below are stdcall: every
 * argument is 4 bytes and the callee pops them. On x64 the functions follow the Win64 calling
 * convention (__stdcall has no effect there): the arguments are pointers of 8 bytes, the results
 * 32-bit integers as on x86.
 *
 * Binding: VitrineLoad loads the DLL by its full path with its dependencies (d3d11.dll, user32.dll)
 * from System32 only; VitrineBind binds the exports of either build into typed pointers:
 *
 *   HMODULE dll = VitrineLoad(L"C:\\path\\to\\x64\\version2\\Vitrine.dll");
 *   VitrineExports vitrine;
 *   if (!dll || !VitrineBind(dll, &vitrine)) ...;     (vitrine.initV2 or vitrine.initV1 is set)
 *
 * A host that binds by hand turns GetProcAddress's FARPROC into the typed pointer with
 * VITRINE_FUNCTION_CAST below, which copies the pointer's bits and so meets no cast warning of
 * GCC or clang; a cast straight to the typed pointer, through void (*)(void) or through void *
 * warns under -Wcast-function-type, clang's -Wcast-function-type-strict or -pedantic.
 *
 * Language: C99 or later, or C++11 or later (it uses inline functions, compound literals in C and
 * nullptr in C++, so that it compiles clean under -Wall -Wextra -pedantic, -Wold-style-cast,
 * -Wzero-as-null-pointer-constant, -Wuseless-cast and -Wcast-function-type-strict). Windows 8 or
 * later, as desktop duplication needs.
 */
#ifndef VITRINE_H
#define VITRINE_H

#if !defined(_MSC_VER) &&                         \
    (defined(__cplusplus) ? __cplusplus < 201103L \
                          : !defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#error "vitrine.h needs C99 or later, or C++11 or later"
#endif

#include <windows.h>

/* VITRINE_FUNCTION_CAST(TYPE, proc): a function pointer from GetProcAddress as the typed pointer
   TYPE. Its bits are copied, not cast: on Windows every function pointer has the same size and
   form, while a cast from FARPROC's type to another function type is refused by current
   compilers' warnings (clang 16 and later under -Wcast-function-type-strict, even through
   void (*)(void)). In C the copy is a union's; in C++, where reading another member of a union
   is undefined, memcpy's, which compilers turn into one move. */
#ifdef __cplusplus
#include <string.h>
#define VITRINE_NULL_ nullptr
template <typename Type> inline Type VitrineFunctionCast_(FARPROC proc)
{
    static_assert(sizeof(Type) == sizeof(FARPROC), "a function pointer has FARPROC's size");
    Type typed;
    memcpy(&typed, &proc, sizeof typed);
    return typed;
}
#define VITRINE_FUNCTION_CAST(type, proc) VitrineFunctionCast_<type>(proc)
extern "C" {
#else
#define VITRINE_NULL_ NULL
#define VITRINE_FUNCTION_CAST(type, proc) \
    (((union {                            \
         FARPROC proc_;                   \
         type typed_;                     \
     }){(proc)})                          \
         .typed_)
#endif

#define VITRINE_NAME_CAPTURE "_DXGI_Capture@@YGHAAH0PAE@Z"
#define VITRINE_NAME_INIT_V2 "_DXGI_Init@@YGJAAHPAUtagRECT@@@Z"
#define VITRINE_NAME_INIT_V1 "_DXGI_Init@@YGJXZ"
#define VITRINE_NAME_PAUSE "_DXGI_Pause@@YGXXZ"

typedef long(__stdcall *VitrineInitV2)(int *outputIndex, RECT *monitorRect);
typedef long(__stdcall *VitrineInitV1)(void);
typedef int(__stdcall *VitrineCapture)(int *width, int *height, unsigned char *buffer);
typedef void(__stdcall *VitrinePause)(void);

/* How long a host keeps to the advice below, in milliseconds, counted from the first of the
   failures in a row (any success ends the row); every host uses these, the Node.js package
   too. A host that gives up asks VitrineDiagnosis.dll why (vitrine_diagnosis.h), and gives up
   at once when the diagnosis says capture cannot work here. */
/* the pause between captures that answer -2 */
#define VITRINE_BOUND_RETRY_PAUSE_MS 250
/* a capture failure that lasts this long: DXGI_Init again */
#define VITRINE_BOUND_REINIT_MS 2000
/* capture failures that last this long: give up (a UAC prompt or the lock screen may show so
   long) */
#define VITRINE_BOUND_CAPTURE_GIVE_UP_MS 60000
/* DXGI_Init failures that last this long: give up */
#define VITRINE_BOUND_INIT_GIVE_UP_MS 10000

/* Each code with what a host does on it: RETRY (call DXGI_Capture again), RE-INIT (call
   DXGI_Init again, then capture), GIVE UP (this machine or monitor cannot be captured). A
   retry loop is bounded by time (the bounds above), not by a count of calls. */
enum VitrineResult {
    VITRINE_OK = 0,

    /* DXGI_Capture */
    VITRINE_CAPTURE_TIMEOUT = -1,             /* RETRY: nothing changed on the screen in 40 ms;
                                                 a still desktop gives many */
    VITRINE_CAPTURE_NO_DUPLICATION = -2,      /* RETRY after a pause: refused while the secure
                                                 desktop (UAC prompt, lock screen) shows, and
                                                 every call tries anew; RE-INIT if it lasts
                                                 (mode change, monitor removed); GIVE UP at the
                                                 bound, or at once where the diagnosis says it
                                                 cannot work here */
    VITRINE_CAPTURE_SIZE_CHANGED = -4,        /* RETRY with a buffer of the size written back */
    VITRINE_CAPTURE_WAIT_FAILED = -20,        /* RETRY: the duplication was lost and dropped;
                                                 the next call makes a new one */
    VITRINE_CAPTURE_NO_FRAME_TEXTURE = -21,   /* RETRY: this frame only */
    VITRINE_CAPTURE_STAGING_FAILED = -22,     /* RETRY; RE-INIT if it persists */
    VITRINE_CAPTURE_NO_STAGING_SURFACE = -23, /* RETRY; RE-INIT if it persists */
    VITRINE_CAPTURE_MAP_FAILED = -24,         /* RETRY; RE-INIT if it persists (device lost) */

    /* DXGI_Init */
    VITRINE_INIT_NO_DEVICE = -11,      /* RE-INIT a few times (a driver restarting); GIVE UP */
    VITRINE_INIT_NO_DXGI_DEVICE = -12, /* RE-INIT a few times; GIVE UP */
    VITRINE_INIT_NO_ADAPTER = -13,     /* RE-INIT a few times; GIVE UP */
    VITRINE_INIT_NO_OUTPUT = -14,      /* GIVE UP, or RE-INIT once a monitor is attached */
    VITRINE_INIT_NO_OUTPUT1 = -15,     /* GIVE UP: no desktop duplication (before Windows 8) */
    VITRINE_INIT_NO_OUTPUT_DESC = -16, /* version 2 only; RE-INIT a few times; GIVE UP */
    VITRINE_INIT_NO_MONITOR_INFO = -17 /* version 2 only; RE-INIT (the monitor went away);
                                          GIVE UP at the bound */
};

/* What a host does on a result, as flags for code: the advice of the comments above (which the
   Node.js package copies) and of README.md's table of result codes, held to both by a test. */
enum VitrineAdvice {
    VITRINE_ADVICE_RETRY = 1,  /* call DXGI_Capture again */
    VITRINE_ADVICE_REINIT = 2, /* call DXGI_Init again, then capture */
    VITRINE_ADVICE_GIVE_UP = 4 /* this machine or monitor cannot be captured */
};

/* One result code: the constant's name, a one-line meaning for messages and the advice. */
typedef struct VitrineResultInfo {
    long code;
    const char *name, *meaning;
    int advice;
} VitrineResultInfo;

/* The entry of a result code; NULL for a value the library never returns. */
static inline const VitrineResultInfo *VitrineResultEntry(long result)
{
    static const VitrineResultInfo table[] = {
        {VITRINE_OK, "VITRINE_OK", "success", 0},
        {VITRINE_CAPTURE_TIMEOUT, "VITRINE_CAPTURE_TIMEOUT", "no new frame arrived within 40 ms",
         VITRINE_ADVICE_RETRY},
        {VITRINE_CAPTURE_NO_DUPLICATION, "VITRINE_CAPTURE_NO_DUPLICATION",
         "no desktop duplication could be created for the selected output (yet)",
         VITRINE_ADVICE_RETRY | VITRINE_ADVICE_REINIT | VITRINE_ADVICE_GIVE_UP},
        {VITRINE_CAPTURE_SIZE_CHANGED, "VITRINE_CAPTURE_SIZE_CHANGED",
         "the frame has another size; width and height now hold it", VITRINE_ADVICE_RETRY},
        {VITRINE_CAPTURE_WAIT_FAILED, "VITRINE_CAPTURE_WAIT_FAILED",
         "waiting for a frame failed (duplication lost); the next call creates a new one",
         VITRINE_ADVICE_RETRY},
        {VITRINE_CAPTURE_NO_FRAME_TEXTURE, "VITRINE_CAPTURE_NO_FRAME_TEXTURE",
         "the acquired frame gave no ID3D11Texture2D", VITRINE_ADVICE_RETRY},
        {VITRINE_CAPTURE_STAGING_FAILED, "VITRINE_CAPTURE_STAGING_FAILED",
         "creating the staging texture failed", VITRINE_ADVICE_RETRY | VITRINE_ADVICE_REINIT},
        {VITRINE_CAPTURE_NO_STAGING_SURFACE, "VITRINE_CAPTURE_NO_STAGING_SURFACE",
         "the staging texture gave no IDXGISurface", VITRINE_ADVICE_RETRY | VITRINE_ADVICE_REINIT},
        {VITRINE_CAPTURE_MAP_FAILED, "VITRINE_CAPTURE_MAP_FAILED",
         "mapping the staging surface for reading failed",
         VITRINE_ADVICE_RETRY | VITRINE_ADVICE_REINIT},
        {VITRINE_INIT_NO_DEVICE, "VITRINE_INIT_NO_DEVICE",
         "no Direct3D 11 device could be created (hardware, WARP and reference all failed)",
         VITRINE_ADVICE_REINIT | VITRINE_ADVICE_GIVE_UP},
        {VITRINE_INIT_NO_DXGI_DEVICE, "VITRINE_INIT_NO_DXGI_DEVICE",
         "the device gave no IDXGIDevice", VITRINE_ADVICE_REINIT | VITRINE_ADVICE_GIVE_UP},
        {VITRINE_INIT_NO_ADAPTER, "VITRINE_INIT_NO_ADAPTER",
         "the device's adapter could not be obtained",
         VITRINE_ADVICE_REINIT | VITRINE_ADVICE_GIVE_UP},
        {VITRINE_INIT_NO_OUTPUT, "VITRINE_INIT_NO_OUTPUT",
         "the adapter has no such output, nor an output 0",
         VITRINE_ADVICE_REINIT | VITRINE_ADVICE_GIVE_UP},
        {VITRINE_INIT_NO_OUTPUT1, "VITRINE_INIT_NO_OUTPUT1", "the output gave no IDXGIOutput1",
         VITRINE_ADVICE_GIVE_UP},
        {VITRINE_INIT_NO_OUTPUT_DESC, "VITRINE_INIT_NO_OUTPUT_DESC",
         "the output's description could not be read",
         VITRINE_ADVICE_REINIT | VITRINE_ADVICE_GIVE_UP},
        {VITRINE_INIT_NO_MONITOR_INFO, "VITRINE_INIT_NO_MONITOR_INFO",
         "the output's monitor information could not be read",
         VITRINE_ADVICE_REINIT | VITRINE_ADVICE_GIVE_UP},
    };
    for (unsigned i = 0; i < sizeof table / sizeof table[0]; ++i)
        if (table[i].code == result)
            return &table[i];
    return VITRINE_NULL_;
}

/* The constant's name and a one-line meaning of a result code, for messages; NULL for a value
   the library never returns. */
static inline const char *VitrineResultName(long result, const char **meaning)
{
    const VitrineResultInfo *entry = VitrineResultEntry(result);
    if (meaning)
        *meaning = entry ? entry->meaning : "not a Vitrine result code";
    return entry ? entry->name : VITRINE_NULL_;
}

/* What a host does on a result code: VITRINE_ADVICE_* flags, 0 for VITRINE_OK and for a value
   the library never returns. */
static inline int VitrineResultAdvice(long result)
{
    const VitrineResultInfo *entry = VitrineResultEntry(result);
    return entry ? entry->advice : 0;
}

/* The loader's search for the library's own dependencies: System32 only. d3d11.dll is not one of
   Windows' KnownDLLs, so a plain LoadLibrary would take a d3d11.dll from the application's folder
   or the current folder first, and run it in the host. */
#define VITRINE_LOAD_FLAGS LOAD_LIBRARY_SEARCH_SYSTEM32

/* Loads the Vitrine.dll at fullPath (a full path, never a bare name) with its dependencies from
   System32 only. NULL on failure, with GetLastError() telling why. */
static inline HMODULE VitrineLoad(const wchar_t *fullPath)
{
    return LoadLibraryExW(fullPath, VITRINE_NULL_, VITRINE_LOAD_FLAGS);
}

/* The exports of one loaded build: initV2 for version 2 or initV1 for version 1 (the other is
   NULL), capture and pause for both. */
typedef struct VitrineExports {
    VitrineInitV2 initV2;
    VitrineInitV1 initV1;
    VitrineCapture capture;
    VitrinePause pause;
} VitrineExports;

/* Binds the exports of either build by their exact names. 1 when the module is a Vitrine build
   (one DXGI_Init, DXGI_Capture and DXGI_Pause found), else 0. */
static inline int VitrineBind(HMODULE module, VitrineExports *exports)
{
    exports->initV2 =
        VITRINE_FUNCTION_CAST(VitrineInitV2, GetProcAddress(module, VITRINE_NAME_INIT_V2));
    exports->initV1 =
        VITRINE_FUNCTION_CAST(VitrineInitV1, GetProcAddress(module, VITRINE_NAME_INIT_V1));
    exports->capture =
        VITRINE_FUNCTION_CAST(VitrineCapture, GetProcAddress(module, VITRINE_NAME_CAPTURE));
    exports->pause =
        VITRINE_FUNCTION_CAST(VitrinePause, GetProcAddress(module, VITRINE_NAME_PAUSE));
    return (exports->initV2 || exports->initV1) && exports->capture && exports->pause;
}

#ifdef __cplusplus
}
#endif

#endif
