// VitrineDiagnose, the export of VitrineDiagnosis.dll (include/vitrine_diagnosis.h).
#include "diagnosis_json.h"

#include <physical_pixels.h>

#include <vitrine_diagnosis.h>

#include <cstring>
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall VitrineDiagnose(int output, int version, char *json,
                                                               int capacity)
{
    if ((version != 1 && version != 2) || output < 0 || capacity < 0 || (!json && capacity))
        return -1;
    // No C++ exception may cross into the host, which may be of any language.
    try {
        // Rectangles in the frames' physical pixels, whatever the calling thread's awareness.
        const host::PhysicalPixels physical;
        const std::string text = diagnosisJson(output, version);
        const int needed = static_cast<int>(text.size()) + 1;
        if (capacity >= needed)
            std::memcpy(json, text.c_str(), static_cast<size_t>(needed));
        return needed;
    } catch (...) {
        return -1;
    }
}
