// The ledger of interfaces handed out, the call log, scripted faults, violations, and the
// IUnknown methods shared by every stand-in interface.
#include "internal.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <utility>

namespace standin {
namespace {

// Keeps the books for fake COM objects: which interface pointers were handed out, how many
// references each still has, which calls arrived and which broke the rules. An object gets one
// entry per interface, made by view() on first use, and the entry's address is the interface
// pointer the caller receives. A method call passes through logCall(), which counts it, and then,
// where it can be made to fail, through scriptedResult(), which looks up a fault by that count;
// the order matters. Entries outlive their last reference until resetLedger(), so late calls can
// still be reported. The extern "C" functions at the end read this state by id and script the
// faults.
std::vector<Entry *> entries;      // by id - 1
std::vector<Object *> objects;     // by id - 1
std::vector<std::string> violations;
std::deque<StandInCall> callLog; // a deque: a call being filled in stays where it is
// Grows in take() and addRef() and is not lowered by a release, so it is a running total since the
// last reset, not the number still held.
int referencesTaken;
int callCounts[SI_OP_COUNT];
// The call number is absolute, counted by callCounts since the last reset, and not relative to
// when the fault was scripted.
std::map<std::pair<int, int>, HRESULT> faults; // (op, call number) -> result

// Indexed by operation number, so the order has to follow the SI_OP_ values; a missing string at
// the end would leave a null pointer in the table.
const char *const opNames[SI_OP_COUNT] = {
    "?", "D3D11CreateDevice", "AddRef", "Release", "QueryInterface(IDXGIDevice)",
    "QueryInterface(IDXGIOutput1)", "QueryInterface(ID3D11Texture2D)",
    "QueryInterface(IDXGISurface)", "QueryInterface(other)", "GetParent", "EnumOutputs",
    "IDXGIOutput::GetDesc", "GetMonitorInfoA", "DuplicateOutput", "ReleaseFrame",
    "AcquireNextFrame", "ID3D11Texture2D::GetDesc", "CreateTexture2D", "CopyResource", "Map",
    "Unmap"};

const char *const ifaceNames[SI_IFACE_COUNT] = {
    "?", "ID3D11Device", "ID3D11DeviceContext", "IDXGIDevice", "IDXGIAdapter", "IDXGIOutput",
    "IDXGIOutput1", "IDXGIOutputDuplication", "IDXGIResource(frame)", "ID3D11Texture2D(frame)",
    "ID3D11Texture2D(staging)", "IDXGISurface(staging)"};

ULONG STDMETHODCALLTYPE addRef(IUnknown *This)
{
    Entry *entry = entryOf(This);
    logCall(SI_OP_ADDREF, This);
    violation("AddRef on %s #%d: the library is not to add references",
              ifaceNames[entry->iface], entry->id);
    // The reference is counted even though it was reported, so a matching Release balances and
    // does not raise a second violation.
    ++entry->taken;
    ++referencesTaken;
    return ++entry->refs;
}

ULONG STDMETHODCALLTYPE release(IUnknown *This)
{
    Entry *entry = entryOf(This);
    StandInCall &call = logCall(SI_OP_RELEASE, This);
    // The count stops at zero and the entry is not freed here, so another Release can still read
    // the entry and be reported by name and id.
    if (entry->refs == 0)
        violation("Release past zero on %s #%d", ifaceNames[entry->iface], entry->id);
    else
        --entry->refs;
    call.args[0] = entry->refs;
    call.result = entry->refs;
    return entry->refs;
}

HRESULT STDMETHODCALLTYPE queryInterfaceMethod(IUnknown *This, REFIID riid, void **out)
{
    requireLive(This, "QueryInterface");
    return queryInterface(This, riid, out);
}

// One trap per vtable slot and interface, so that the message names both.
const char *trapInterface[16];
int trapVtables;

[[noreturn]] void trapHit(int vtable, int slot)
{
    std::fprintf(stderr, "stand-in: unexpected call to %s vtable slot %d\n",
                 trapInterface[vtable], slot);
    // TerminateProcess skips the C runtime's exit work, so anything buffered has to be written out
    // first.
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 99);
    for (;;) {
    }
}

// Declared without parameters whatever the real method takes; that does no harm because trapHit()
// does not return, so no result or stack clean-up is ever needed.
template <int Vtable, int Slot> void STDMETHODCALLTYPE trap() { trapHit(Vtable, Slot); }

const int kMaxSlots = 160;
typedef void(STDMETHODCALLTYPE *TrapFunction)();

template <int Vtable, int... Slots>
const TrapFunction *trapTable(std::integer_sequence<int, Slots...>)
{
    // One function is instantiated per slot, each with its numbers built in, since a trapped call
    // carries nothing that says which slot it came through.
    static const TrapFunction table[] = {&trap<Vtable, Slots>...};
    return table;
}

template <int Vtable> const TrapFunction *trapsFor()
{
    return trapTable<Vtable>(std::make_integer_sequence<int, kMaxSlots>());
}

// Which interface of an object a QueryInterface may reach, and the operation it is logged as.
struct QueryRoute {
    int from;
    const IID *iid;
    int to;
    int op;
};
// Routes run one way and cover nothing else: asking for IID_IUnknown, or for the device back from
// its IDXGIDevice, ends in E_NOINTERFACE.
const QueryRoute queryRoutes[] = {
    {SI_DEVICE, &IID_IDXGIDevice, SI_DXGI_DEVICE, SI_OP_QUERY_DXGI_DEVICE},
    {SI_OUTPUT, &IID_IDXGIOutput1, SI_OUTPUT1, SI_OP_QUERY_OUTPUT1},
    {SI_FRAME_RESOURCE, &IID_ID3D11Texture2D, SI_FRAME_TEXTURE, SI_OP_QUERY_TEXTURE2D},
    {SI_STAGING_TEXTURE, &IID_IDXGISurface, SI_STAGING_SURFACE, SI_OP_QUERY_SURFACE},
};

// Judges by the requested interface alone, not by who is asked, so a query for IDXGIOutput1 on a
// device is still logged and faulted as SI_OP_QUERY_OUTPUT1 before it is refused for want of a
// route.
int queryOp(const IID &riid)
{
    for (const QueryRoute &route : queryRoutes)
        if (IsEqualGUID(riid, *route.iid))
            return route.op;
    return SI_OP_QUERY_OTHER;
}

} // namespace

