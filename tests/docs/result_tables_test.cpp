// What a host does on each result code is written five times for five readers: the tables of
// README.md, of the release package's README.txt and of the host guide, the comments of
// vitrine.h's enum (which the Node.js package copies) and vitrine.h's result table (its names
// and VitrineResultAdvice's flags, which vitrine-grab acts on). This holds the other four to the
// table. Run with the paths of README.md, the README.txt source, the host guide and vitrine.h.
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

std::string readmePath, releaseReadmePath, guidePath, headerPath;

// The whole file, empty when it cannot be read.
std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The codes vitrine.h's table knows from -99 (the library's lowest) up to `highest`, with their
// flags.
std::map<long, int> headerAdvice(long highest)
{
    std::map<long, int> advice;
    for (long code = -99; code <= highest; ++code)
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

// The flags whose words `text` holds, each flag's word given.
int adviceWords(const std::string &text, const char *retry, const char *reinit, const char *giveUp)
{
    return (text.find(retry) != std::string::npos ? VITRINE_ADVICE_RETRY : 0) |
           (text.find(reinit) != std::string::npos ? VITRINE_ADVICE_REINIT : 0) |
           (text.find(giveUp) != std::string::npos ? VITRINE_ADVICE_GIVE_UP : 0);
}

// Each code of `table` that the other text gives advice for has that advice, and the text has
// every code of the table and no other.
::testing::AssertionResult agrees(const std::map<long, int> &text, const char *what,
                                  const std::map<long, int> &table)
{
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

// The cells of each body row of the first table after `heading`, trimmed of spaces: its first
// two rows are the head and its rule, and it ends at the first line that is not a row.
std::vector<std::vector<std::string>> tableRows(const std::string &text, const std::string &heading)
{
    std::vector<std::vector<std::string>> rows;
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
        for (std::string cell; std::getline(split, cell, '|');) {
            const size_t first = cell.find_first_not_of(' ');
            cells.push_back(first == std::string::npos
                                ? std::string()
                                : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        }
        rows.push_back(cells);
    }
    return rows;
}

// The advice of a README's table, | codes | name | retry | DXGI_Init again | give up |, a
// non-empty cell meaning that advice. A row without a code only carries on the text above it. A
// code in two rows is reported through *twice.
std::map<long, int> readmeAdvice(const std::string &text, const std::string &heading,
                                 std::string *twice)
{
    std::map<long, int> advice;
    for (const std::vector<std::string> &cells : tableRows(text, heading)) {
        if (cells.size() < 5)
            continue;
        const int flags = (cells[2].empty() ? 0 : VITRINE_ADVICE_RETRY) |
                          (cells[3].empty() ? 0 : VITRINE_ADVICE_REINIT) |
                          (cells[4].empty() ? 0 : VITRINE_ADVICE_GIVE_UP);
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

// Each member's comment in vitrine.h's enum VitrineResult, by code, its spaces collapsed.
std::map<long, std::string> enumComments(const std::string &header)
{
    std::map<long, std::string> comments;
    const size_t begin = header.find("enum VitrineResult {");
    const std::string body = header.substr(begin, header.find("};", begin) - begin);
    const std::regex member(
        "(VITRINE_\\w+)\\s*=\\s*(-?\\d+)[ \\t]*,?[ \\t]*(/\\*([\\s\\S]*?)\\*/)?");
    for (std::sregex_iterator it(body.begin(), body.end(), member), end; it != end; ++it)
        comments[std::stol((*it)[2].str())] =
            std::regex_replace((*it)[4].str(), std::regex("\\s+"), " ");
    return comments;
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
    const std::map<long, int> advice = readmeAdvice(text, GetParam().heading, &twice);
    EXPECT_TRUE(twice.empty()) << "in more than one row of " << *GetParam().path << ": " << twice;
    EXPECT_TRUE(agrees(advice, GetParam().path->c_str(), headerAdvice(-1)));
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
    std::map<long, int> advice;
    for (const auto &comment : enumComments(header))
        if (comment.first != VITRINE_OK)
            advice[comment.first] = adviceWords(comment.second, "RETRY", "RE-INIT", "GIVE UP");
    EXPECT_TRUE(agrees(advice, "the enum's comments", headerAdvice(-1)));
}

// The function a code comes from, as the guide's "from" column names it: the constant's prefix
// says which, and the enum's comment whether only version 2's DXGI_Init returns it.
std::string fromColumn(const std::string &name, const std::string &comment)
{
    if (name.rfind("VITRINE_CAPTURE_", 0) == 0)
        return "`DXGI_Capture`";
    if (name.rfind("VITRINE_INIT_", 0) == 0)
        return comment.find("version 2 only") != std::string::npos ? "`DXGI_Init`, version 2"
                                                                   : "`DXGI_Init`";
    return "both";
}

// The guide's table, | code | name | from | meaning | what the host does |, one row a code,
// VITRINE_OK too: each row's name and function are the header's, and the words of its last
// column ("retry", "`DXGI_Init` again", "give up") are the advice of vitrine.h's table.
TEST(ResultAdvice, HostGuideSaysWhatTheTableSays)
{
    const std::string guide = readFile(guidePath);
    const char *heading = "\n## Every result code and what to do\n";
    ASSERT_NE(std::string::npos, guide.find(heading)) << "no result table in " << guidePath;
    const std::map<long, std::string> comments = enumComments(readFile(headerPath));
    std::map<long, int> advice;
    for (const std::vector<std::string> &cells : tableRows(guide, heading)) {
        ASSERT_EQ(5u, cells.size())
            << "a row of the guide's result table has " << cells.size() << " cells";
        const long code = std::stol(cells[0]);
        EXPECT_EQ(0u, advice.count(code)) << code << " in more than one row of the guide";
        advice[code] = adviceWords(cells[4], "retry", "`DXGI_Init` again", "give up");
        const VitrineResultInfo *entry = VitrineResultEntry(code);
        if (!entry)
            continue;
        const std::string name = entry->name;
        EXPECT_EQ("`" + name + "`", cells[1]) << "the name of " << code << " in the guide";
        auto comment = comments.find(code);
        EXPECT_EQ(fromColumn(name, comment == comments.end() ? "" : comment->second), cells[2])
            << "where " << code << " comes from, in the guide";
    }
    EXPECT_TRUE(agrees(advice, "the host guide's table", headerAdvice(VITRINE_OK)));
}

} // namespace

int main(int argc, char **argv)
{
    harness::reportCrashes(); // as unit_main.cpp does
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s README.md release-README.txt host-guide.md vitrine.h\n",
                     argv[0]);
        return 2;
    }
    readmePath = argv[1];
    releaseReadmePath = argv[2];
    guidePath = argv[3];
    headerPath = argv[4];
    return RUN_ALL_TESTS();
}
