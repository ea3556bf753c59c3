// Text for the messages of our host programs: Windows' own words for an error code, an HRESULT
// as it is printed, and wide strings in the console's code page.
#pragma once

#include <windows.h>

#include <string>

namespace host {

// The text in the console's output code page (the ANSI one without a console).
std::string narrow(const std::wstring &text);

// UTF-8 text (the diagnosis's) in the console's output code page.
std::string fromUtf8(const std::string &text);

// The system's text for an error, its inserts (%1 in "Bad EXE format for %1") filled with
// subject, without the trailing period and line break.
std::string systemMessage(DWORD error, const std::string &subject = "the file");

// An HRESULT as "0x887A0027".
std::string hresultCode(HRESULT hr);

// An HRESULT as "HRESULT 0x80070005, Access denied", with the system's text for it.
std::string hresultText(HRESULT hr);

} // namespace host
