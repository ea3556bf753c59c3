#include "options.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>

const char kUsage[] =
    "usage: vitrine-grab [--dll PATH] [--output N | --all] [--region X,Y,W,H] [--cursor]\n"
    "                    [--out FILE | --raw FILE|- [--fps F]] [--frames K] [--check] [--list]\n"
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
    "  --all         every monitor in one picture, each at its place on the virtual desktop,\n"
    "                what none covers black (version 2 build)\n"
    "  --region X,Y,W,H  only that rectangle of the virtual desktop\n"
    "  --cursor      draw the mouse pointer in\n"
    "  --raw FILE    instead of a PNG, K frames (--frames) as raw BGRA, top row first, no\n"
    "                header, to FILE or, for -, to standard output; paced to F frames a second\n"
    "                (--fps, default 30), the last frame written again when no new one came\n"
    "  --check       check the arguments only, then exit\n"
    "  --list        list every adapter and output (the index --output takes), then exit\n"
    "  --report FILE write a report of this machine and the capture for a bug report, no\n"
    "                picture\n"
    "  --version     print the release and the architecture, then exit\n"
    "Relative paths are taken relative to the current folder.\n"
    "Exit status: 0 written, 1 failed, 2 bad arguments, 3 crashed, 130 stopped by Ctrl-C.\n";

namespace {

// An empty string when the value is a whole number in [minimum, maximum], else the reason.
std::wstring parseCount(const std::wstring &text, long minimum, long maximum, int *value)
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
    if (errno == ERANGE || number > maximum)
        return text + L" is more than " + std::to_wstring(maximum);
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
    {L"--all", nullptr},                // every monitor in one picture (picture.cpp)
    {L"--cursor", nullptr},             // the pointer drawn in (cursor.cpp)
    {L"--region", L"X,Y,W,H"},          // a part of the virtual desktop (region.cpp)
    {L"--raw", L"a file or -"},         // a raw stream instead of a picture (raw_stream.cpp)
    {L"--fps", L"frames a second"},     // the stream's rate (pacing.cpp)
};

// A refusal with its reason.
ParseResult bad(const std::wstring &problem) { return {Parsed::Bad, problem}; }

// A run, or the refusal of two options given together that exclude each other, or of one that
// needs another.
ParseResult conflict(const std::vector<std::wstring> &seen)
{
    auto given = [&seen](const wchar_t *name) {
        for (const std::wstring &option : seen)
            if (option == name)
                return true;
        return false;
    };
    if (given(L"--raw") && given(L"--out"))
        return bad(L"--raw and --out exclude each other (a stream or a PNG)");
    if (given(L"--all") && given(L"--output"))
        return bad(L"--all and --output exclude each other (every monitor or one)");
    if (given(L"--fps") && !given(L"--raw"))
        return bad(L"--fps needs --raw (the PNG is one picture)");
    return {Parsed::Run, L""};
}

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
            bool &flag = name == L"--all"      ? options->all
                         : name == L"--cursor" ? options->cursor
                         : name == L"--list"   ? options->list
                                               : options->check;
            flag = true;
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
        else if (name == L"--raw")
            options->raw = value;
        else if (name == L"--region")
            options->region.given = (reason = parseArea(value, &options->region.area)).empty();
        else if (name == L"--fps")
            reason = parseCount(value, 1, kMaxFps, &options->fps);
        else if (name == L"--output")
            reason = parseCount(value, 0, kMaxCount, &options->output);
        else
            reason = parseCount(value, 1, kMaxCount, &options->frames);
        if (!reason.empty())
            return bad(name + L": " + reason);
    }
    return conflict(seen);
}
