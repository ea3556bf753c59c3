#include "options.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>

const char kUsage[] =
    "usage: vitrine-grab [--dll PATH] [--output N] [--out FILE] [--frames K] [--check] [--list]\n"
    "                    [--report FILE] [--help] [--version]\n";
const char kHelp[] =
    "Captures a monitor through Vitrine.dll and writes it as a PNG.\n"
    "  --dll PATH    the Vitrine.dll to load (default: the one beside this program, else\n"
    "                version2\\Vitrine.dll beside it, as in the release package)\n"
    "  --output N    the output (monitor) to capture, version 2 build only (default 0)\n"
    "  --out FILE    the PNG to write (default vitrine-grab.png); replaced only when complete\n"
    "  --frames K    capture until K calls have brought a new frame or a time-out (nothing new\n"
    "                on the screen within 40 ms); report both counts and the frame rate\n"
    "                (default 1)\n"
    "  --check       check the arguments only, then exit\n"
    "  --list        list every adapter and output (the index --output takes), then exit\n"
    "  --report FILE write a report of this machine and the capture for a bug report, no\n"
    "                picture\n"
    "  --version     print the release and the architecture, then exit\n"
    "Relative paths are taken relative to the current folder.\n"
    "Exit status: 0 written, 1 failed, 2 bad arguments, 130 stopped by Ctrl-C.\n";

namespace {

// An empty string when the value is a whole number in [minimum, kMaxCount], else the reason.
std::wstring parseCount(const std::wstring &text, long minimum, int *value)
{
    wchar_t *end = nullptr;
    errno = 0;
    long number = std::wcstol(text.c_str(), &end, 10);
    if (*end || end == text.c_str() || std::iswspace(text[0]))
        return text + L" is not a whole number";
    if (number < 0)
        return text + L" is negative";
    if (number < minimum)
        return text + L" is less than " + std::to_wstring(minimum);
    if (errno == ERANGE || number > kMaxCount)
        return text + L" is more than " + std::to_wstring(kMaxCount);
    *value = static_cast<int>(number);
    return L"";
}

struct OptionSpec {
    const wchar_t *name;
    const wchar_t *valueName; // null for a flag
};
const OptionSpec kOptions[] = {
    {L"--dll", L"a path"},              // the library
    {L"--output", L"a monitor number"}, // the monitor
    {L"--out", L"a file"},              // the picture
    {L"--frames", L"a count"},          // how many captures
    {L"--check", nullptr},              // the arguments only
    {L"--list", nullptr},               // the adapters and outputs (list.cpp)
    {L"--report", L"a file"},           // a report for a bug (report.cpp)
};

// A refusal with its reason.
ParseResult bad(const std::wstring &problem) { return {Parsed::Bad, problem}; }

} // namespace

ParseResult parseArguments(const std::vector<std::wstring> &arguments, Options *options)
{
    std::vector<std::wstring> seen;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring &name = arguments[i];
        if (name == L"--help" || name == L"-h" || name == L"-?" || name == L"/?")
            return {Parsed::Help, L""};
        if (name == L"--version")
            return {Parsed::Version, L""};
        const OptionSpec *known = nullptr;
        for (const OptionSpec &candidate : kOptions)
            if (name == candidate.name)
                known = &candidate;
        if (!known)
            return bad(name.compare(0, 1, L"-") == 0 ? L"unknown option " + name
                                                     : L"unexpected argument '" + name +
                                                           L"' (every value follows its option)");
        for (const std::wstring &earlier : seen)
            if (earlier == name)
                return bad(name + L" is given twice");
        seen.push_back(name);
        if (!known->valueName) {
            (name == L"--list" ? options->list : options->check) = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return bad(name + L" needs a value (" + known->valueName + L")");
        const std::wstring &value = arguments[++i];
        std::wstring reason;
        if (value.empty())
            reason = L"the value is empty";
        else if (name == L"--dll")
            options->dll = value;
        else if (name == L"--out")
            options->out = value;
        else if (name == L"--report")
            options->report = value;
        else if (name == L"--output")
            reason = parseCount(value, 0, &options->output);
        else
            reason = parseCount(value, 1, &options->frames);
        if (!reason.empty())
            return bad(name + L": " + reason);
    }
    return {Parsed::Run, L""};
}
