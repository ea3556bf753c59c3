/*
 * Control API of the stand-in d3d11.dll, the graphics platform the tests run Vitrine against.
 *
 * The stand-in implements D3D11CreateDevice, CreateDXGIFactory1 (which its dxgi.dll forwards
 * here) and, as COM objects with real vtables, exactly the methods Vitrine calls, and those
 * vitrine-grab calls on its own device to list the adapters and repeat a failing capture, and on
 * a factory to read an output's colour space; every other vtable slot ends the process with a
 * message naming it. It behaves as the real platform is documented to (frames held until
 * ReleaseFrame, one duplication per output, NOT_FOUND past the last output, ...) and offers the
 * tests:
 *   - a ledger of every interface it handed out, with its reference count; a Release past zero
 *     or a call on a released interface is a violation;
 *   - a log of every platform call with its arguments and result;
 *   - scripted failures of any operation, configurable adapters and monitors, and a queue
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

/* The interfaces handed out, one ledger entry per interface of one object. The one list of
   them: X(enumerator, the platform interface whose vtable it has, its name in messages). */
#define STANDIN_IFACES(X)                                                                       \
    X(SI_DEVICE, ID3D11Device, "ID3D11Device")                                                  \
    X(SI_CONTEXT, ID3D11DeviceContext, "ID3D11DeviceContext") /* immediate */                   \
    X(SI_DXGI_DEVICE, IDXGIDevice, "IDXGIDevice")             /* same object as the device */   \
    X(SI_ADAPTER, IDXGIAdapter, "IDXGIAdapter")                                                 \
    X(SI_OUTPUT, IDXGIOutput, "IDXGIOutput")                                                    \
    X(SI_OUTPUT1, IDXGIOutput1, "IDXGIOutput1") /* same object as the output */                 \
    X(SI_DUPLICATION, IDXGIOutputDuplication, "IDXGIOutputDuplication")                         \
    X(SI_FRAME_RESOURCE, IDXGIResource, "IDXGIResource(frame)")        /* the acquired image */ \
    X(SI_FRAME_TEXTURE, ID3D11Texture2D, "ID3D11Texture2D(frame)")     /* same object */        \
    X(SI_STAGING_TEXTURE, ID3D11Texture2D, "ID3D11Texture2D(staging)") /* CreateTexture2D */    \
    X(SI_STAGING_SURFACE, IDXGISurface, "IDXGISurface(staging)")       /* same object */        \
    X(SI_FACTORY, IDXGIFactory1, "IDXGIFactory1")                                               \
    X(SI_ADAPTER1, IDXGIAdapter1, "IDXGIAdapter1") /* same object as the adapter */             \
    X(SI_OUTPUT6, IDXGIOutput6, "IDXGIOutput6")    /* same object as the output */

/* Platform operations, as logged and as named by standin_fail, in one list: X(enumerator, name
   in messages). The comment gives the call's args[]. */
