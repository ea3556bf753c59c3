#include "module_section.h"

#include <cstring>

namespace host {

void *moduleSection(HMODULE module, const char *name, size_t bytes)
{
    auto *base = reinterpret_cast<unsigned char *>(module);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        // Names of eight characters fill the field with no terminator.
        if (std::strncmp(reinterpret_cast<const char *>(section->Name), name,
                         IMAGE_SIZEOF_SHORT_NAME) == 0)
            return section->Misc.VirtualSize >= bytes ? base + section->VirtualAddress : nullptr;
    return nullptr;
}

} // namespace host
