// A section of a loaded module found by its name in the image's section headers: how the test
// programs and the benchmark reach what the library keeps in a section of its own without
// exporting it (the copy's kernel knob).
#pragma once

#include <windows.h>

#include <stddef.h>

namespace host {

// The loaded start of the section `name` (8 characters at most) of `module`, or null when the
// image has none of that name or its data is shorter than `bytes`.
void *moduleSection(HMODULE module, const char *name, size_t bytes);

// The same, typed: the section holds one T.
template <class T> T *moduleSection(HMODULE module, const char *name)
{
    return static_cast<T *>(moduleSection(module, name, sizeof(T)));
}

} // namespace host
