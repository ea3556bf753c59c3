// vitrine-grab's command line: what it accepts, its defaults and the reason for each refusal.
// Plain C++ with no Windows call, so that its unit test runs every case in one program.
#pragma once

#include "region.h"

#include <string>
#include <vector>

// The largest --frames and --output accepted.
const long kMaxCount = 1000000;
// The highest --fps accepted.
const long kMaxFps = 1000;

struct Options {
    std::wstring dll; // empty: the default places (library_choice.cpp)
    std::wstring out = L"vitrine-grab.png";
    int output = 0;
    int frames = 1;
    bool check = false;
    bool list = false;   // --list: the adapters and outputs instead of a capture
    std::wstring report; // --report FILE: a report instead of a capture
    bool all = false; // every monitor, placed on the virtual desktop (raw_stream.cpp, picture.cpp)
    bool cursor = false; // the pointer drawn in (cursor.cpp)
    Region region;       // the part of the desktop to show (region.cpp)
    std::wstring raw;    // the raw stream's file, "-" for standard output; empty for a PNG
    int fps = 30;        // the raw stream's rate
};

enum class Parsed {
    Run,     // the options are complete
    Help,    // --help, -h, -? or /?: show usageText() and helpText(), and do nothing else
    Version, // --version: show the release and the architecture, and do nothing else
    Bad,     // a bad argument; the problem says which and why
};

struct ParseResult {
    Parsed outcome;
    std::wstring problem; // for Parsed::Bad: "--output: -1 is negative"
};

// One option: everything the parser, the usage line and the help know of it.
struct OptionRow {
    const wchar_t *name;      // "--output"
    const wchar_t *valueKind; // in a refusal, "a monitor number"; null for a flag
    const char *shown;        // in the help, "--output N"
    const char *usage;        // its part of the usage line; null where another row's part has it
    const char *help;         // its help, lines after the first separated by \n
    // Sets the option in *options from its value (empty for a flag); an empty string, or the
    // reason the value is refused. Null for a request (--help, --version), which ends the reading.
    std::wstring (*apply)(const std::wstring &value, Options *options);
    Parsed request; // what a request asks for; Parsed::Run for every other row
};

// Every option, in the order of the help.
extern const OptionRow kOptionRows[];
extern const size_t kOptionRowCount;

// Reads the arguments after the program's name into *options, which keeps its defaults for
// every option not given. Reads in order and stops at the first problem, help or version
// request (a value is never taken for an option: --out --help names the file --help).
ParseResult parseArguments(const std::vector<std::wstring> &arguments, Options *options);

// "usage: vitrine-grab [--dll PATH] ...", wrapped, ending in a line break; from the rows.
std::string usageText();
// What the tool does, each row's help and the exit statuses; from the rows.
std::string helpText();
