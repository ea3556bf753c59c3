// The adapter's outputs (IDXGIOutput, IDXGIOutput1, IDXGIOutput6) and the monitors behind them,
// including the stand-in's answer to GetMonitorInfoA for the monitors it makes up.
#include "internal.h"

#include <cwchar>

namespace standin {
namespace {

IDXGIOutputVtbl outputVtbl;
IDXGIOutput1Vtbl output1Vtbl;
IDXGIOutput6Vtbl output6Vtbl;

// Handles of monitors only the stand-in knows: scripted ones answer, bogus ones do not.
const UINT_PTR kScriptedMonitorBase = 0x4D0A0000;
// The two bases lie far apart, so the ranges of SI_MAX_OUTPUTS handles above them do not overlap
// and a handle tells by its value which kind it is.
const UINT_PTR kBogusMonitorBase = 0x0BAD0000;

struct RealMonitors {
    HMONITOR handles[SI_MAX_OUTPUTS];
    int count;
};

// Monitors beyond SI_MAX_OUTPUTS are passed over so the array is not overrun; TRUE keeps the
// enumeration going.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context)
{
    RealMonitors *monitors = reinterpret_cast<RealMonitors *>(context);
    if (monitors->count < SI_MAX_OUTPUTS)
        monitors->handles[monitors->count++] = monitor;
    return TRUE;
}

// Enumerates afresh on each call, so the handles follow the current monitors and an index means a
// place in the current enumeration order.
RealMonitors realMonitors()
{
    RealMonitors monitors = {};
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

// An index past the last real monitor falls back to the primary, so two outputs can share one
// handle.
HMONITOR realMonitor(int index)
{
    RealMonitors monitors = realMonitors();
    if (index < monitors.count)
        return monitors.handles[index];
    const POINT origin = {0, 0};
    return MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
}

// Distinct sizes and positions per output; the work area and the desktop coordinates differ from
// the monitor rectangle so that a mix-up shows.
RECT scriptedMonitorRect(int index)
{
    RECT rect;
    // Output 0 is (-500, 100) to (140, 580), 640 x 480; output 1 is (500, 110) to (1300, 710), 800
    // x 600.
    rect.left = index * 1000 - 500;
    rect.top = 100 + index * 10;
    rect.right = rect.left + 640 + 160 * index;
    rect.bottom = rect.top + 480 + 120 * index;
    const OutputConfig &output = config.outputs[index];
    // The width alone decides whether a configured size replaces the default one; the top-left
    // corner stays the same.
    if (output.monitorWidth) {
        rect.right = rect.left + static_cast<LONG>(output.monitorWidth);
        rect.bottom = rect.top + static_cast<LONG>(output.monitorHeight);
    }
    return rect;
}

// Turns a made-up handle back into its output index, or -1 when it is outside the range of that
// base. With base 0x4D0A0000, the handle 0x4D0A0000 gives 0, and null gives -1.
int scriptedIndex(HMONITOR monitor, UINT_PTR base)
{
    UINT_PTR value = reinterpret_cast<UINT_PTR>(monitor);
    return value >= base && value < base + SI_MAX_OUTPUTS ? static_cast<int>(value - base) : -1;
}

// Also serves IDXGIOutput1 and IDXGIOutput6. The call is logged before anything can fail, and a
// scripted failure takes precedence over the null check. The description is written only on
// success.
HRESULT STDMETHODCALLTYPE outputGetDesc(IDXGIOutput *This, DXGI_OUTPUT_DESC *desc)
{
    requireLive(This, "IDXGIOutput::GetDesc");
    StandInCall &call = logCall(SI_OP_OUTPUT_GET_DESC, This);
    HRESULT hr = scriptedResult(SI_OP_OUTPUT_GET_DESC);
    if (SUCCEEDED(hr) && !desc)
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        int index = entryOf(This)->object->index;
        // Device names count from 1, so output 0 is DISPLAY1; 32 is the length of DeviceName in
        // characters.
        std::swprintf(desc->DeviceName, 32, L"\\\\.\\DISPLAY%d", index + 1);
        RECT monitor, work;
        standin_output_rects(index, &monitor, &work, &desc->DesktopCoordinates);
        desc->AttachedToDesktop = config.outputs[index].attached;
        desc->Rotation = config.outputs[index].rotation;
        desc->Monitor = standin_output_monitor(index);
    }
    call.result = hr;
    return hr;
}

HRESULT STDMETHODCALLTYPE output1GetDesc(IDXGIOutput1 *This, DXGI_OUTPUT_DESC *desc)
{
    // The cast is harmless to the lookup: the pointer is used as a ledger entry's address, and the
    // entry still names the interface the call came through.
    return outputGetDesc(reinterpret_cast<IDXGIOutput *>(This), desc);
}

HRESULT STDMETHODCALLTYPE output6GetDesc(IDXGIOutput6 *This, DXGI_OUTPUT_DESC *desc)
{
    return outputGetDesc(reinterpret_cast<IDXGIOutput *>(This), desc);
}

// The description with the colour space; an HDR one with 10 bits per colour and a bright panel.
HRESULT STDMETHODCALLTYPE output6GetDesc1(IDXGIOutput6 *This, DXGI_OUTPUT_DESC1 *desc)
{
    requireLive(This, "IDXGIOutput6::GetDesc1");
    StandInCall &call = logCall(SI_OP_OUTPUT_GET_DESC1, This);
    HRESULT hr = scriptedResult(SI_OP_OUTPUT_GET_DESC1);
    DXGI_OUTPUT_DESC plain;
    if (SUCCEEDED(hr) && !desc)
        hr = E_INVALIDARG;
    // Goes through GetDesc in full, so a successful GetDesc1 also logs a GetDesc, and a failure
    // scripted for either operation makes this one fail.
    if (SUCCEEDED(hr))
        hr = outputGetDesc(reinterpret_cast<IDXGIOutput *>(This), &plain);
    if (SUCCEEDED(hr)) {
        *desc = DXGI_OUTPUT_DESC1();
        std::wmemcpy(desc->DeviceName, plain.DeviceName, 32);
        desc->DesktopCoordinates = plain.DesktopCoordinates;
        desc->AttachedToDesktop = plain.AttachedToDesktop;
        desc->Rotation = plain.Rotation;
        desc->Monitor = plain.Monitor;
        desc->ColorSpace = config.outputs[entryOf(This)->object->index].colourSpace;
        // Only this colour space counts as HDR: 10 bits and 1000 nits, against 8 bits and 270 nits
        // for all others.
        const bool hdr = desc->ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
        desc->BitsPerColor = hdr ? 10 : 8;
        desc->MaxLuminance = hdr ? 1000.0f : 270.0f;
        desc->MaxFullFrameLuminance = desc->MaxLuminance;
    }
    call.result = hr;
    return hr;
}

HRESULT STDMETHODCALLTYPE duplicateOutputMethod(IDXGIOutput1 *This, IUnknown *device,
                                                IDXGIOutputDuplication **duplication)
{
    requireLive(This, "DuplicateOutput");
    return duplicateOutput(This, device, duplication);
}

// Stands in for the user32 function in a module patched by standin_interpose_monitor_info.
// Scripted handles are answered from the configuration, bogus ones fail and any other handle goes
// on to user32.
BOOL WINAPI getMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    StandInCall &call = logCall(SI_OP_GET_MONITOR_INFO, nullptr);
    // The log holds ints, so only the low 32 bits of the handle are kept; a size of -1 marks a
    // null record.
    call.args[0] = static_cast<int>(reinterpret_cast<UINT_PTR>(monitor));
    call.args[1] = info ? static_cast<int>(info->cbSize) : -1;
    BOOL ok = SUCCEEDED(scriptedResult(SI_OP_GET_MONITOR_INFO));
    int index = scriptedIndex(monitor, kScriptedMonitorBase);
    // Must come first, since the branches below read or fill the record.
    if (!ok || !info) {
        ok = FALSE;
    } else if (index >= 0) {
        // As user32 does: only the two sizes of the record are understood.
        ok = info->cbSize == sizeof(MONITORINFO) || info->cbSize == sizeof(MONITORINFOEXA);
        if (ok) {
            RECT desktop;
            standin_output_rects(index, &info->rcMonitor, &info->rcWork, &desktop);
            info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
        }
    } else if (scriptedIndex(monitor, kBogusMonitorBase) >= 0) {
        ok = FALSE;
    } else {
        // This call uses the import table of the module this code is in, so patching a different
        // module's table does not send it back here.
        ok = GetMonitorInfoA(monitor, info);
    }
    if (!ok)
        SetLastError(ERROR_INVALID_MONITOR_HANDLE);
    call.result = ok;
    return ok;
}

} // namespace

