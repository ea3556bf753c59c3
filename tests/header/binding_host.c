/* A host's use of vitrine.h, compiled (not run) as C and as C++ in every language mode the header
   claims, with the warnings a careful host turns on: the header's loader and binder, a binding by
   hand through VITRINE_FUNCTION_CAST, and the result names. */
#include <vitrine.h>

int main(void)
{
    VitrineExports vitrine;
    HMODULE dll = VitrineLoad(L"C:\\Vitrine\\x64\\version2\\Vitrine.dll");
    VitrineInitV2 init =
        VITRINE_FUNCTION_CAST(VitrineInitV2, GetProcAddress(dll, VITRINE_NAME_INIT_V2));
    const char *meaning = VITRINE_NULL_;
    const char *name = VitrineResultName(VITRINE_CAPTURE_NO_DUPLICATION, &meaning);
    int output = 0;
    RECT monitor = {0, 0, 0, 0};
    if (!dll || !VitrineBind(dll, &vitrine) || !init)
        return 1;
    return init(&output, &monitor) == VITRINE_OK && name && meaning ? 0 : 2;
}
