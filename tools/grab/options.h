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
    std::wstring dll; // empty: the default places (grab.cpp)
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
    Help,    // --help, -h, -? or /?: show kUsage and kHelp, and do nothing else
    Version, // --version: show the release and the architecture, and do nothing else
    Bad,     // a bad argument; the problem says which and why
};

struct ParseResult {
    Parsed outcome;
    std::wstring problem; // for Parsed::Bad: "--output: -1 is negative"
};

// Reads the arguments after the program's name into *options, which keeps its defaults for
// every option not given. Reads in order and stops at the first problem, help or version
// request (a value is never taken for an option: --out --help names the file --help).
ParseResult parseArguments(const std::vector<std::wstring> &arguments, Options *options);

extern const char kUsage[]; // one line, ending in a line break
extern const char kHelp[];  // what each option does and the exit statuses