// Keeps one object per index under each adapter, so asking again finds the same output and its
// references add up in the same entries. The adapter's list only links to the objects; resetLedger
// deletes them.
Object *outputObject(Object *adapter, int index)
{
    for (Object *output : adapter->outputs)
        if (output->index == index)
            return output;
    Object *output = newObject(OutputObject);
    output->index = index;
    output->adapter = adapter;
    output->device = adapter->device;
    adapter->outputs.push_back(output);
    return output;
}

int realMonitorCount() { return realMonitors().count; }

// On false neither rectangle has been written, so callers need values of their own to fall back
// on.
bool monitorRects(int index, RECT *monitor, RECT *work)
{
    if (index < 0 || index >= SI_MAX_OUTPUTS)
        return false;
    if (config.outputs[index].monitorKind == SI_MONITOR_REAL) {
        MONITORINFO info;
        info.cbSize = sizeof info;
        if (!GetMonitorInfoA(realMonitor(index), &info))
            return false;
        *monitor = info.rcMonitor;
        *work = info.rcWork;
        return true;
    }
    *monitor = scriptedMonitorRect(index);
    *work = *monitor;
    // Output 0's work area thus ends at 540 while its monitor ends at 580.
    work->bottom -= 40; // a task bar
    return true;
}

// Works on the loaded image's import table, so it changes only calls that module makes through
// that table. Addresses fetched with GetProcAddress and the imports of other modules stay as they
// were.
bool interposeImport(HMODULE module, const char *function, void *replacement)
{
    BYTE *base = reinterpret_cast<BYTE *>(module);
    IMAGE_NT_HEADERS *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return false;
    for (IMAGE_IMPORT_DESCRIPTOR *dll =
             reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         dll->Name; ++dll) {
        if (lstrcmpiA(reinterpret_cast<char *>(base + dll->Name), "user32.dll") != 0)
            continue;
        // Two parallel arrays: this one still holds the names after loading, while FirstThunk
        // holds the resolved addresses. They must advance together so that the name found points
        // to the right address slot.
        IMAGE_THUNK_DATA *names =
            reinterpret_cast<IMAGE_THUNK_DATA *>(base + dll->OriginalFirstThunk);
        IMAGE_THUNK_DATA *addresses = reinterpret_cast<IMAGE_THUNK_DATA *>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            // An import by ordinal has no name record, so treating its value as an offset would
            // read a wrong address.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            IMAGE_IMPORT_BY_NAME *name =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<char *>(name->Name), function) != 0)
                continue;
            DWORD protection;
            // The import table may be in read-only pages, so it is made writable for the store and
            // then given its former protection back. The last call reuses the variable because
            // VirtualProtect fails without a place for the old value.
            VirtualProtect(&addresses->u1.Function, sizeof(void *), PAGE_READWRITE, &protection);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof(void *), protection, &protection);
            return true;
        }
    }
    return false;
}

