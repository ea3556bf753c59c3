// vitrine-grab's command line, parsed without starting the tool: each accepted form and the
// options it leaves, each refusal with its exact message, and where a help or version request
// counts.
#include <case_table.h>
#include <options.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ArgumentsCase {
    const char *name;
    std::vector<std::wstring> arguments;
    Parsed outcome;
    std::wstring problem; // Parsed::Bad: the exact message
    Options options;      // Parsed::Run: every field as it must come out
};

void PrintTo(const ArgumentsCase &row, std::ostream *out) { *out << row.name; }

// Where the outcome is not a run, the options are not looked at.
const Options kNone;

// Options as a run must leave them, field by field.
Options with(std::wstring dll, std::wstring out, int output, int frames, bool check)
{
    Options options;
    options.dll = dll;
    options.out = out;
    options.output = output;
    options.frames = frames;
    options.check = check;
    return options;
}

// The defaults but for --list and --report.
Options instead(bool list, std::wstring report)
{
    Options options;
    options.list = list;
    options.report = report;
    return options;
}

const ArgumentsCase kCases[] = {
    // Accepted.
    {"NoArguments", {}, Parsed::Run, L"", with(L"", L"vitrine-grab.png", 0, 1, false)},
    {"EveryOption",
     {L"--dll", L"C:\\x\\Vitrine.dll", L"--output", L"3", L"--out", L"a b.png", L"--frames", L"7",
      L"--check"},
     Parsed::Run,
     L"",
     with(L"C:\\x\\Vitrine.dll", L"a b.png", 3, 7, true)},
    {"AnyOrder",
     {L"--check", L"--frames", L"2", L"--dll", L"v.dll"},
     Parsed::Run,
     L"",
     with(L"v.dll", L"vitrine-grab.png", 0, 2, true)},
    {"LargestCounts",
     {L"--output", L"1000000", L"--frames", L"1000000"},
     Parsed::Run,
     L"",
     with(L"", L"vitrine-grab.png", 1000000, 1000000, false)},
    // A value is the option's even when it looks like an option.
    {"ValueThatLooksLikeHelp",
     {L"--out", L"--help"},
     Parsed::Run,
     L"",
     with(L"", L"--help", 0, 1, false)},
    {"List", {L"--list"}, Parsed::Run, L"", instead(true, L"")},
    {"Report", {L"--report", L"r.txt"}, Parsed::Run, L"", instead(false, L"r.txt")},
    // Help, in each spelling, wherever it is reached first.
    {"Help", {L"--help"}, Parsed::Help, L"", kNone},
    {"ShortHelp", {L"-h"}, Parsed::Help, L"", kNone},
    {"WindowsHelp", {L"/?"}, Parsed::Help, L"", kNone},
    {"WindowsHelpWithADash", {L"-?"}, Parsed::Help, L"", kNone},
    {"HelpAfterAnOption", {L"--frames", L"2", L"--help"}, Parsed::Help, L"", kNone},
    {"HelpBeforeAProblem", {L"--help", L"--bogus"}, Parsed::Help, L"", kNone},
    {"ProblemBeforeHelp", {L"--bogus", L"--help"}, Parsed::Bad, L"unknown option --bogus", kNone},
    // The version, as help: the first request ends the reading.
    {"Version", {L"--version"}, Parsed::Version, L"", kNone},
    {"VersionAfterAnOption", {L"--check", L"--version"}, Parsed::Version, L"", kNone},
    {"VersionBeforeHelp", {L"--version", L"--help"}, Parsed::Version, L"", kNone},
    // Refused, with the reason.
    {"UnknownOption", {L"--bogus"}, Parsed::Bad, L"unknown option --bogus", kNone},
    {"StrayValue",
     {L"stray"},
     Parsed::Bad,
     L"unexpected argument 'stray' (every value follows its option)",
     kNone},
    {"GivenTwice",
     {L"--out", L"a.png", L"--out", L"b.png"},
     Parsed::Bad,
     L"--out is given twice",
     kNone},
    {"FlagGivenTwice", {L"--check", L"--check"}, Parsed::Bad, L"--check is given twice", kNone},
    {"DllWithoutValue", {L"--dll"}, Parsed::Bad, L"--dll needs a value (a path)", kNone},
    {"OutputWithoutValue",
     {L"--output"},
     Parsed::Bad,
     L"--output needs a value (a monitor number)",
     kNone},
    {"OutWithoutValue",
     {L"--frames", L"2", L"--out"},
     Parsed::Bad,
     L"--out needs a value (a file)",
     kNone},
    {"FramesWithoutValue", {L"--frames"}, Parsed::Bad, L"--frames needs a value (a count)", kNone},
    {"ReportWithoutValue", {L"--report"}, Parsed::Bad, L"--report needs a value (a file)", kNone},
    {"EmptyPath", {L"--dll", L""}, Parsed::Bad, L"--dll: the value is empty", kNone},
    {"EmptyCount", {L"--frames", L""}, Parsed::Bad, L"--frames: the value is empty", kNone},
    {"NotANumber",
     {L"--output", L"abc"},
     Parsed::Bad,
     L"--output: abc is not a whole number",
     kNone},
    {"TrailingLetters",
     {L"--frames", L"2x"},
     Parsed::Bad,
     L"--frames: 2x is not a whole number",
     kNone},
    // wcstol itself would skip the space.
    {"LeadingSpace",
     {L"--frames", L" 2"},
     Parsed::Bad,
     L"--frames:  2 is not a whole number",
     kNone},
    {"Fraction", {L"--output", L"1.5"}, Parsed::Bad, L"--output: 1.5 is not a whole number", kNone},
    {"NegativeOutput", {L"--output", L"-1"}, Parsed::Bad, L"--output: -1 is negative", kNone},
    {"NegativeFrames", {L"--frames", L"-3"}, Parsed::Bad, L"--frames: -3 is negative", kNone},
    {"NoFrames", {L"--frames", L"0"}, Parsed::Bad, L"--frames: 0 is less than 1", kNone},
    {"TooManyFrames",
     {L"--frames", L"1000001"},
     Parsed::Bad,
     L"--frames: 1000001 is more than 1000000",
     kNone},
    // Past the range of a 32-bit long, where wcstol clamps and reports ERANGE.
    {"BeyondLong",
     {L"--output", L"99999999999999999999"},
     Parsed::Bad,
     L"--output: 99999999999999999999 is more than 1000000",
     kNone},
    {"BeyondLongNegative",
     {L"--frames", L"-99999999999999999999"},
     Parsed::Bad,
     L"--frames: -99999999999999999999 is negative",
     kNone},
};