HRESULT queryInterface(IUnknown *This, REFIID riid, void **out)
{
    Entry *entry = entryOf(This);
    int op = queryOp(riid);
    StandInCall &call = logCall(op, This);
    // Looked up before the route is judged, so a scripted fault is used up even by a query that
    // would have failed anyway.
    HRESULT hr = scriptedResult(op);
    const QueryRoute *route = nullptr;
    for (const QueryRoute &candidate : queryRoutes)
        if (candidate.from == entry->iface && IsEqualGUID(riid, *candidate.iid))
            route = &candidate;
    if (SUCCEEDED(hr) && !route)
        hr = E_NOINTERFACE;
    // On success the new reference is counted on the target interface's own entry; the entry
    // queried keeps its count, so each interface must be released separately.
    if (out)
        *out = SUCCEEDED(hr) ? take(entry->object, route->to) : nullptr;
    call.result = hr;
    return hr;
}

const void *vtableOf[SI_IFACE_COUNT];

void ensureVtables()
{
    static bool built;
    if (built)
        return;
    built = true;
    buildDeviceVtables();
    buildOutputVtables();
    buildDuplicationVtables();
}

// Fills the whole table with traps and then sets the three IUnknown methods, so it has to run
// before an interface's own methods are stored, or it would overwrite them. Each call uses up one
// of 16 trap tables, and a table may have at most kMaxSlots slots; past either limit the process
// ends.
void prepareVtable(void *vtbl, size_t size, const char *interfaceName)
{
    size_t slots = size / sizeof(void *);
    if (slots > kMaxSlots || trapVtables == 16) {
        std::fprintf(stderr, "stand-in: no traps for %s\n", interfaceName);
        TerminateProcess(GetCurrentProcess(), 99);
    }
    static const TrapFunction *const trapTables[16] = {
        trapsFor<0>(),  trapsFor<1>(),  trapsFor<2>(),  trapsFor<3>(),
        trapsFor<4>(),  trapsFor<5>(),  trapsFor<6>(),  trapsFor<7>(),
        trapsFor<8>(),  trapsFor<9>(),  trapsFor<10>(), trapsFor<11>(),
        trapsFor<12>(), trapsFor<13>(), trapsFor<14>(), trapsFor<15>()};
    int table = trapVtables++;
    trapInterface[table] = interfaceName;
    void **slot = static_cast<void **>(vtbl);
    for (size_t i = 0; i < slots; ++i)
        slot[i] = reinterpret_cast<void *>(trapTables[table][i]);
    IUnknownVtbl *unknown = static_cast<IUnknownVtbl *>(vtbl);
    unknown->QueryInterface = queryInterfaceMethod;
    unknown->AddRef = addRef;
    unknown->Release = release;
}

