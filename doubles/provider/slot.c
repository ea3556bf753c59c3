/* The index of DuplicateOutput in IDXGIOutput1's vtable as the platform headers lay it out, taken
   from the C declaration of the vtable so that it holds for every pointer size. install() checks
   at run time that the slot it finds there is Wine's or DXVK's stub before replacing it. */
#define CINTERFACE
#include <stddef.h>
#include <dxgi1_2.h>

const unsigned provider_duplicate_output_slot =
    offsetof(IDXGIOutput1Vtbl, DuplicateOutput) / sizeof(void *);

/* IUnknown 3, IDXGIObject 4, IDXGIOutput 12, then the fourth method of IDXGIOutput1. */
_Static_assert(offsetof(IDXGIOutput1Vtbl, DuplicateOutput) == 22 * sizeof(void *),
               "DuplicateOutput is not slot 22 of IDXGIOutput1Vtbl");

/* The index of Map in IDXGISurface's vtable, for the mend of DXVK's (dxvk.cpp). */
const unsigned provider_surface_map_slot = offsetof(IDXGISurfaceVtbl, Map) / sizeof(void *);
