// What a host does on each result code is written three times for three readers: the table of
// README.md, the comments of vitrine.h's enum (which the Node.js package copies) and the flags of
// vitrine.h's result table (VitrineResultAdvice, which vitrine-grab acts on). This holds the
// README and the comments to the flags. Run with the paths of README.md and vitrine.h.
#include <vitrine.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readmePath, headerPath;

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

// README.md's "Result codes" table: | codes | name | retry | DXGI_Init again | give up |, a
// non-empty cell meaning that advice. A code in two rows is reported through *twice.
std::map<long, int> readmeAdvice(const std::string &readme, std::string *twice)
{
    std::map<long, int> advice;
    std::istringstream lines(readme.substr(readme.find("\n## Result codes") + 1));
    std::string line;
    std::getline(lines, line);
    int row = 0;
    while (std::getline(lines, line) && line.compare(0, 3, "## ") != 0) {
        if (line.empty() || line[0] != '|' || row++ < 2) // the head and its rule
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

TEST(ResultAdvice, ReadmeTableSaysWhatTheHeaderSays)
{
    const std::string readme = readFile(readmePath);
    ASSERT_NE(std::string::npos, readme.find("\n## Result codes")) << "no table in " << readmePath;
    std::string twice;
    const std::map<long, int> advice = readmeAdvice(readme, &twice);
    EXPECT_TRUE(twice.empty()) << "in more than one row of the README: " << twice;
    EXPECT_TRUE(agrees(advice, "README.md"));
}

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
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s README.md vitrine.h\n", argv[0]);
        return 2;
    }
    readmePath = argv[1];
    headerPath = argv[2];
    return RUN_ALL_TESTS();
}