// prepareVtable has to run before the assignments for each table, because it fills the whole table
// with traps and would overwrite them. A method not assigned here keeps its trap.
void buildOutputVtables()
{
    prepareVtable(&outputVtbl, sizeof outputVtbl, SI_OUTPUT);
    outputVtbl.GetDesc = outputGetDesc;
    prepareVtable(&output1Vtbl, sizeof output1Vtbl, SI_OUTPUT1);
    output1Vtbl.GetDesc = output1GetDesc;
    output1Vtbl.DuplicateOutput = duplicateOutputMethod;
    prepareVtable(&output6Vtbl, sizeof output6Vtbl, SI_OUTPUT6);
    output6Vtbl.GetDesc = output6GetDesc;
    output6Vtbl.GetDesc1 = output6GetDesc1;
}

} // namespace standin

using namespace standin;

extern "C" {

// The monitor kind is read from the configuration on each call, so changing it changes the handle
// an existing output reports. An index out of range gives null.
HMONITOR standin_output_monitor(int index)
{
    if (index < 0 || index >= SI_MAX_OUTPUTS)
        return nullptr;
    switch (config.outputs[index].monitorKind) {
    case SI_MONITOR_REAL:
        return realMonitor(index);
    case SI_MONITOR_BOGUS:
        return reinterpret_cast<HMONITOR>(kBogusMonitorBase + index);
    default:
        return reinterpret_cast<HMONITOR>(kScriptedMonitorBase + index);
    }
}

void standin_output_rects(int index, RECT *monitor, RECT *work, RECT *desktop)
{
    // Zeroed first because monitorRects may fail and write nothing; the caller then gets empty
    // rectangles.
    RECT m = {}, w = {};
    monitorRects(index, &m, &w);
    if (monitor)
        *monitor = m;
    if (work)
        *work = w;
    if (desktop) {
        *desktop = m;
        // Sets the desktop coordinates apart from the monitor's, for real monitors as well: output
        // 0's scripted corner (-500, 100) becomes (-497, 105), with the size unchanged.
        OffsetRect(desktop, 3, 5);
    }
}

// Gives 1 when the import was found and replaced, and 0 when the module does not import
// GetMonitorInfoA by name from user32.
int standin_interpose_monitor_info(HMODULE module)
{
    return interposeImport(module, "GetMonitorInfoA", reinterpret_cast<void *>(&getMonitorInfoA));
}

} // extern "C"