std::string shown(const std::wstring &text) { return ::testing::PrintToString(text); }

// The parse ends as the row says: its outcome, its exact message, and for a run every option.
::testing::AssertionResult parsesAs(const ArgumentsCase &row)
{
    Options options;
    const ParseResult result = parseArguments(row.arguments, &options);
    if (result.outcome != row.outcome)
        return ::testing::AssertionFailure()
               << "outcome " << static_cast<int>(result.outcome) << ", expected "
               << static_cast<int>(row.outcome) << " (problem " << shown(result.problem) << ")";
    if (result.problem != row.problem)
        return ::testing::AssertionFailure()
               << "problem " << shown(result.problem) << ", expected " << shown(row.problem);
    if (row.outcome != Parsed::Run)
        return ::testing::AssertionSuccess();
    const Options &want = row.options;
    if (options.dll != want.dll || options.out != want.out || options.output != want.output ||
        options.frames != want.frames || options.check != want.check || options.list != want.list ||
        options.report != want.report)
        return ::testing::AssertionFailure()
               << "options dll " << shown(options.dll) << " out " << shown(options.out)
               << " output " << options.output << " frames " << options.frames << " check "
               << options.check << "; expected dll " << shown(want.dll) << " out "
               << shown(want.out) << " output " << want.output << " frames " << want.frames
               << " check " << want.check << " (list " << options.list << " report "
               << shown(options.report) << ", expected " << want.list << " " << shown(want.report)
               << ")";
    return ::testing::AssertionSuccess();
}

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, ParseAsTheRowSays) { EXPECT_TRUE(parsesAs(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Cases, Arguments, ::testing::ValuesIn(kCases),
                         harness::rowName<ArgumentsCase>);

} // namespace