Object *newObject(Kind kind)
{
    Object *object = new Object;
    object->id = static_cast<int>(objects.size()) + 1;
    object->kind = kind;
    objects.push_back(object);
    return object;
}

// Returns the same entry every time for one object and interface, without counting a reference.
// The vtable pointer is copied in when the entry is made, so vtableOf[iface] must be filled by
// then.
Entry *view(Object *object, int iface)
{
    Entry *&entry = object->views[iface];
    if (!entry) {
        entry = new Entry{vtableOf[iface], static_cast<int>(entries.size()) + 1, iface, object,
                          0, 0};
        entries.push_back(entry);
    }
    return entry;
}

// Hands out a counted reference the way a creating call does; unlike addRef() it logs nothing and
// reports no violation.
void *take(Object *object, int iface)
{
    Entry *entry = view(object, iface);
    ++entry->refs;
    ++entry->taken;
    ++referencesTaken;
    return entry;
}

// A plain cast with no check: the pointer must be one that take() or view() gave out since the
// last reset.
Entry *entryOf(const void *pointer)
{
    return static_cast<Entry *>(const_cast<void *>(pointer));
}

// Records the message and returns, so the run goes on; text beyond 255 characters is cut off.
void violation(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    violations.push_back(text);
    std::fprintf(stderr, "stand-in violation: %s\n", text);
}

void requireLive(const void *pointer, const char *method)
{
    Entry *entry = entryOf(pointer);
    if (entry->refs <= 0)
        violation("%s called on released %s #%d", method, ifaceNames[entry->iface], entry->id);
}

// The returned reference lets the caller fill in arguments and result afterwards; it stays good
// while further calls are appended, but not once the log is cleared.
StandInCall &logCall(int op, const void *target)
{
    ++callCounts[op];
    StandInCall call = {};
    call.op = op;
    call.target = target ? entryOf(target)->id : 0;
    callLog.push_back(call);
    return callLog.back();
}

// Call it after logCall() for the same operation, as it matches the count that logCall() has just
// raised. A fault fires once and is then removed.
HRESULT scriptedResult(int op)
{
    auto fault = faults.find({op, callCounts[op]});
    if (fault == faults.end())
        return S_OK;
    HRESULT hr = fault->second;
    faults.erase(fault);
    return hr;
}

