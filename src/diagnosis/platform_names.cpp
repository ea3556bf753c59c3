/*
 * Turns the platform's numbers and wide strings into text for messages. Two constant tables pair
 * values with their symbols, and one linear search serves both. A value missing from its table
 * comes back as null, and each caller picks its own fallback: an empty symbol, the bare code, or
 * the number in words. Nothing is kept between calls.
 */
#include "platform_names.h"

#include <messages.h>

#include <cstdio>
#include <windows.h>

namespace {

struct Named {
    long value;
    const char *name;
};

// The results a capture meets, from winerror.h, each by its own name.
#define NAMED(code) \
    {               \
        code, #code \
    }
const Named kResults[] = {
    NAMED(S_OK),
    NAMED(E_NOTIMPL),
    NAMED(E_NOINTERFACE),
    NAMED(E_FAIL),
    NAMED(E_ACCESSDENIED),
    NAMED(E_OUTOFMEMORY),
    NAMED(E_INVALIDARG),
    NAMED(DXGI_ERROR_INVALID_CALL),
    NAMED(DXGI_ERROR_NOT_FOUND),
    NAMED(DXGI_ERROR_UNSUPPORTED),
    NAMED(DXGI_ERROR_DEVICE_REMOVED),
    NAMED(DXGI_ERROR_DEVICE_HUNG),
    NAMED(DXGI_ERROR_DEVICE_RESET),
    NAMED(DXGI_ERROR_DRIVER_INTERNAL_ERROR),
    NAMED(DXGI_ERROR_NOT_CURRENTLY_AVAILABLE),
    NAMED(DXGI_ERROR_ACCESS_LOST),
    NAMED(DXGI_ERROR_WAIT_TIMEOUT),
    NAMED(DXGI_ERROR_SESSION_DISCONNECTED),
    NAMED(DXGI_ERROR_ACCESS_DENIED),
};
#undef NAMED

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

// Null, not an empty string, marks a value the table lacks, so callers must test the result before
// making a std::string of it.
const char *nameIn(const Named *table, size_t count, long value)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].value == value)
            return table[i].name;
    return nullptr;
}

} // namespace

std::string hresultSymbol(long hr)
{
    const char *name = nameIn(kResults, sizeof kResults / sizeof *kResults, hr);
    return name ? name : "";
}

std::string hresultName(long hr)
{
    const std::string symbol = hresultSymbol(hr);
    return symbol.empty() ? host::hresultCode(hr) : symbol + " (" + host::hresultCode(hr) + ")";
}

std::string utf8(const wchar_t *text)
{
    // The length -1 makes the count include the terminating null: "Hz" gives 3, an empty text 1, a
    // failed conversion 0. The last two both return empty.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return "";
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    // The conversion wrote its terminating null into the string too; without this it would stay as
    // a last character.
    result.pop_back();
    return result;
}

std::string colourSpaceName(int colourSpace, bool *hdr)
{
    // The two G2084 (PQ) spaces are HDR10's; the others are SDR.
    *hdr = colourSpace == 0xC || colourSpace == 0xE;
    const char *name =
        nameIn(kColourSpaces, sizeof kColourSpaces / sizeof *kColourSpaces, colourSpace);
    // A value outside the table keeps its number: 5 becomes "colour space 5 (SDR)".
    std::string text = name ? name : "colour space " + std::to_string(colourSpace);
    return text + (*hdr ? " (HDR10)" : " (SDR)");
}
