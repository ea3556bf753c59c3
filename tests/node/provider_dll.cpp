// vitrine_provider.dll: the test-side duplication provider (doubles/provider) as a DLL, so that a
// Node.js process can install it on Wine's own Direct3D 11 before it loads Vitrine.dll. Never
// packaged: on Windows the system duplicates the desktop itself.
#include "provider.h"

#include <cstring>

extern "C" {

// Installs the provider with pattern frames. Returns 0 when installed, 1 when no output could
// be reached, 2 when the slot was refused; `why` (of `size` bytes) then says why.
__declspec(dllexport) int provider_install(char *why, int size)
{
    provider::setSource(provider::Source::Pattern);
    std::string reason;
    const provider::Installation installation = provider::install(&reason);
    if (size > 0) {
        std::strncpy(why, reason.c_str(), size - 1);
        why[size - 1] = '\0';
    }
    return installation == provider::Installation::Done       ? 0
           : installation == provider::Installation::NoOutput ? 1
                                                              : 2;
}

// Pixel (x, y) of pattern frame `sequence`, and the sequence of the last frame delivered.
__declspec(dllexport) unsigned provider_pattern_pixel(unsigned x, unsigned y, unsigned sequence)
{
    return provider::patternPixel(x, y, sequence);
}
__declspec(dllexport) unsigned provider_frame_sequence() { return provider::frameSequence(); }

// The next wait fails with hr (DXGI_ERROR_ACCESS_LOST: the duplication is lost).
__declspec(dllexport) void provider_queue_wait(long hr) { provider::queueWait(hr); }

// Duplications whose references are not all released, and the violations recorded.
__declspec(dllexport) int provider_duplications_live() { return provider::duplicationsLive(); }
__declspec(dllexport) int provider_violation_count()
{
    return static_cast<int>(provider::violations().size());
}

} // extern "C"
