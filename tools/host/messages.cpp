#include "messages.h"

#include <cstdio>

namespace host {

std::string narrow(const std::wstring &text)
{
    UINT codePage = GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_ACP;
    int size = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // size counts the terminating null because the length was given as -1: "ab" gives 3 and a
    // string of 2. A failed conversion gives 0 and an empty string.
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(codePage, 0, text.c_str(), -1, &result[0], size, nullptr, nullptr);
    return result;
}

std::string fromUtf8(const std::string &text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], size);
    return narrow(wide);
}

std::string systemMessage(DWORD error, const std::string &subject)
{
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = text ? text : "unknown error";
    // text is null when the system had no message, which LocalFree accepts.
    LocalFree(text);
    // With subject a.dll, "%1 is not valid" becomes "a.dll is not valid". The search resumes after
    // the inserted text, so a % in a file name is left alone; a % without digits stays too.
    for (size_t at = message.find('%'); at != std::string::npos; at = message.find('%', at)) {
        size_t end = at + 1;
        while (end < message.size() && message[end] >= '0' && message[end] <= '9')
            ++end;
        if (end == at + 1) {
            ++at;
            continue;
        }
        // An insert may carry a printf format, %1!s!.
        if (end < message.size() && message[end] == '!') {
            size_t close = message.find('!', end + 1);
            end = close == std::string::npos ? message.size() : close + 1;
        }
        message.replace(at, end - at, subject);
        at += subject.size();
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

std::string hresultCode(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return code;
}

std::string hresultText(HRESULT hr)
{
    return "HRESULT " + hresultCode(hr) + ", " + systemMessage(static_cast<DWORD>(hr));
}

} // namespace host
