// vitrine-grab's command line, parsed without starting the tool: each accepted form and the
// options it leaves, each refusal with its exact message, and where a help or version request
// counts; then where a --region may lie against the monitors.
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

// The defaults but for the picture's and the stream's options; frames as given.
Options picture(bool all, bool cursor, Area region, std::wstring raw, int fps, int frames = 1)
{
    Options options = with(L"", L"vitrine-grab.png", 0, frames, false);
    options.all = all;
    options.cursor = cursor;
    options.region = {region.width > 0, region};
    options.raw = raw;
    options.fps = fps;
    return options;
}
const Area kWhole = {};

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
    // The picture's and the stream's options.
    {"AllAndCursor",
     {L"--cursor", L"--all"},
     Parsed::Run,
     L"",
     picture(true, true, kWhole, L"", 30)},
    {"Region",
     {L"--region", L"10,20,30,40"},
     Parsed::Run,
     L"",
     picture(false, false, {10, 20, 30, 40}, L"", 30)},
    {"RegionAtNegativeOrigin",
     {L"--region", L"-640,-200,1,1"},
     Parsed::Run,
     L"",
     picture(false, false, {-640, -200, 1, 1}, L"", 30)},
    {"RawToStandardOutput",
     {L"--raw", L"-", L"--frames", L"5"},
     Parsed::Run,
     L"",
     picture(false, false, kWhole, L"-", 30, 5)},
    {"RawToFileAtARate",
     {L"--raw", L"s.bgra", L"--fps", L"1000"},
     Parsed::Run,
     L"",
     picture(false, false, kWhole, L"s.bgra", 1000)},
    {"StreamOfEverything",
     {L"--raw", L"-", L"--fps", L"60", L"--all", L"--region", L"0,0,8,8", L"--cursor"},
     Parsed::Run,
     L"",
     picture(true, true, {0, 0, 8, 8}, L"-", 60)},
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
    {"RegionOfThree",
     {L"--region", L"1,2,3"},
     Parsed::Bad,
     L"--region: 1,2,3 is not X,Y,W,H (four whole numbers within 1000000, no spaces)",
     kNone},
    {"RegionOfFive",
     {L"--region", L"1,2,3,4,5"},
     Parsed::Bad,
     L"--region: 1,2,3,4,5 is not X,Y,W,H (four whole numbers within 1000000, no spaces)",
     kNone},
    {"RegionWithSpace",
     {L"--region", L"1, 2,3,4"},
     Parsed::Bad,
     L"--region: 1, 2,3,4 is not X,Y,W,H (four whole numbers within 1000000, no spaces)",
     kNone},
    {"RegionWithEmptyField",
     {L"--region", L"1,,3,4"},
     Parsed::Bad,
     L"--region: 1,,3,4 is not X,Y,W,H (four whole numbers within 1000000, no spaces)",
     kNone},
    {"RegionBeyondAMillion",
     {L"--region", L"-1000001,0,3,4"},
     Parsed::Bad,
     L"--region: -1000001,0,3,4 is not X,Y,W,H (four whole numbers within 1000000, no spaces)",
     kNone},
    {"RegionOfNoWidth",
     {L"--region", L"0,0,0,4"},
     Parsed::Bad,
     L"--region: 0,0,0,4 has an empty size",
     kNone},
    {"RegionOfNegativeHeight",
     {L"--region", L"0,0,4,-4"},
     Parsed::Bad,
     L"--region: 0,0,4,-4 has an empty size",
     kNone},
    {"NoFps", {L"--raw", L"-", L"--fps", L"0"}, Parsed::Bad, L"--fps: 0 is less than 1", kNone},
    {"TooHighFps",
     {L"--raw", L"-", L"--fps", L"1001"},
     Parsed::Bad,
     L"--fps: 1001 is more than 1000",
     kNone},
    {"FpsWithoutRaw",
     {L"--fps", L"30"},
     Parsed::Bad,
     L"--fps needs --raw (the PNG is one picture)",
     kNone},
    {"RawAndOut",
     {L"--out", L"a.png", L"--raw", L"-"},
     Parsed::Bad,
     L"--raw and --out exclude each other (a stream or a PNG)",
     kNone},
    {"AllAndOutput",
     {L"--output", L"1", L"--all"},
     Parsed::Bad,
     L"--all and --output exclude each other (every monitor or one)",
     kNone},
    {"RawWithoutValue", {L"--raw"}, Parsed::Bad, L"--raw needs a value (a file or -)", kNone},
    {"AllGivenTwice", {L"--all", L"--all"}, Parsed::Bad, L"--all is given twice", kNone},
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
    const Area &a = options.region.area, &b = want.region.area;
    if (options.all != want.all || options.cursor != want.cursor ||
        options.region.given != want.region.given || a.x != b.x || a.y != b.y ||
        a.width != b.width || a.height != b.height || options.raw != want.raw ||
        options.fps != want.fps)
        return ::testing::AssertionFailure()
               << "options all " << options.all << " cursor " << options.cursor << " region "
               << options.region.given << " " << describeArea(a) << " raw " << shown(options.raw)
               << " fps " << options.fps << "; expected all " << want.all << " cursor "
               << want.cursor << " region " << want.region.given << " " << describeArea(b)
               << " raw " << shown(want.raw) << " fps " << want.fps;
    return ::testing::AssertionSuccess();
}

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, ParseAsTheRowSays) { EXPECT_TRUE(parsesAs(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Cases, Arguments, ::testing::ValuesIn(kCases),
                         harness::rowName<ArgumentsCase>);

// An option of the parser's rows that no accepted case gives is an option nobody checked.
TEST(OptionRows, EachIsGivenByAnAcceptedCase)
{
    for (size_t r = 0; r < kOptionRowCount; ++r) {
        const OptionRow &row = kOptionRows[r];
        bool given = false;
        for (const ArgumentsCase &c : kCases)
            for (const std::wstring &argument : c.arguments)
                given = given || (argument == row.name && c.outcome == row.request);
        EXPECT_TRUE(given) << shown(row.name) << " has no case in kCases that it ends as "
                           << static_cast<int>(row.request);
    }
}

// Where --region may lie: inside the picture and over a monitor, edges exact. Two monitors side
// by side with a gap, the right one lower: (-100, 0)-(0, 100) and (50, 20)-(150, 120).
struct RegionCase {
    const char *name;
    Area wanted;
    std::string problem; // empty: accepted
};

void PrintTo(const RegionCase &row, std::ostream *out) { *out << row.name; }

const Area kLeft = {-100, 0, 100, 100}, kRight = {50, 20, 100, 100}, kDesktop = {-100, 0, 250, 120};
const std::string kMonitors = "; the monitors are (-100, 0)-(0, 100), 100 x 100; (50, 20)-(150, "
                              "120), 100 x 100";

const RegionCase kRegionCases[] = {
    {"TheWholeDesktop", {-100, 0, 250, 120}, ""},
    {"OnePixelOfAMonitor", {-1, 99, 1, 1}, ""},
    {"AcrossTheGap", {-10, 30, 80, 10}, ""},
    {"InTheGap",
     {0, 0, 50, 120},
     "the region (0, 0)-(50, 120), 50 x 120 lies outside every monitor" + kMonitors},
    {"BelowTheLeftMonitor",
     {-100, 100, 100, 20},
     "the region (-100, 100)-(0, 120), 100 x 20 lies outside every monitor" + kMonitors},
    {"OnePixelPastTheRight",
     {140, 50, 11, 10},
     "the region (140, 50)-(151, 60), 11 x 10 reaches beyond the picture (-100, 0)-(150, 120), 250 "
     "x 120" +
         kMonitors},
    {"OnePixelAboveTheTop",
     {-50, -1, 10, 10},
     "the region (-50, -1)-(-40, 9), 10 x 10 reaches beyond the picture (-100, 0)-(150, 120), 250 "
     "x 120" +
         kMonitors},
};

class Regions : public ::testing::TestWithParam<RegionCase> {};

TEST_P(Regions, AreAcceptedOrRefusedAsTheRowSays)
{
    EXPECT_EQ(regionProblem(GetParam().wanted, kDesktop, {kLeft, kRight}), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Cases, Regions, ::testing::ValuesIn(kRegionCases),
                         harness::rowName<RegionCase>);

} // namespace
