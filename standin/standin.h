/*
 * Control API of the stand-in d3d11.dll, the graphics platform the tests run Vitrine against.
 *
 * The stand-in implements D3D11CreateDevice and, as COM objects with real vtables, exactly the
 * methods Vitrine calls; every other vtable slot ends the process with a message naming it.
 * It behaves as the real platform is documented to (frames held until ReleaseFrame, one
 * duplication per output, NOT_FOUND past the last output, ...) and offers the tests:
 *   - a ledger of every interface it handed out, with its reference count; a Release past zero
 *     or a call on a released interface is a violation;
 *   - a log of every platform call with its arguments and result;
 *   - scripted failures of any operation, a configurable adapter and its monitors, and a queue
 *     of wait outcomes with frames whose pixels encode their own position.
 * standin_reset() brings all of it back to the defaults described below.
 */
#ifndef VITRINE_STANDIN_H
#define VITRINE_STANDIN_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef STANDIN_BUILD
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __declspec(dllimport)
#endif

/* The interfaces handed out. One ledger entry per interface of one object. */
enum StandInIface {
    SI_DEVICE = 1,       /* ID3D11Device */
    SI_CONTEXT,          /* ID3D11DeviceContext (immediate) */
    SI_DXGI_DEVICE,      /* IDXGIDevice, same object as the device */
    SI_ADAPTER,          /* IDXGIAdapter */
    SI_OUTPUT,           /* IDXGIOutput */
    SI_OUTPUT1,          /* IDXGIOutput1, same object as the output */
    SI_DUPLICATION,      /* IDXGIOutputDuplication */
    SI_FRAME_RESOURCE,   /* IDXGIResource of the acquired desktop image */
    SI_FRAME_TEXTURE,    /* ID3D11Texture2D, same object as the frame resource */
    SI_STAGING_TEXTURE,  /* ID3D11Texture2D made by CreateTexture2D */
    SI_STAGING_SURFACE,  /* IDXGISurface, same object as the staging texture */
    SI_IFACE_COUNT
};

/* Platform operations, as logged and as named by standin_fail. The comment gives args[]. */
enum StandInOp {
    SI_OP_CREATE_DEVICE = 1,   /* [0] adapter!=0 [1] driver type [2] software!=0 [3] flags
                                  [4] feature level count [5] SDK version [6..11] feature levels
                                  (up to 6) [12] ppDevice!=0 [13] pFeatureLevel!=0
                                  [14] ppImmediateContext!=0 */
    SI_OP_ADDREF,              /* never expected: Vitrine adds no reference */
    SI_OP_RELEASE,             /* [0] references left on that interface */
    SI_OP_QUERY_DXGI_DEVICE,   /* QueryInterface for IDXGIDevice */
    SI_OP_QUERY_OUTPUT1,       /* QueryInterface for IDXGIOutput1 */
    SI_OP_QUERY_TEXTURE2D,     /* QueryInterface for ID3D11Texture2D */
    SI_OP_QUERY_SURFACE,       /* QueryInterface for IDXGISurface */
    SI_OP_QUERY_OTHER,         /* QueryInterface for anything else: E_NOINTERFACE */
    SI_OP_GET_PARENT,          /* [0] 1 when the IID asked for is IDXGIAdapter */
    SI_OP_ENUM_OUTPUTS,        /* [0] index */
    SI_OP_OUTPUT_GET_DESC,     /* */
    SI_OP_GET_MONITOR_INFO,    /* [0] HMONITOR [1] cbSize; result is the BOOL returned */
    SI_OP_DUPLICATE_OUTPUT,    /* [0] ledger id of the device passed (0: not a stand-in device) */
    SI_OP_RELEASE_FRAME,       /* */
    SI_OP_ACQUIRE_NEXT_FRAME,  /* [0] time-out in ms [1] frame info!=0 [2] ppResource!=0 */
    SI_OP_TEXTURE_GET_DESC,    /* */
    SI_OP_CREATE_TEXTURE2D,    /* [0] Width [1] Height [2] MipLevels [3] ArraySize [4] Format
                                  [5] SampleDesc.Count [6] SampleDesc.Quality [7] Usage
                                  [8] BindFlags [9] CPUAccessFlags [10] MiscFlags
                                  [11] pInitialData!=0 [12] ppTexture2D!=0 */
    SI_OP_COPY_RESOURCE,       /* [0] ledger id of the destination [1] of the source */
    SI_OP_MAP,                 /* [0] map flags */
    SI_OP_UNMAP,               /* */
    SI_OP_COUNT
};

typedef struct StandInCall {
    int op;       /* StandInOp */
    int target;   /* ledger id of the interface called, 0 for a free function */
    long result;  /* the HRESULT returned (GetMonitorInfoA: its BOOL; void methods: 0) */
    int args[16];
} StandInCall;

/* Everything back to the defaults: empty ledger and log, no faults, one output with a scripted
   monitor, frames of the monitor's size on every wait, pitch aligned to 256 bytes. */
STANDIN_API void standin_reset(void);

/* --- Ledger --- */
STANDIN_API int standin_entry_count(void);          /* entries since reset, ids 1..count */
STANDIN_API int standin_entry_iface(int id);        /* StandInIface */
STANDIN_API int standin_entry_object(int id);       /* object id; views of one object share it */
STANDIN_API int standin_entry_refs(int id);         /* references held now */
STANDIN_API int standin_entry_taken(int id);        /* references ever handed out */
STANDIN_API int standin_entry_index(int id);        /* output index of an output or duplication
                                                      (-1 for others) */
