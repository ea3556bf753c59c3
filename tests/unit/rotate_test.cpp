// vitrine-grab's turn of a rotated monitor's frame, on a 3 x 2 image whose every pixel is
// different, so that a mirror, a turn the wrong way or a mixed-up row length shows.
#include <rotate.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// An image of 4-byte pixels from a string of one letter per pixel, rows top to bottom; the four
// bytes of each pixel differ, so that bytes moved within a pixel show as well.
std::vector<unsigned char> image(const std::string &letters)
{
    std::vector<unsigned char> pixels;
    for (char letter : letters)
        for (int byte = 0; byte < 4; ++byte)
            pixels.push_back(static_cast<unsigned char>(letter + 32 * byte));
    return pixels;
}

::testing::AssertionResult sameImage(const std::string &expected, int width,
                                     const std::vector<unsigned char> &actual)
{
    if (actual == image(expected))
        return ::testing::AssertionSuccess();
    std::string shown;
    for (size_t i = 0; i < actual.size(); i += 4)
        shown += std::string(i && i / 4 % width == 0 ? "/" : "") + static_cast<char>(actual[i]);
    return ::testing::AssertionFailure() << "got " << shown << " (rows split by /), expected "
                                         << expected << " in rows of " << width;
}

struct Turn {
    const char *name;
    int degrees;
    // The upright picture of the frame "abc/def" (3 x 2), rows of uprightWidth.
    const char *upright;
    int uprightWidth, uprightHeight;
};

const Turn kTurns[] = {
    {"Upright", 0, "abcdef", 3, 2},
    {"Quarter", 90, "daebfc", 2, 3},
    {"Half", 180, "fedcba", 3, 2},
    {"ThreeQuarters", 270, "cfbead", 2, 3},
};

class TurnUpright : public ::testing::TestWithParam<Turn> {};

TEST_P(TurnUpright, TurnsTheFrameClockwiseByTheMonitorsOrientation)
{
    const Turn &turn = GetParam();
    int width = 0, height = 0;
    uprightSize(turn.degrees, 3, 2, &width, &height);
    EXPECT_EQ(turn.uprightWidth, width);
    EXPECT_EQ(turn.uprightHeight, height);
    EXPECT_TRUE(sameImage(turn.upright, turn.uprightWidth,
                          turnUpright(image("abcdef"), 3, 2, turn.degrees)));
}

INSTANTIATE_TEST_SUITE_P(Orientations, TurnUpright, ::testing::ValuesIn(kTurns),
                         [](const ::testing::TestParamInfo<Turn> &info) {
                             return info.param.name;
                         });

} // namespace
