// Names of what the graphics platform answers, for the tool's messages: an HRESULT by its symbol
// and value, and a colour space by its symbol and whether it is HDR.
#pragma once

#include <string>

// "DXGI_ERROR_UNSUPPORTED (0x887A0004)"; a value the tool has no name for as "0x80004005"
// alone (a few common ones are named too).
std::string hresultName(long hr);

// "DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 (HDR10)"; *hdr set when the colour space is one of
// high dynamic range (the PQ curve, G2084), which desktop duplication through IDXGIOutput1
// converts to SDR.
std::string colourSpaceName(int colourSpace, bool *hdr);