// Every interface pointer handed out earlier dangles after this, and ids start at 1 again. The
// vtables stay built, and config is left as it is.
void resetLedger()
{
    for (Entry *entry : entries)
        delete entry;
    for (Object *object : objects)
        delete object;
    entries.clear();
    objects.clear();
    violations.clear();
    callLog.clear();
    faults.clear();
    referencesTaken = 0;
    for (int &count : callCounts)
        count = 0;
}

namespace {
Entry *entryById(int id)
{
    return id >= 1 && id <= static_cast<int>(entries.size()) ? entries[id - 1] : nullptr;
}
} // namespace

} // namespace standin

using namespace standin;

extern "C" {

int standin_entry_count(void) { return static_cast<int>(entries.size()); }
int standin_entry_iface(int id) { Entry *e = entryById(id); return e ? e->iface : 0; }
int standin_entry_object(int id) { Entry *e = entryById(id); return e ? e->object->id : 0; }
int standin_entry_refs(int id) { Entry *e = entryById(id); return e ? e->refs : 0; }
int standin_entry_taken(int id) { Entry *e = entryById(id); return e ? e->taken : 0; }
int standin_entry_index(int id) { Entry *e = entryById(id); return e ? e->object->index : -1; }
// Compares addresses without reading through the pointer, so it accepts one that is not an entry
// at all and answers 0.
int standin_entry_of(const void *pointer)
{
    for (Entry *entry : entries)
        if (entry == pointer)
            return entry->id;
    return 0;
}

int standin_find_entry(int iface, int nth)
{
    for (Entry *entry : entries)
        if (entry->iface == iface && nth-- == 0)
            return entry->id;
    return 0;
}

int standin_held(int iface)
{
    int held = 0;
    for (Entry *entry : entries)
        if (entry->iface == iface)
            held += entry->refs;
    return held;
}

int standin_objects_created(void) { return static_cast<int>(objects.size()); }
int standin_references_taken(void) { return referencesTaken; }

UINT standin_texture_width(int id)
{
    Entry *e = entryById(id);
    return e && e->object->kind == StagingObject ? e->object->width : 0;
}

UINT standin_texture_height(int id)
{
    Entry *e = entryById(id);
    return e && e->object->kind == StagingObject ? e->object->height : 0;
}

// The pointer leads into the object's own pixel storage, so it is lost at resetLedger(); on a null
// return *pitch is left untouched.
unsigned char *standin_staging_bits(int id, UINT *pitch)
{
    Entry *e = entryById(id);
    if (!e || e->object->kind != StagingObject)
        return nullptr;
    if (pitch)
        *pitch = e->object->pitch;
    return e->object->pixels.data();
}

int standin_violation_count(void) { return static_cast<int>(violations.size()); }
const char *standin_violation(int i)
{
    return i >= 0 && i < static_cast<int>(violations.size()) ? violations[i].c_str() : "";
}

int standin_log_count(void) { return static_cast<int>(callLog.size()); }
const StandInCall *standin_log(int i)
{
    return i >= 0 && i < static_cast<int>(callLog.size()) ? &callLog[i] : nullptr;
}
// Leaves callCounts alone, so faults already scripted still hit the calls they were meant for.
void standin_log_clear(void) { callLog.clear(); }
const char *standin_op_name(int op) { return op > 0 && op < SI_OP_COUNT ? opNames[op] : "?"; }

// Here nth counts from now, 1 being the next call: after 2 calls of an operation, nth 1 stores the
// key 3, which the next logCall() reaches. Scripting the same call twice keeps the later result.
void standin_fail(int op, int nth, HRESULT hr)
{
    if (op > 0 && op < SI_OP_COUNT && nth > 0)
        faults[{op, callCounts[op] + nth}] = hr;
}

// Not zero after a run means that a scripted call was never reached; config.driverFailure is not
// counted.
int standin_faults_pending(void) { return static_cast<int>(faults.size()); }

void standin_clear_faults(void)
{
    faults.clear();
    for (HRESULT &hr : config.driverFailure)
        hr = S_OK;
}

} // extern "C"