STANDIN_API int standin_find_entry(int iface, int nth); /* id of the nth (from 0) entry of
                                                           that interface, 0 if none */
STANDIN_API int standin_held(int iface);            /* references held now, over all entries */
STANDIN_API int standin_objects_created(void);      /* platform objects made since reset */
STANDIN_API int standin_references_taken(void);     /* references handed out since reset */
STANDIN_API int standin_entry_of(const void *pointer); /* ledger id of an interface pointer */
/* A staging texture's size, 0 for another entry. */
STANDIN_API UINT standin_texture_width(int id);
STANDIN_API UINT standin_texture_height(int id);

/* Release past zero, a call on a released interface, AddRef, a mapped texture written, ... */
STANDIN_API int standin_violation_count(void);
STANDIN_API const char *standin_violation(int i);

/* --- Call log --- */
STANDIN_API int standin_log_count(void);
STANDIN_API const StandInCall *standin_log(int i);
STANDIN_API void standin_log_clear(void);
STANDIN_API const char *standin_op_name(int op);

/* --- Faults --- */
/* The nth call of op from now on (1: the next one) returns hr, or 0 for GetMonitorInfoA. For
   the waits, a failing AcquireNextFrame returns no resource; a failing Unmap ends the mapping
   all the same, since a caller can do nothing about it. */
STANDIN_API void standin_fail(int op, int nth, HRESULT hr);
/* Every D3D11CreateDevice with this driver type fails with hr, until reset. */
STANDIN_API void standin_fail_driver(int driverType, HRESULT hr);
STANDIN_API void standin_clear_faults(void);
/* Scripted results of standin_fail not yet reached. */
STANDIN_API int standin_faults_pending(void);

/* --- Adapter and monitors --- */
enum StandInMonitor {
    SI_MONITOR_SCRIPTED, /* a handle only the stand-in knows; its rectangles from standin_output_rects */
    SI_MONITOR_BOGUS,    /* a handle that names no monitor: GetMonitorInfoA fails */
    SI_MONITOR_REAL      /* a real monitor of the machine (the index-th, or the primary) */
};
STANDIN_API void standin_set_outputs(int count);   /* 0 to 8 outputs; default 1 */
STANDIN_API void standin_set_output_monitor(int index, int kind);
STANDIN_API HMONITOR standin_output_monitor(int index);
/* rcMonitor and rcWork of the output's monitor, as GetMonitorInfoA reports them, and the
   output description's DesktopCoordinates, which differ from both on purpose. */
STANDIN_API void standin_output_rects(int index, RECT *monitor, RECT *work, RECT *desktop);
/* Redirects the module's import of user32!GetMonitorInfoA to the stand-in, which logs it,
   applies faults, answers for scripted and bogus handles and forwards real ones. Returns 1 if
   the module imports it, 0 if not. */
STANDIN_API int standin_interpose_monitor_info(HMODULE module);

/* --- Frames --- */
/* The next waits, in order: a frame of width x height, or the failure hr (with withResource,
   the failing wait still hands out a resource, which the caller must release). */
STANDIN_API void standin_queue_frame(UINT width, UINT height);
STANDIN_API void standin_queue_wait(HRESULT hr, int withResource);
/* What the DXGI_OUTDUPL_FRAME_INFO of a delivered frame says. Vitrine copies every frame
   whatever its frame info says, so the last two must be copied like the first. */
enum StandInFrameInfo {
    SI_INFO_PRESENTED,    /* LastPresentTime the frame's sequence number, AccumulatedFrames 1 */
    SI_INFO_POINTER_ONLY, /* only the pointer moved: LastPresentTime 0, AccumulatedFrames 0,
                             LastMouseUpdateTime and a visible pointer position set */
    SI_INFO_GARBAGE       /* every byte 0xDB: negative times, absurd counts and buffer sizes */
};
/* The next wait delivers a frame of width x height with that frame info (standin_queue_frame:
   SI_INFO_PRESENTED). */
STANDIN_API void standin_queue_frame_info(UINT width, UINT height, int info);
/* What a wait with an empty queue delivers for that output: frames of width x height (the
   default is the monitor's size), or, with 0 x 0, a time-out. */
STANDIN_API void standin_set_desktop(int index, UINT width, UINT height);
/* Staging pitch: width * 4 rounded up to align bytes, plus extra. Default 256, 0. */
STANDIN_API void standin_set_pitch(UINT align, UINT extra);
/* Whether CopyResource writes the frame's pixels (default 1; the benchmark turns it off). */
STANDIN_API void standin_set_copy_pixels(int enabled);
/* Sequence number of the last acquired frame (1 for the first since reset). */
STANDIN_API UINT standin_frame_sequence(void);
/* Pixel (x, y) of frame `sequence`, as a little-endian BGRA value: B = x, G = y, R = the high
   nibbles of x and y, A = the sequence number, each modulo 256. Padding bytes are 0xEE. */
STANDIN_API UINT standin_pixel(UINT x, UINT y, UINT sequence);
/* The mapped memory of a staging texture and its pitch (for the benchmark). */
STANDIN_API unsigned char *standin_staging_bits(int id, UINT *pitch);

#ifdef __cplusplus
}
#endif

#endif
