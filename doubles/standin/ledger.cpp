// The ledger of interfaces handed out, the call log, scripted faults, violations, and the
// IUnknown methods shared by every stand-in interface.
#include "internal.h"
#include "high_memory.h"
#include "platform/fault_script.h"
#include "standin_method_names.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace standin {
namespace {

std::vector<Entry *> entries;    // by id - 1
std::vector<Object *> objects;   // by id - 1
std::deque<StandInCall> callLog; // a deque: a call being filled in stays where it is
int referencesTaken;
platform::FaultScript faults(SI_OP_COUNT);

#define STANDIN_OP_NAME(enumerator, name) name,
const char *const opNames[SI_OP_COUNT] = {"?", STANDIN_OPS(STANDIN_OP_NAME)};
#define STANDIN_IFACE_NAME(enumerator, platform, name) name,
const char *const ifaceNames[SI_IFACE_COUNT] = {"?", STANDIN_IFACES(STANDIN_IFACE_NAME)};

ULONG STDMETHODCALLTYPE addRef(IUnknown *This)
{
    Entry *entry = entryOf(This);
    logCall(SI_OP_ADDREF, This);
    violation("AddRef on %s #%d: the library is not to add references",
              standin_iface_name(entry->iface), entry->id);
    ++entry->taken;
    ++referencesTaken;
    return ++entry->refs;
}

ULONG STDMETHODCALLTYPE release(IUnknown *This)
{
    Entry *entry = entryOf(This);
    StandInCall &call = logCall(SI_OP_RELEASE, This);
    if (entry->refs == 0)
        violation("Release past zero on %s #%d", standin_iface_name(entry->iface), entry->id);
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

// The platform interface whose vtable each ledger interface has, and the names of its methods
// as the toolchain's headers declare them.
#define STANDIN_IFACE_PLATFORM(enumerator, platform, name) #platform,
const char *const platformInterfaces[SI_IFACE_COUNT] = {"?",
                                                        STANDIN_IFACES(STANDIN_IFACE_PLATFORM)};

const InterfaceMethods *methodsOf(int iface)
{
    for (const InterfaceMethods &methods : interfaceMethods)
        if (std::strcmp(methods.iface, platformInterfaces[iface]) == 0)
            return &methods;
    return nullptr;
}

[[noreturn]] void endProcess()
{
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 99);
    for (;;) {
    }
}

// One trap per interface and vtable slot, so that the message names the method.
[[noreturn]] void trapHit(int iface, int slot)
{
    std::fprintf(stderr, "stand-in: unexpected call to %s::%s (vtable slot %d)\n",
                 standin_iface_name(iface), methodsOf(iface)->names[slot], slot);
    endProcess();
}

template <int Iface, int Slot> void STDMETHODCALLTYPE trap() { trapHit(Iface, Slot); }

// More than the largest vtable filled, ID3D11DeviceContext's.
const int kMaxSlots = 160;
typedef void(STDMETHODCALLTYPE *TrapFunction)();

template <int Iface, int... Slots>
const TrapFunction *trapTable(std::integer_sequence<int, Slots...>)
{
    static const TrapFunction table[] = {&trap<Iface, Slots>...};
    return table;
}

template <int... Ifaces>
const TrapFunction *const *trapTables(std::integer_sequence<int, Ifaces...>)
{
    static const TrapFunction *const tables[] = {
        trapTable<Ifaces>(std::make_integer_sequence<int, kMaxSlots>())...};
    return tables;
}

// Which interface of an object a QueryInterface may reach, and the operation it is logged as.
struct QueryRoute {
    int from;
    const IID *iid;
    int to;
    int op;
};
const QueryRoute queryRoutes[] = {
    {SI_DEVICE, &IID_IDXGIDevice, SI_DXGI_DEVICE, SI_OP_QUERY_DXGI_DEVICE},
    {SI_OUTPUT, &IID_IDXGIOutput1, SI_OUTPUT1, SI_OP_QUERY_OUTPUT1},
    {SI_OUTPUT, &IID_IDXGIOutput6, SI_OUTPUT6, SI_OP_QUERY_OUTPUT6},
    {SI_FRAME_RESOURCE, &IID_ID3D11Texture2D, SI_FRAME_TEXTURE, SI_OP_QUERY_TEXTURE2D},
    {SI_STAGING_TEXTURE, &IID_IDXGISurface, SI_STAGING_SURFACE, SI_OP_QUERY_SURFACE},
};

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
    HRESULT hr = scriptedResult(op);
    const QueryRoute *route = nullptr;
    for (const QueryRoute &candidate : queryRoutes)
        if (candidate.from == entry->iface && IsEqualGUID(riid, *candidate.iid))
            route = &candidate;
    if (SUCCEEDED(hr) && !route)
        hr = E_NOINTERFACE;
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

void prepareVtable(void *vtbl, size_t size, int iface)
{
    int slots = static_cast<int>(size / sizeof(void *));
    const InterfaceMethods *methods = methodsOf(iface);
    if (!methods || methods->count != slots || slots > kMaxSlots) {
        std::fprintf(stderr, "stand-in: no trap for every method of %s (%d slots)\n",
                     standin_iface_name(iface), slots);
        endProcess();
    }
    const TrapFunction *traps =
        trapTables(std::make_integer_sequence<int, SI_IFACE_COUNT>())[iface];
    void **slot = static_cast<void **>(vtbl);
    for (int i = 0; i < slots; ++i)
        slot[i] = reinterpret_cast<void *>(traps[i]);
    IUnknownVtbl *unknown = static_cast<IUnknownVtbl *>(vtbl);
    unknown->QueryInterface = queryInterfaceMethod;
    unknown->AddRef = addRef;
    unknown->Release = release;
    vtableOf[iface] = vtbl;
}

Object *newObject(Kind kind)
{
    Object *object = new Object;
    object->id = static_cast<int>(objects.size()) + 1;
    object->kind = kind;
    objects.push_back(object);
    return object;
}

Entry *view(Object *object, int iface)
{
    Entry *&entry = object->views[iface];
    if (!entry) {
        entry =
            new Entry{vtableOf[iface], static_cast<int>(entries.size()) + 1, iface, object, 0, 0};
        entries.push_back(entry);
    }
    return entry;
}

void *take(Object *object, int iface)
{
    Entry *entry = view(object, iface);
    if (!high_memory::above(entry))
        violation("%s #%d handed out at %p, below 4 GiB", standin_iface_name(iface), entry->id,
                  static_cast<void *>(entry));
    ++entry->refs;
    ++entry->taken;
    ++referencesTaken;
    return entry;
}

Entry *entryOf(const void *pointer) { return static_cast<Entry *>(const_cast<void *>(pointer)); }

platform::ViolationLog &violationLog()
{
    static platform::ViolationLog log("stand-in violation: ");
    return log;
}

void requireLive(const void *pointer, const char *method)
{
    Entry *entry = entryOf(pointer);
    if (entry->refs <= 0)
        violation("%s called on released %s #%d", method, standin_iface_name(entry->iface),
                  entry->id);
}

StandInCall &logCall(int op, const void *target)
{
    checkUnwind(op);
    faults.count(op);
    StandInCall call = {};
    call.op = op;
    call.target = target ? entryOf(target)->id : 0;
    callLog.push_back(call);
    return callLog.back();
}

HRESULT scriptedResult(int op) { return faults.result(op); }

void resetLedger()
{
    for (Entry *entry : entries)
        delete entry;
    for (Object *object : objects)
        delete object;
    entries.clear();
    objects.clear();
    violationLog().clear();
    callLog.clear();
    faults.reset();
    referencesTaken = 0;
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
int standin_entry_iface(int id)
{
    Entry *e = entryById(id);
    return e ? e->iface : 0;
}
int standin_entry_object(int id)
{
    Entry *e = entryById(id);
    return e ? e->object->id : 0;
}
int standin_entry_refs(int id)
{
    Entry *e = entryById(id);
    return e ? e->refs : 0;
}
int standin_entry_taken(int id)
{
    Entry *e = entryById(id);
    return e ? e->taken : 0;
}
int standin_entry_index(int id)
{
    Entry *e = entryById(id);
    return e ? e->object->index : -1;
}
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

unsigned char *standin_staging_bits(int id, UINT *pitch)
{
    Entry *e = entryById(id);
    if (!e || e->object->kind != StagingObject)
        return nullptr;
    if (pitch)
        *pitch = e->object->pitch;
    return e->object->pixels.data();
}

int standin_violation_count(void) { return static_cast<int>(violationLog().all().size()); }
const char *standin_violation(int i)
{
    const std::vector<std::string> &violations = violationLog().all();
    return i >= 0 && i < static_cast<int>(violations.size()) ? violations[i].c_str() : "";
}

int standin_log_count(void) { return static_cast<int>(callLog.size()); }
const StandInCall *standin_log(int i)
{
    return i >= 0 && i < static_cast<int>(callLog.size()) ? &callLog[i] : nullptr;
}
void standin_log_clear(void) { callLog.clear(); }
const char *standin_op_name(int op) { return op > 0 && op < SI_OP_COUNT ? opNames[op] : "?"; }
const char *standin_iface_name(int iface)
{
    return iface > 0 && iface < SI_IFACE_COUNT ? ifaceNames[iface] : "?";
}

void standin_fail(int op, int nth, HRESULT hr) { faults.failNth(op, nth, hr); }
void standin_fail_always(int op, HRESULT hr) { faults.failAlways(op, hr); }
int standin_faults_pending(void) { return faults.pending(); }

void standin_clear_faults(void)
{
    faults.clear();
    for (HRESULT &hr : config.driverFailure)
        hr = S_OK;
}

} // extern "C"