#define STANDIN_OPS(X)                                                                       \
    X(SI_OP_CREATE_DEVICE, "D3D11CreateDevice")                                              \
    /* [0] adapter!=0 [1] driver type [2] software!=0 [3] flags [4] feature level count      \
       [5] SDK version [6..11] feature levels (up to 6) [12] ppDevice!=0                     \
       [13] pFeatureLevel!=0 [14] ppImmediateContext!=0 */                                   \
    X(SI_OP_ADDREF, "AddRef")   /* never expected: Vitrine adds none */                      \
    X(SI_OP_RELEASE, "Release") /* [0] references left on that interface */                  \
    X(SI_OP_QUERY_DXGI_DEVICE, "QueryInterface(IDXGIDevice)")                                \
    X(SI_OP_QUERY_OUTPUT1, "QueryInterface(IDXGIOutput1)")                                   \
    X(SI_OP_QUERY_TEXTURE2D, "QueryInterface(ID3D11Texture2D)")                              \
    X(SI_OP_QUERY_SURFACE, "QueryInterface(IDXGISurface)")                                   \
    X(SI_OP_QUERY_OTHER, "QueryInterface(other)") /* anything else: E_NOINTERFACE */         \
    X(SI_OP_GET_PARENT, "GetParent")              /* [0] 1 when IDXGIAdapter is asked for */ \
    /* (of the IDXGIDevice), 2 for IDXGIFactory1 (of an adapter) */                          \
    X(SI_OP_ENUM_OUTPUTS, "EnumOutputs") /* [0] index */                                     \
    X(SI_OP_OUTPUT_GET_DESC, "IDXGIOutput::GetDesc")                                         \
    X(SI_OP_GET_MONITOR_INFO, "GetMonitorInfoA") /* [0] HMONITOR [1] cbSize; result: BOOL */ \
    X(SI_OP_DUPLICATE_OUTPUT, "DuplicateOutput")                                             \
    /* [0] ledger id of the device passed (0: not a stand-in device) */                      \
    X(SI_OP_RELEASE_FRAME, "ReleaseFrame")                                                   \
    X(SI_OP_ACQUIRE_NEXT_FRAME, "AcquireNextFrame")                                          \
    /* [0] time-out in ms [1] frame info!=0 [2] ppResource!=0 */                             \
    X(SI_OP_TEXTURE_GET_DESC, "ID3D11Texture2D::GetDesc")                                    \
    X(SI_OP_CREATE_TEXTURE2D, "CreateTexture2D")                                             \
    /* [0] Width [1] Height [2] MipLevels [3] ArraySize [4] Format [5] SampleDesc.Count      \
       [6] SampleDesc.Quality [7] Usage [8] BindFlags [9] CPUAccessFlags [10] MiscFlags      \
       [11] pInitialData!=0 [12] ppTexture2D!=0 */                                           \
    X(SI_OP_COPY_RESOURCE, "CopyResource") /* [0] ledger id of the destination [1] of        \
                                              the source */                                  \
    X(SI_OP_MAP, "Map")                    /* [0] map flags */                               \
    X(SI_OP_UNMAP, "Unmap")                                                                  \
    X(SI_OP_ENUM_ADAPTERS, "EnumAdapters1")            /* [0] index */                       \
    X(SI_OP_ADAPTER_GET_DESC, "IDXGIAdapter::GetDesc") /* [0] 1 for GetDesc1 */              \
    X(SI_OP_QUERY_OUTPUT6, "QueryInterface(IDXGIOutput6)")                                   \
    X(SI_OP_OUTPUT_GET_DESC1, "IDXGIOutput6::GetDesc1")                                      \
    X(SI_OP_CREATE_FACTORY, "CreateDXGIFactory1") /* [0] 1 when IDXGIFactory1 is asked for */

#define STANDIN_ENUMERATOR(enumerator, ...) enumerator,
enum StandInIface { SI_IFACE_NONE, STANDIN_IFACES(STANDIN_ENUMERATOR) SI_IFACE_COUNT };
enum StandInOp { SI_OP_NONE, STANDIN_OPS(STANDIN_ENUMERATOR) SI_OP_COUNT };

/* How many outputs an adapter can have, how many adapters the factory lists, and the driver types
   (D3D_DRIVER_TYPE values below this) that standin_fail_driver can fail. */
enum { SI_MAX_OUTPUTS = 8, SI_MAX_ADAPTERS = 4, SI_DRIVER_TYPE_LIMIT = 8 };

typedef struct StandInCall {
    int op;      /* StandInOp */
    int target;  /* ledger id of the interface called, 0 for a free function */
    long result; /* the HRESULT returned (GetMonitorInfoA: its BOOL; void methods: 0) */
    int args[16];
} StandInCall;

/* Everything back to the defaults: empty ledger and log, no faults, one output with a scripted
   monitor, frames of the monitor's size on every wait, pitch aligned to 256 bytes. */
STANDIN_API void standin_reset(void);

/* --- Ledger --- */
STANDIN_API int standin_entry_count(void);    /* entries since reset, ids 1..count */
STANDIN_API int standin_entry_iface(int id);  /* StandInIface */
STANDIN_API int standin_entry_object(int id); /* object id; views of one object share it */
STANDIN_API int standin_entry_refs(int id);   /* references held now */
STANDIN_API int standin_entry_taken(int id);  /* references ever handed out */
STANDIN_API int standin_entry_index(int id);  /* output index of an output or duplication
                                                (-1 for others) */
STANDIN_API int standin_find_entry(int iface, int nth); /* id of the nth (from 0) entry of
                                                           that interface, 0 if none */
STANDIN_API int standin_held(int iface);                /* references held now, over all entries */
STANDIN_API int standin_objects_created(void);          /* platform objects made since reset */
STANDIN_API int standin_references_taken(void);         /* references handed out since reset */
STANDIN_API int standin_entry_of(const void *pointer);  /* ledger id of an interface pointer */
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
/* The names of STANDIN_OPS and STANDIN_IFACES; "?" for a value outside them. */
STANDIN_API const char *standin_op_name(int op);
STANDIN_API const char *standin_iface_name(int iface);

