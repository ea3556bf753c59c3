// What a host does on each result code is written four times for four readers: the tables of
// README.md and of the release package's README.txt, the comments of vitrine.h's enum (which the
// Node.js package copies) and the flags of vitrine.h's result table (VitrineResultAdvice, which
// vitrine-grab acts on). This holds the tables and the comments to the flags. Run with the paths
// of README.md, the README.txt source and vitrine.h.
#include <crash_report.h>
#include <vitrine.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readmePath, releaseReadmePath, headerPath;

// The whole file, empty when it cannot be read.
std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The codes vitrine.h's table knows, with their flags. The library's codes lie in -99..0.
std::map<long, int> headerAdvice()
{
    std::map<long, int> advice;
    for (long code = -99; code < 0; ++code)
        if (VitrineResultEntry(code))
            advice[code] = VitrineResultAdvice(code);
    return advice;
}

// Advice flags as words, for messages.
std::string flagsText(int flags)
{
    std::string text;
    if (flags & VITRINE_ADVICE_RETRY)
        text += " retry";
    if (flags & VITRINE_ADVICE_REINIT)
        text += " re-init";
    if (flags & VITRINE_ADVICE_GIVE_UP)
        text += " give-up";
    return text.empty() ? " nothing" : text;
}

// Each code the other text gives advice for has that of the table, and the table has no code the
// text leaves out.
::testing::AssertionResult agrees(const std::map<long, int> &text, const char *what)
{
    const std::map<long, int> table = headerAdvice();
    std::ostringstream problems;
    for (const auto &entry : table) {
        auto said = text.find(entry.first);
        if (said == text.end())
            problems << entry.first << ": not in " << what << "\n";
        else if (said->second != entry.second)
            problems << entry.first << ": " << what << " says" << flagsText(said->second)
                     << ", vitrine.h's table" << flagsText(entry.second) << "\n";
    }
    for (const auto &entry : text)
        if (!table.count(entry.first))
            problems << entry.first << ": in " << what << " but not a code of vitrine.h's table\n";
    if (problems.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems.str();
}

// The table under the heading: | codes | name | retry | DXGI_Init again | give up |, a non-empty
// cell meaning that advice; its first two rows are the head and its rule, and it ends at the
// first line that is not a row. A row without a code only carries on the text above it. A code in
// two rows is reported through *twice.
std::map<long, int> tableAdvice(const std::string &text, const std::string &heading,
                                std::string *twice)
{
    std::map<long, int> advice;
    std::istringstream lines(text.substr(text.find(heading)));
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '|') {
            if (row)
                break;
            continue;
        }
        if (row++ < 2)
            continue;
        std::vector<std::string> cells;
        std::istringstream split(line.substr(1));
        for (std::string cell; std::getline(split, cell, '|');)
            cells.push_back(cell);
        if (cells.size() < 5)
            continue;
        auto said = [&](int column) {
            return cells[column].find_first_not_of(" ") != std::string::npos;
        };
        const int flags = (said(2) ? VITRINE_ADVICE_RETRY : 0) |
                          (said(3) ? VITRINE_ADVICE_REINIT : 0) |
                          (said(4) ? VITRINE_ADVICE_GIVE_UP : 0);
        const std::regex code("-\\d+");
        for (std::sregex_iterator it(cells[0].begin(), cells[0].end(), code), end; it != end;
             ++it) {
            const long value = std::stol(it->str());
            if (advice.count(value))
                *twice += std::to_string(value) + " ";
            advice[value] = flags;
        }
    }
    return advice;
}

// The advice words of each member's comment in vitrine.h's enum VitrineResult.
std::map<long, int> commentAdvice(const std::string &header)
{
    std::map<long, int> advice;
    const size_t begin = header.find("enum VitrineResult {");
    const std::string body = header.substr(begin, header.find("};", begin) - begin);
    const std::regex member(
        "(VITRINE_\\w+)\\s*=\\s*(-?\\d+)[ \\t]*,?[ \\t]*(/\\*([\\s\\S]*?)\\*/)?");
    for (std::sregex_iterator it(body.begin(), body.end(), member), end; it != end; ++it) {
        const long value = std::stol((*it)[2].str());
        std::string comment = (*it)[4].str();
        comment = std::regex_replace(comment, std::regex("\\s+"), " ");
        if (value == VITRINE_OK)
            continue;
        advice[value] = (comment.find("RETRY") != std::string::npos ? VITRINE_ADVICE_RETRY : 0) |
                        (comment.find("RE-INIT") != std::string::npos ? VITRINE_ADVICE_REINIT : 0) |
                        (comment.find("GIVE UP") != std::string::npos ? VITRINE_ADVICE_GIVE_UP : 0);
    }
    return advice;
}

struct Table {
    const char *name;
    const std::string *path;
    const char *heading;
};

const Table kTables[] = {
    {"Readme", &readmePath, "\n## Result codes"},
    {"ReleaseReadme", &releaseReadmePath, "\nResult codes: what a host does\n"},
};

void PrintTo(const Table &table, std::ostream *out) { *out << table.name; }

class Tables : public ::testing::TestWithParam<Table> {};

TEST_P(Tables, SayWhatTheHeaderSays)
{
    const std::string text = readFile(*GetParam().path);
    ASSERT_NE(std::string::npos, text.find(GetParam().heading))
        << "no table in " << *GetParam().path;
    std::string twice;
    const std::map<long, int> advice = tableAdvice(text, GetParam().heading, &twice);
    EXPECT_TRUE(twice.empty()) << "in more than one row of " << *GetParam().path << ": " << twice;
    EXPECT_TRUE(agrees(advice, GetParam().path->c_str()));
}

INSTANTIATE_TEST_SUITE_P(Documents, Tables, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<Table> &info) {
                             return info.param.name;
                         });

TEST(ResultAdvice, EnumCommentsSayWhatTheTableSays)
{
    const std::string header = readFile(headerPath);
    ASSERT_NE(std::string::npos, header.find("enum VitrineResult {"))
        << "no enum in " << headerPath;
    EXPECT_TRUE(agrees(commentAdvice(header), "the enum's comments"));
}

} // namespace

int main(int argc, char **argv)
{
    harness::reportCrashes(); // as unit_main.cpp does
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s README.md release-README.txt vitrine.h\n", argv[0]);
        return 2;
    }
    readmePath = argv[1];
    releaseReadmePath = argv[2];
    headerPath = argv[3];
    return RUN_ALL_TESTS();
}
