// The ledger: every object the stand-in made and every interface of one it handed out, with the
// references each holds, and what the tests read of it.
#include "internal.h"
#include "high_memory.h"

namespace standin {
namespace {

// Both lists only grow until resetLedger empties them, so an id stays valid and keeps its slot for
// the whole run. Nothing is erased when a reference count reaches zero.
std::vector<Entry *> entries;  // by id - 1
std::vector<Object *> objects; // by id - 1
int referencesTaken;

// Ids start at 1, so 0 can mean "no entry" in the functions below. An id out of range gives null
// instead of reading past the list.
Entry *entryById(int id)
{
    return id >= 1 && id <= static_cast<int>(entries.size()) ? entries[id - 1] : nullptr;
}

} // namespace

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
    // A reference to the slot, so the assignment below stores the new entry in the object itself.
    // The entry copies vtableOf[iface] now, so that vtable must be in place before the first view.
    // It starts with no references; only handOut adds them.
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
    // Only records the violation; the pointer is handed out either way.
    if (!high_memory::above(entry))
        violation("%s #%d handed out at %p, below 4 GiB", standin_iface_name(iface), entry->id,
                  static_cast<void *>(entry));
    handOut(entry);
    return entry;
}

Entry *entryOf(const void *pointer) { return static_cast<Entry *>(const_cast<void *>(pointer)); }

// refs is what is held now, while taken and referencesTaken are running totals for the entry and
// for the whole ledger.
ULONG handOut(Entry *entry)
{
    ++entry->taken;
    ++referencesTaken;
    return ++entry->refs;
}

void requireLive(const void *pointer, const char *method)
{
    // Reading a released entry works because entries stay allocated until resetLedger. The method
    // that called goes on after the violation is recorded.
    Entry *entry = entryOf(pointer);
    if (entry->refs <= 0)
        violation("%s called on released %s #%d", method, standin_iface_name(entry->iface),
                  entry->id);
}

// Every interface pointer handed out earlier dangles after this, and ids start again at 1.
void resetLedger()
{
    for (Entry *entry : entries)
        delete entry;
    for (Object *object : objects)
        delete object;
    entries.clear();
    objects.clear();
    violationLog().clear();
    clearCallLog();
    resetFaults();
    referencesTaken = 0;
}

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
// -1 stands for none here, because 0 is a real output index.
int standin_entry_index(int id)
{
    Entry *e = entryById(id);
    return e ? e->object->index : -1;
}
int standin_entry_of(const void *pointer)
{
    // Compares addresses without reading through the pointer, so null or a foreign pointer simply
    // gives 0.
    for (Entry *entry : entries)
        if (entry == pointer)
            return entry->id;
    return 0;
}

int standin_find_entry(int iface, int nth)
{
    // nth counts from 0 and drops only on entries of the right interface: with nth 1 the first
    // match lowers it to 0 and the second is returned.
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

// The pointer goes into the texture's own pixel vector, so it holds only until that vector is
// resized or the ledger reset. For other kinds of object, pitch is left unwritten.
unsigned char *standin_staging_bits(int id, UINT *pitch)
{
    Entry *e = entryById(id);
    if (!e || e->object->kind != StagingObject)
        return nullptr;
    if (pitch)
        *pitch = e->object->pitch;
    return e->object->pixels.data();
}

} // extern "C"
