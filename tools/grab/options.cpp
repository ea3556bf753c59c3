/*
 * Turns command-line words into an Options and writes the usage and help texts, all from one table
 * of rows. parseArguments() finds each word's row through rowNamed(), takes the next word when the
 * row wants a value, and passes it to the row's apply function, which fills one field or returns
 * the reason for refusing. Once every word is read, conflict() judges the options given together.
 * The first problem ends the reading, and fields set before it keep their new values.
 */
#include "options.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>

namespace {

// An empty string when the value is a whole number in [minimum, maximum], else the reason.
std::wstring parseCount(const std::wstring &text, long minimum, long maximum, int *value)
{
    wchar_t *end = nullptr;
    // wcstol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    long number = std::wcstol(text.c_str(), &end, 10);
    // Three refusals in one: text left after the digits ("5x"), no digits at all, and leading
    // white space, which wcstol would skip without a word.
    if (*end || end == text.c_str() || std::iswspace(text[0]))
        return text + L" is not a whole number";
    // Tested before the minimum so that -1 is called negative, not less than 0 or 1. A value too
    // low for a long comes back as LONG_MIN and ends here too.
    if (number < 0)
        return text + L" is negative";
    if (number < minimum)
        return text + L" is less than " + std::to_wstring(minimum);
    // A number too large for a long comes back as LONG_MAX with ERANGE. The bounds the rows pass
    // go no higher than a million, so the cast to int below loses nothing.
    if (errno == ERANGE || number > maximum)
        return text + L" is more than " + std::to_wstring(maximum);
    *value = static_cast<int>(number);
    return L"";
}

// How a row applies: a path or file kept as given, a flag set, a count read within its bounds.
template <std::wstring Options::*field>
std::wstring keep(const std::wstring &value, Options *options)
{
    // The member is a template argument, so each use in the table is a plain function of the one
    // signature OptionRow::apply can hold.
    options->*field = value;
    return L"";
}
template <bool Options::*field> std::wstring set(const std::wstring &, Options *options)
{
    options->*field = true;
    return L"";
}
template <int Options::*field, long minimum, long maximum>
std::wstring count(const std::wstring &value, Options *options)
{
    // A refused value leaves the field as it was, since parseCount() writes only after its last
    // test.
    return parseCount(value, minimum, maximum, &(options->*field));
}

// --region's rectangle, given once it is read.
std::wstring area(const std::wstring &value, Options *options)
{
    const std::wstring reason = parseArea(value, &options->region.area);
    // Set from the outcome, so a refused rectangle does not count as given, whatever parseArea()
    // left in the area.
    options->region.given = reason.empty();
    return reason;
}

// Spellings of --help that Windows and Unix users type.
const wchar_t *const kHelpSpellings[] = {L"-h", L"-?", L"/?"};

} // namespace

// Names must be unique, as rowNamed() returns the first match. A row whose valueKind is null takes
// no following word. The two request rows can have a null apply because parseArguments() returns
// before calling it.
const OptionRow kOptionRows[] = {
    {L"--dll", L"a path", "--dll PATH", "[--dll PATH]",
     "the Vitrine.dll to load (default: the one beside this program, else\n"
     "version2\\Vitrine.dll beside it, as in the release package)",
     keep<&Options::dll>, Parsed::Run},
    {L"--output", L"a monitor number", "--output N", "[--output N | --all]",
     "the output (monitor) to capture, version 2 build only (default 0)",
     count<&Options::output, 0, kMaxCount>, Parsed::Run},
    {L"--out", L"a file", "--out FILE", "[--out FILE | --raw FILE|- [--fps F]]",
     "the PNG to write (default vitrine-grab.png); replaced only when complete",
     keep<&Options::out>, Parsed::Run},
    {L"--frames", L"a count", "--frames K", "[--frames K]",
     "capture until K calls have brought a new frame or a time-out (nothing new\n"
     "on the screen within 40 ms); report both counts and the frame rate\n"
     "(default 1)",
     count<&Options::frames, 1, kMaxCount>, Parsed::Run},
    {L"--all", nullptr, "--all", nullptr,
     "every monitor in one picture, each at its place on the virtual desktop,\n"
     "what none covers black (version 2 build)",
     set<&Options::all>, Parsed::Run},
    {L"--region", L"X,Y,W,H", "--region X,Y,W,H", "[--region X,Y,W,H]",
     "only that rectangle of the virtual desktop", area, Parsed::Run},
    {L"--cursor", nullptr, "--cursor", "[--cursor]", "draw the mouse pointer in",
     set<&Options::cursor>, Parsed::Run},
    {L"--raw", L"a file or -", "--raw FILE", nullptr,
     "instead of a PNG, K frames (--frames) as raw BGRA, top row first, no\n"
     "header, to FILE or, for -, to standard output; paced to F frames a second\n"
     "(--fps, default 30), the last frame written again when no new one came",
     keep<&Options::raw>, Parsed::Run},
    {L"--fps", L"frames a second", "--fps F", nullptr, "the raw stream's rate (with --raw)",
     count<&Options::fps, 1, kMaxFps>, Parsed::Run},
    {L"--check", nullptr, "--check", "[--check]", "check the arguments only, then exit",
     set<&Options::check>, Parsed::Run},
    {L"--list", nullptr, "--list", "[--list]",
     "list every adapter and output (the index --output takes), then exit", set<&Options::list>,
     Parsed::Run},
    {L"--report", L"a file", "--report FILE", "[--report FILE]",
     "write a report of this machine and the capture for a bug report, no\n"
     "picture",
     keep<&Options::report>, Parsed::Run},
    {L"--help", nullptr, "--help", "[--help]", "print these options (also -h, -?, /?), then exit",
     nullptr, Parsed::Help},
    {L"--version", nullptr, "--version", "[--version]",
     "print the release and the architecture, then exit", nullptr, Parsed::Version},
};
// Taken here because the header declares the array without its size, so sizeof works only where
// the rows are visible.
const size_t kOptionRowCount = sizeof kOptionRows / sizeof *kOptionRows;