/* --- Faults --- */
/* The nth call of op from now on (1: the next one) returns hr, or 0 for GetMonitorInfoA. For
   the waits, a failing AcquireNextFrame returns no resource; a failing Unmap ends the mapping
   all the same, since a caller can do nothing about it. */
STANDIN_API void standin_fail(int op, int nth, HRESULT hr);
/* Every call of op from now on returns hr (as standin_fail), until reset or cleared. */
STANDIN_API void standin_fail_always(int op, HRESULT hr);
/* Every D3D11CreateDevice with this driver type fails with hr, until reset. */
STANDIN_API void standin_fail_driver(int driverType, HRESULT hr);
STANDIN_API void standin_clear_faults(void);
/* Scripted results of standin_fail not yet reached. */
STANDIN_API int standin_faults_pending(void);

/* --- Adapter and monitors --- */
enum StandInMonitor {
    SI_MONITOR_SCRIPTED, /* a handle only the stand-in knows; its rectangles from
                            standin_output_rects */
    SI_MONITOR_BOGUS,    /* a handle that names no monitor: GetMonitorInfoA fails */
    SI_MONITOR_REAL      /* a real monitor of the machine (the index-th, or the primary) */
};
STANDIN_API void standin_set_outputs(int count); /* 0 to SI_MAX_OUTPUTS; default 1 */
STANDIN_API void standin_set_output_monitor(int index, int kind);
STANDIN_API HMONITOR standin_output_monitor(int index);
/* rcMonitor and rcWork of the output's monitor, as GetMonitorInfoA reports them, and the
   output description's DesktopCoordinates, which differ from both on purpose. */
STANDIN_API void standin_output_rects(int index, RECT *monitor, RECT *work, RECT *desktop);
/* Redirects the module's import of user32!GetMonitorInfoA to the stand-in, which logs it,
   applies faults, answers for scripted and bogus handles and forwards real ones. Returns 1 if
   the module imports it, 0 if not. */
STANDIN_API int standin_interpose_monitor_info(HMODULE module);

/* The adapters the device's factory lists (EnumAdapters1), 1 to SI_MAX_ADAPTERS; adapter 0 is
   the one D3D11CreateDevice takes. The outputs belong to adapter `driving` (default 0); the
   others list none, unless `mirrored`: then adapter 0 lists them too, as a hybrid laptop's GPU
   that does not drive the monitor may, and its DuplicateOutput answers DXGI_ERROR_UNSUPPORTED.
   Adapter i is "Stand-in adapter i"; adapter 0 has more dedicated memory than the others. */
STANDIN_API void standin_set_adapters(int count, int driving, int mirrored);
/* Whether the output is attached to the desktop (default 1). One that is not says so in its
   description, and its DuplicateOutput answers DXGI_ERROR_UNSUPPORTED. */
STANDIN_API void standin_set_output_attached(int index, int attached);
/* The output's colour space as IDXGIOutput6::GetDesc1 reports it (a DXGI_COLOR_SPACE_TYPE;
   default DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, HDR10 is ..._G2084_NONE_P2020). */
STANDIN_API void standin_set_output_colour_space(int index, int colourSpace);
/* The output's rotation as its description reports it (a DXGI_MODE_ROTATION; default
   DXGI_MODE_ROTATION_IDENTITY). The frames keep the size standin_set_desktop gives them: a test
   turning a monitor by 90 or 270 degrees swaps the sides there. */
STANDIN_API void standin_set_output_rotation(int index, int rotation);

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
/* A scripted monitor of width x height, its corner where it was (0 x 0: the default size). */
STANDIN_API void standin_set_monitor_size(int index, UINT width, UINT height);
/* Staging pitch: width * 4 rounded up to align bytes, plus extra. Default 256, 0. */
STANDIN_API void standin_set_pitch(UINT align, UINT extra);
/* Whether CopyResource writes the frame's pixels (default 1; the benchmark turns it off). */
STANDIN_API void standin_set_copy_pixels(int enabled);
/* Whether every platform call walks the stack by unwind data, as unwind.cpp checks on x64
   (default 1). The benchmark turns it off: the walk is the stand-in's check, and the platform
   makes none. */
STANDIN_API void standin_set_unwind_check(int enabled);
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
