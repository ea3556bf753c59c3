// The stand-in's own structures: ledger entries (one per interface of an object), the objects
// behind them, and the helpers every interface implementation uses.
#pragma once

#define CINTERFACE
#define COBJMACROS
#define STANDIN_BUILD
#include <d3d11.h>
#include <dxgi1_6.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/duplication_rules.h"
#include "platform/violation_log.h"
#include "standin.h"

namespace standin {

enum Kind {
    DeviceObject,
    ContextObject,
    AdapterObject,
    FactoryObject,
    OutputObject,
    DuplicationObject,
    FrameObject,
    StagingObject
};

struct Object;

// The interface pointer handed out is the entry's address: the vtable pointer comes first.
struct Entry {
    const void *vtbl;
    int id;
    int iface;
    Object *object;
    int refs;
    int taken;
};

struct Object {
    int id;
    Kind kind;
    int index = -1;       // output index (outputs, duplications)
    int adapterIndex = 0; // adapters: their place in the factory's list
    Entry *views[SI_IFACE_COUNT] = {};
    // Textures: size, pixels, and for staging textures the pitch and map state.
    UINT width = 0, height = 0, pitch = 0;
    std::vector<unsigned char> pixels;
    UINT sequence = 0; // frame shown (frame objects) or copied in (staging)
    bool mapped = false;
    // Duplications.
    platform::DuplicationState state;
    Object *frame = nullptr; // the desktop image this duplication hands out
    // Outputs: their latest duplication; frames: the duplication that hands them out.
    Object *duplication = nullptr;
    DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM;
    UINT cpuAccess = 0;
    // Relations: the device an object was made on, a device's adapter, an adapter's outputs,
    // a duplication's output, an adapter's factory and a factory's adapters.
    Object *device = nullptr;
    Object *adapter = nullptr;
    std::vector<Object *> outputs;
    Object *output = nullptr;
    Object *factory = nullptr;
    std::vector<Object *> adapters;
};

// --- ledger.cpp ---
Object *newObject(Kind kind);
// The entry of the object's interface, made on first use.
Entry *view(Object *object, int iface);
// Hands out one reference of the interface and returns the pointer to give the caller.
void *take(Object *object, int iface);
// Counts one more reference of the entry handed out; returns the references it holds now.
ULONG handOut(Entry *entry);
Entry *entryOf(const void *pointer);
// Records a violation when the interface has already been released entirely.
void requireLive(const void *pointer, const char *method);
// Every object, entry, logged call, scripted fault and violation gone.
void resetLedger();

// --- violations.cpp ---
// The violations seen since reset, each also written to stderr.
platform::ViolationLog &violationLog();
template <typename... Arguments> void violation(const char *format, Arguments... arguments)
{
    violationLog().add(format, arguments...);
}

// --- call_log.cpp ---
// Appends a call to the log and returns it, for the caller to fill in args and result.
StandInCall &logCall(int op, const void *target);
void clearCallLog();

// --- faults.cpp ---
// A call of op begins (logCall says so), and its scripted result, or S_OK when none applies.
void countCall(int op);
HRESULT scriptedResult(int op);
// No fault scripted and no call counted.
void resetFaults();

// --- unknown.cpp ---
// QueryInterface by the routes between one object's interfaces, logged and scripted as its
// operation; and the three IUnknown methods put into the first slots of a vtable.
HRESULT queryInterface(IUnknown *This, REFIID riid, void **out);
void setUnknownMethods(void *vtbl);

// --- vtables.cpp ---
// Fills the vtable of a ledger interface with traps that end the process naming the interface
// and method, puts the three IUnknown methods every stand-in interface shares in its first
// slots and makes it the vtable of that interface's entries.
void prepareVtable(void *vtbl, size_t size, int iface);
// The vtable of each interface, filled by the build functions below on first use.
extern const void *vtableOf[SI_IFACE_COUNT];
void ensureVtables();
void buildDeviceVtables();
void buildOutputVtables();
void buildDuplicationVtables();

// --- unwind.cpp ---
// Walks the stack from inside the call of op by unwind data alone (x64) and records a violation
// when the walk cannot reach the program's code through the caller's frames.
void checkUnwind(int op);

// --- configuration (control.cpp) ---
struct OutputConfig {
    int monitorKind = SI_MONITOR_SCRIPTED;
    UINT desktopWidth = 0, desktopHeight = 0; // 0 x 0 and not set: the monitor's size
    bool desktopSet = false;
    bool attached = true;
    DXGI_COLOR_SPACE_TYPE colourSpace = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY;
    UINT monitorWidth = 0, monitorHeight = 0; // a scripted monitor's size; 0 x 0: the default
};
struct WaitOutcome {
    HRESULT hr;
    bool withResource;
    UINT width, height;
    int frameInfo = SI_INFO_PRESENTED; // StandInFrameInfo
};
struct Config {
    int outputCount = 1;
    OutputConfig outputs[SI_MAX_OUTPUTS];
    std::deque<WaitOutcome> waits;
    UINT pitchAlign = 256, pitchExtra = 0;
    bool copyPixels = true;
    bool unwindCheck = true; // every logged call walks the stack (unwind.cpp)
    HRESULT driverFailure[SI_DRIVER_TYPE_LIMIT] = {};
    int adapterCount = 1;
    int drivingAdapter = 0; // the adapter whose outputs they are
    bool mirrored = false;  // adapter 0 lists them too, without driving them
    bool screen = false;    // screen mode (screen.cpp)
};
extern Config config;
extern UINT frameSequence;
bool monitorRects(int index, RECT *monitor, RECT *work);
// Whether the adapter (by its place in the factory's list) lists the outputs, and whether it
// drives them.
bool listsOutputs(int adapterIndex);
bool drivesOutputs(int adapterIndex);

// --- device.cpp, output.cpp, duplication.cpp ---
Object *outputObject(Object *adapter, int index);
HRESULT duplicateOutput(IDXGIOutput1 *This, IUnknown *device, IDXGIOutputDuplication **out);
HRESULT createStagingTexture(Object *device, const D3D11_TEXTURE2D_DESC *desc,
                             ID3D11Texture2D **out);
void copyFrame(Object *staging, Object *frame);
// A duplication released for good gives its desktop image's pixels back: the ledger keeps the
// objects to catch late calls, and screen mode's images are a monitor's size each.
void dropDesktopImage(Object *duplication);
// Likewise a staging texture none of whose interfaces holds a reference any more.
void dropStagingPixels(Object *staging);
int realMonitorCount();
// Points the module's import of user32's function at the replacement; false when the module
// does not import it.
bool interposeImport(HMODULE module, const char *function, void *replacement);

// --- layout.cpp ---
// Screen mode's turned and moved monitors (VITRINE_STANDIN_ORIENTATION, VITRINE_STANDIN_ORIGIN):
// what the library and the host read of the monitors, and the frames in the panel's orientation.
void applyLayout();
// The size of the upright screen image that a frame of width x height shows.
void uprightOfFrame(UINT width, UINT height, UINT *uprightWidth, UINT *uprightHeight);
// Turns the upright image read from the screen into the frame, as a turned panel delivers it.
void uprightToPanel(std::vector<unsigned char> *pixels, UINT uprightWidth, UINT uprightHeight);

// --- screen.cpp ---
// Turns screen mode on when VITRINE_STANDIN_SCREEN=1: the outputs become the real monitors.
void applyScreenMode();
// Reads the current image of the frame's monitor into the frame: S_OK, or
// DXGI_ERROR_ACCESS_LOST when the screen cannot be read.
HRESULT readScreen(Object *frame);
// Fills the staging texture with the image readScreen read into the frame.
void copyScreen(Object *staging, Object *frame);

} // namespace standin
