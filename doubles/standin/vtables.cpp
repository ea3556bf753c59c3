// The vtables of the stand-in's interfaces: every slot a trap that ends the process naming the
// interface and method, until the interface's own file puts its methods in.
#include "internal.h"
#include "standin_method_names.h"

#include <process_end.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace standin {
namespace {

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

// The test program ends at once, its exit handlers skipped as the harness's own end skips them.
[[noreturn]] void endProcess()
{
    host::endWithoutExitHandlers(99);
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

} // namespace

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
    setUnknownMethods(vtbl);
    vtableOf[iface] = vtbl;
}

} // namespace standin
