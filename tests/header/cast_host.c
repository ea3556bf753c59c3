/* GetProcAddress's FARPROC bound by hand to two typed pointers, one of them void (*)(void) on
   x64 (VitrinePause), by the route the compile line names: -DSTRAIGHT casts to the typed pointer
   at once, -DTHROUGH_VOID_FUNCTION through void (*)(void), -DTHROUGH_VOID_POINTER through void *,
   none of them through VITRINE_FUNCTION_CAST. The header test compiles each route to see which
   warnings it meets. */
#include <vitrine.h>

#ifdef __cplusplus
#define CAST(type, value) reinterpret_cast<type>(value)
#else
#define CAST(type, value) ((type)(value))
#endif
#if defined(STRAIGHT)
#define BIND(type, proc) CAST(type, proc)
#elif defined(THROUGH_VOID_FUNCTION)
#define BIND(type, proc) CAST(type, CAST(void (*)(void), proc))
#elif defined(THROUGH_VOID_POINTER)
#define BIND(type, proc) CAST(type, CAST(void *, proc))
#else
#define BIND(type, proc) VITRINE_FUNCTION_CAST(type, proc)
#endif

int main(void)
{
    HMODULE dll = GetModuleHandleW(L"Vitrine.dll");
    VitrineInitV2 init = BIND(VitrineInitV2, GetProcAddress(dll, VITRINE_NAME_INIT_V2));
    VitrinePause pause = BIND(VitrinePause, GetProcAddress(dll, VITRINE_NAME_PAUSE));
    return init && pause ? 0 : 1;
}