std::string usageText()
{
    // The indent is one longer than the start, 20 spaces for its 19 characters, so that wrapped
    // parts line up under the first option.
    const std::string start = "usage: vitrine-grab", indent(start.size() + 1, ' ');
    const size_t width = 96;
    // The text collects the whole result, while line repeats only the current one, to measure it.
    std::string text = start, line = start;
    for (const OptionRow &row : kOptionRows) {
        if (!row.usage)
            continue;
        const std::string part = row.usage;
        // The 1 is the joining space. A part is moved whole, never split: the first three bring
        // the line to 91 characters, and "[--frames K]" would make it 104, so it starts the second
        // line.
        if (line.size() + 1 + part.size() > width) {
            text += "\n" + indent + part;
            line = indent + part;
        } else {
            text += " " + part;
            line += " " + part;
        }
    }
    return text + "\n";
}

std::string helpText()
{
    const size_t column = 14; // where the help starts after "  --option VALUE"
    std::string text = "Captures a monitor through Vitrine.dll and writes it as a PNG.\n";
    for (const OptionRow &row : kOptionRows) {
        const std::string shown = row.shown;
        // Pads short options to the column and gives longer ones two spaces: "--dll PATH" has 10
        // characters and gets 4 spaces, while "--region X,Y,W,H" has 16, so its help starts
        // further right than the rest.
        text += "  " + shown + std::string(shown.size() < column ? column - shown.size() : 2, ' ');
        // A line break inside a row's help is followed by column + 2 spaces, the 2 being the
        // margin before the option's name.
        for (const char *c = row.help; *c; ++c)
            text += *c == '\n' ? "\n" + std::string(column + 2, ' ') : std::string(1, *c);
        text += "\n";
    }
    return text + "Relative paths are taken relative to the current folder.\n"
                  "Exit status: 0 written, 1 failed, 2 bad arguments, 3 crashed, 130 stopped by "
                  "Ctrl-C.\n";
}

namespace {

// A refusal with its reason.
ParseResult bad(const std::wstring &problem) { return {Parsed::Bad, problem}; }

// The row of the name, in any of its spellings; null for none.
const OptionRow *rowNamed(const std::wstring &name)
{
    // The call to itself goes one level deep, as "--help" is not among these spellings.
    for (const wchar_t *spelling : kHelpSpellings)
        if (name == spelling)
            return rowNamed(L"--help");
    for (const OptionRow &row : kOptionRows)
        if (name == row.name)
            return &row;
    return nullptr;
}

// A run, or the refusal of two options given together that exclude each other, or of one that
// needs another.
ParseResult conflict(const std::vector<std::wstring> &seen)
{
    // Looks at the names typed, not at the Options, where a default given explicitly cannot be
    // told from one not given: --all --output 0 is refused although output is 0 either way.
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
        const OptionRow *row = rowNamed(name);
        // Exact names only, so "--out=FILE" is an unknown option. An empty word has no leading
        // dash and is reported as an unexpected argument.
        if (!row)
            return bad(name.compare(0, 1, L"-") == 0 ? L"unknown option " + name
                                                     : L"unexpected argument '" + name +
                                                           L"' (every value follows its option)");
        // Returns before the checks on combinations, so --raw a --out b --help still shows the
        // help.
        if (row->request != Parsed::Run)
            return {row->request, L""};
        for (const std::wstring &earlier : seen)
            if (earlier == name)
                return bad(name + L" is given twice");
        seen.push_back(name);
        // Must come before the ++i below, which would otherwise read past the last word.
        if (row->valueKind && i + 1 >= arguments.size())
            return bad(name + L" needs a value (" + row->valueKind + L")");
        // Stepping i here keeps the loop from reading the value as an option.
        const std::wstring value = row->valueKind ? arguments[++i] : L"";
        // An empty value is stopped before apply, because an empty dll or raw field already means
        // that the option was not given.
        const std::wstring reason =
            row->valueKind && value.empty() ? L"the value is empty" : row->apply(value, options);
        if (!reason.empty())
            return bad(name + L": " + reason);
    }
    // Left until the end so that the order of the options does not matter: --fps 25 may stand
    // before its --raw.
    return conflict(seen);
}
