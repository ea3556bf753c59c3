/*
 * VitrineDiagnosis.dll: why Vitrine.dll cannot capture here, for any host of it.
 *
 * Vitrine.dll answers a failure with a small result code only. When a host gives up (see
 * vitrine.h's VITRINE_GIVE_UP_* bounds), or at once after a failure, it calls VitrineDiagnose,
 * which repeats the library's steps for the output on a Direct3D 11 device of its own (d3d11.dll
 * and dxgi.dll from System32 only) and answers, as UTF-8 JSON, the platform's HRESULT of each
 * step, a stable cause id with the remedy for this Windows version, the adapters and outputs,
 * the drivers' versions, Windows' version, the session and the GPU preference stored for the
 * calling program. It keeps nothing between calls. Its schema, VITRINE_DIAGNOSIS_SCHEMA, is in
 * docs/diagnosis.md of the source (diagnosis.md in the release package).
 *
 * The library must hold no duplication of the output meanwhile (call DXGI_Pause first): a
 * process may duplicate an output once only. A call takes about half a second.
 *
 * Load it as Vitrine.dll is loaded, by its full path with VitrineLoad, from the folder of the
 * host's own architecture, and bind VITRINE_NAME_DIAGNOSE with GetProcAddress. On x86 the
 * function is stdcall, on x64 the Win64 convention; the export's name is the same for both.
 */
#ifndef VITRINE_DIAGNOSIS_H
#define VITRINE_DIAGNOSIS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The schema of the JSON's members; a later schema only adds members, a change of meaning
   raises it. The text's "schema" member holds it. */
#define VITRINE_DIAGNOSIS_SCHEMA 1

#define VITRINE_NAME_DIAGNOSE "VitrineDiagnose"

/* Diagnoses output (of the version 2 build; the version 1 build's, version 1, is always output
   0) and writes the JSON text with its terminating NUL into json when capacity bytes hold it.
   Returns the bytes the text needs with its NUL, whether or not they were written (call with
   NULL and 0 to learn the size, or with 65536 bytes, which hold any machine's), or -1 for bad
   arguments (version not 1 or 2, a negative output or capacity, a NULL json with a capacity)
   and when memory runs out. */
typedef int(__stdcall *VitrineDiagnoseFunction)(int output, int version, char *json, int capacity);

#ifdef __cplusplus
}
#endif

#endif
