// Names of what the graphics platform answers, for the diagnosis's messages: an HRESULT by its
// symbol and value, a colour space by its symbol and whether it is HDR, and the platform's wide
// strings as UTF-8.
#pragma once

#include <string>

// "DXGI_ERROR_UNSUPPORTED (0x887A0004)"; a value without a name here as "0x80004005" alone (a
// few common ones are named too).
std::string hresultName(long hr);

// "DXGI_ERROR_UNSUPPORTED", or empty for a value without a name here.
std::string hresultSymbol(long hr);

// The text as UTF-8.
std::string utf8(const wchar_t *text);

// "DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 (HDR10)"; *hdr set when the colour space is one of
// high dynamic range (the PQ curve, G2084), which desktop duplication through IDXGIOutput1
// converts to SDR.
std::string colourSpaceName(int colourSpace, bool *hdr);
