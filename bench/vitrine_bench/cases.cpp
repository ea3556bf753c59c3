#include "cases.h"

namespace bench {

// 3440x1440, 3200x1800 and 3840x1600 (0.59, 0.69 and 0.73 of a 32 MiB cache) lie between a half
// and the whole of it, 5120x2880 and 6016x3384 between one and four times it: where a reading
// host's cost of streaming against fast-string moves may cross.
const Size kSizes[12] = {
    {640, 480, "640x480"},     {1280, 720, "1280x720"},   {1366, 768, "1366x768"},
    {1920, 1080, "1920x1080"}, {2560, 1440, "2560x1440"}, {3440, 1440, "3440x1440"},
    {3200, 1800, "3200x1800"}, {3840, 1600, "3840x1600"}, {3840, 2160, "3840x2160"},
    {5120, 2880, "5120x2880"}, {6016, 3384, "6016x3384"}, {7680, 4320, "7680x4320"}};

// Tight: rows back to back. Padded: rows aligned to 256 bytes plus 256, as drivers often lay
// staging textures out.
const Pitch kPitches[2] = {{4, 0, "tight"}, {256, 256, "padded"}};

// A cache-line aligned buffer, a buffer aligned only to its 4-byte pixels (all an array of
// 32-bit pixels guarantees), and one with no alignment at all.
const Offset kOffsets[3] = {{0, "64"}, {4, "+4"}, {1, "+1"}};

const char *const kRegimeNames[RegimeCount] = {"warm", "consume", "cold"};

} // namespace bench
