/* Prints VitrineDiagnose's answer for an output, as any host asks for it: VitrineDiagnosis.dll
   loaded from beside this program by its full path, the size asked first, then the text.
   Arguments: [output [version]]. Exit 0 with the JSON on standard output, 1 when the DLL cannot
   be loaded or bound or answers -1, 2 when the two calls disagree on the size. */
#include <vitrine.h>
#include <vitrine_diagnosis.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

int wmain(int argc, wchar_t **argv)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    while (length && path[length - 1] != L'\\')
        --length;
    path[length] = L'\0';
    wcsncat(path, L"VitrineDiagnosis.dll", MAX_PATH - length - 1);
    HMODULE dll = VitrineLoad(path);
    VitrineDiagnoseFunction diagnose =
        dll ? VITRINE_FUNCTION_CAST(VitrineDiagnoseFunction,
                                    GetProcAddress(dll, VITRINE_NAME_DIAGNOSE))
            : NULL;
    if (!diagnose) {
        fprintf(stderr, "diagnose_json: cannot load or bind %ls: error %lu\n", path,
                GetLastError());
        return 1;
    }
    const int output = argc > 1 ? _wtoi(argv[1]) : 0, version = argc > 2 ? _wtoi(argv[2]) : 2;
    const int needed = diagnose(output, version, NULL, 0);
    if (needed < 0) {
        fprintf(stderr, "diagnose_json: VitrineDiagnose answered %d\n", needed);
        return 1;
    }
    char *json = malloc((size_t)needed);
    const int again = json ? diagnose(output, version, json, needed) : -1;
    if (again != needed || json[needed - 1] != '\0') {
        fprintf(stderr, "diagnose_json: %d bytes needed, then %d\n", needed, again);
        return 2;
    }
    fwrite(json, 1, (size_t)needed - 1, stdout);
    free(json);
    return 0;
}
