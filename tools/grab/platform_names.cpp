/*
 * Turns numeric graphics results and colour spaces into text for messages. Both public functions
 * search a small table through nameIn() and fall back to the bare number when it has no entry, so
 * an unknown value still gives a usable message.
 */
#include "platform_names.h"

#include <cstdio>

namespace {

struct Named {
    // Signed, as a long has 32 bits on Windows and failure codes are negative in it. The table
    // casts its unsigned constants so that they compare equal to the value passed in: 0x80004001
    // is held as -2147467263.
    long value;
    const char *name;
};

// The results a capture meets, from winerror.h.
const Named kResults[] = {
    {0x00000000L, "S_OK"},
    {static_cast<long>(0x80004001UL), "E_NOTIMPL"},
    {static_cast<long>(0x80004002UL), "E_NOINTERFACE"},
    {static_cast<long>(0x80004005UL), "E_FAIL"},
    {static_cast<long>(0x80070005UL), "E_ACCESSDENIED"},
    {static_cast<long>(0x8007000EUL), "E_OUTOFMEMORY"},
    {static_cast<long>(0x80070057UL), "E_INVALIDARG"},
    {static_cast<long>(0x887A0001UL), "DXGI_ERROR_INVALID_CALL"},
    {static_cast<long>(0x887A0002UL), "DXGI_ERROR_NOT_FOUND"},
    {static_cast<long>(0x887A0004UL), "DXGI_ERROR_UNSUPPORTED"},
    {static_cast<long>(0x887A0005UL), "DXGI_ERROR_DEVICE_REMOVED"},
    {static_cast<long>(0x887A0006UL), "DXGI_ERROR_DEVICE_HUNG"},
    {static_cast<long>(0x887A0007UL), "DXGI_ERROR_DEVICE_RESET"},
    {static_cast<long>(0x887A0020UL), "DXGI_ERROR_DRIVER_INTERNAL_ERROR"},
    {static_cast<long>(0x887A0022UL), "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE"},
    {static_cast<long>(0x887A0026UL), "DXGI_ERROR_ACCESS_LOST"},
    {static_cast<long>(0x887A0027UL), "DXGI_ERROR_WAIT_TIMEOUT"},
    {static_cast<long>(0x887A0028UL), "DXGI_ERROR_SESSION_DISCONNECTED"},
    {static_cast<long>(0x887A002BUL), "DXGI_ERROR_ACCESS_DENIED"},
};

// DXGI_COLOR_SPACE_TYPE, from dxgicommon.h: the RGB ones an output reports.
const Named kColourSpaces[] = {
    {0x0, "DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709"},
    {0x1, "DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709"},
    {0x2, "DXGI_COLOR_SPACE_RGB_STUDIO_G22_NONE_P709"},
    {0x3, "DXGI_COLOR_SPACE_RGB_STUDIO_G22_NONE_P2020"},
    {0xC, "DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020"},
    {0xE, "DXGI_COLOR_SPACE_RGB_STUDIO_G2084_NONE_P2020"},
    {0x11, "DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P2020"},
};

// The count is passed separately because the array arrives as a pointer. Null means no entry, and
// both callers test for it.
const char *nameIn(const Named *table, size_t count, long value)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].value == value)
            return table[i].name;
    return nullptr;
}

} // namespace

std::string hresultName(long hr)
{
    // Room for "0x", eight digits and the final null, 11 characters in all.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
    const char *name = nameIn(kResults, sizeof kResults / sizeof *kResults, hr);
    // 0x80004005 gives "E_FAIL (0x80004005)"; a value outside the table gives its hex digits
    // alone.
    return name ? std::string(name) + " (" + hex + ")" : hex;
}

// The HDR flag comes from the number, not from the table, and hdr must not be null. An unlisted 5
// gives "colour space 5 (SDR)", with the number in decimal.
std::string colourSpaceName(int colourSpace, bool *hdr)
{
    // The two G2084 (PQ) spaces are HDR10's; the others are SDR.
    *hdr = colourSpace == 0xC || colourSpace == 0xE;
    const char *name = nameIn(kColourSpaces, sizeof kColourSpaces / sizeof *kColourSpaces, colourSpace);
    std::string text = name ? name : "colour space " + std::to_string(colourSpace);
    return text + (*hdr ? " (HDR10)" : " (SDR)");
}
