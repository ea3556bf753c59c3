/* A host's use of vitrine.h and vitrine_diagnosis.h, compiled (not run) as C and as C++ in every
   language mode the header claims, with the warnings a careful host turns on: the header's loader
   and binder, a binding by hand through VITRINE_FUNCTION_CAST, the result names and the
   diagnosis's function. */
#include <vitrine.h>
#include <vitrine_diagnosis.h>

int main(void)
{
    VitrineExports vitrine;
    HMODULE dll = VitrineLoad(L"C:\\Vitrine\\x64\\version2\\Vitrine.dll");
    VitrineInitV2 init =
        VITRINE_FUNCTION_CAST(VitrineInitV2, GetProcAddress(dll, VITRINE_NAME_INIT_V2));
    const char *meaning = VITRINE_NULL_;
    const char *name = VitrineResultName(VITRINE_CAPTURE_NO_DUPLICATION, &meaning);
    VitrineDiagnoseFunction diagnose =
        VITRINE_FUNCTION_CAST(VitrineDiagnoseFunction, GetProcAddress(dll, VITRINE_NAME_DIAGNOSE));
    int output = 0;
    RECT monitor = {0, 0, 0, 0};
    if (!dll || !VitrineBind(dll, &vitrine) || !init || !diagnose ||
        diagnose(0, 2, VITRINE_NULL_, 0) < 0)
        return 1;
    return init(&output, &monitor) == VITRINE_OK && name && meaning ? 0 : 2;
}
