// A Vitrine result as our host programs print it, from the header's table (VitrineResultName):
// its value and name, and with its meaning.
#pragma once

#include <string>

namespace host {

// "-2 VITRINE_CAPTURE_NO_DUPLICATION"; "(unknown)" for the name of a value outside the table.
std::string resultName(long result);

// "-2 VITRINE_CAPTURE_NO_DUPLICATION: <its meaning>".
std::string resultText(long result);

} // namespace host
