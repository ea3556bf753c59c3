// vitrine::copyRows, compiled in as the library compiles it: exact bytes for every width, pitch and
// alignment of either side, on both sides of the streaming threshold; nothing written outside the
// destination rows and no source byte past a row's end read or copied.
#include <pixel_copy.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const unsigned char kGuardByte = 0x5A;
const unsigned char kPaddingByte = 0xEE; // what a mapped row holds past its pixels
const size_t kGuard = 64;

unsigned char pattern(unsigned row, unsigned byte)
{
    return static_cast<unsigned char>((row * 131u + byte * 7u + (byte >> 8) + 1u) & 0xFF);
}

// A block whose address is `misalignment` bytes past a 16-byte boundary.
class Block {
public:
    Block(size_t bytes, unsigned misalignment, unsigned char fill)
        : storage_(bytes + 16 + 2 * kGuard, fill)
    {
        uintptr_t start = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
        offset_ = kGuard + ((16 - (start & 15)) & 15) + misalignment;
    }
    unsigned char *data() { return storage_.data() + offset_; }
    const std::vector<unsigned char> &all() const { return storage_; }
    size_t offset() const { return offset_; }

private:
    std::vector<unsigned char> storage_;
    size_t offset_;
};

struct Shape {
    unsigned rowBytes, pitch, rows;
    unsigned sourceMisalignment, destinationMisalignment;
};

std::string describe(const Shape &s)
{
    return "rowBytes " + std::to_string(s.rowBytes) + " pitch " + std::to_string(s.pitch) +
           " rows " + std::to_string(s.rows) + " source +" +
           std::to_string(s.sourceMisalignment) + " destination +" +
           std::to_string(s.destinationMisalignment);
}

// Copies one shape and compares every byte of the destination block, guards included. Returns
// an empty string or what went wrong.
std::string copyAndCompare(const Shape &s)
{
    Block source(static_cast<size_t>(s.pitch) * s.rows, s.sourceMisalignment, kPaddingByte);
    for (unsigned r = 0; r < s.rows; ++r)
        for (unsigned b = 0; b < s.rowBytes; ++b)
            source.data()[static_cast<size_t>(r) * s.pitch + b] = pattern(r, b);

    size_t bytes = static_cast<size_t>(s.rowBytes) * s.rows;
    Block destination(bytes, s.destinationMisalignment, kGuardByte);
    std::vector<unsigned char> expected = destination.all();
    for (unsigned r = 0; r < s.rows; ++r)
        for (unsigned b = 0; b < s.rowBytes; ++b)
            expected[destination.offset() + static_cast<size_t>(r) * s.rowBytes + b] =
                pattern(r, b);

    vitrine::copyRows(destination.data(), source.data(), s.pitch, s.rowBytes, s.rows);

    const std::vector<unsigned char> &got = destination.all();
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == expected[i])
            continue;
        long long at = static_cast<long long>(i) - static_cast<long long>(destination.offset());
        std::string where = at < 0 ? "guard before the rows"
                            : static_cast<size_t>(at) >= bytes
                                ? "guard after the rows"
                                : "row " + std::to_string(at / s.rowBytes) + " byte " +
                                      std::to_string(at % s.rowBytes);
        return describe(s) + ": byte " + std::to_string(at) + " (" + where + ") is " +
               std::to_string(got[i]) + ", expected " + std::to_string(expected[i]);
    }
    return std::string();
}

// The pitches a mapped surface may have for a row of rowBytes.
std::vector<unsigned> pitchesFor(unsigned rowBytes)
{
    return {rowBytes, rowBytes + 4, rowBytes + 60, (rowBytes + 255) / 256 * 256};
}

// Reports the first few failing shapes, each named in full.
class Failures {
public:
    bool record(const std::string &failure)
    {
        if (!failure.empty() && ++count_ <= 5)
            ADD_FAILURE() << failure;
        return count_ < 5;
    }
    int count() const { return count_; }

private:
    int count_ = 0;
};

TEST(CopyRows, SmallFramesOfEveryWidthPitchAndAlignment)
{
    Failures failures;
    for (unsigned width = 1; width <= 70; ++width)
        for (unsigned pitch : pitchesFor(width * 4))
            for (unsigned destination = 0; destination < 16; ++destination)
                for (unsigned source = 0; source < 16; ++source)
                    if (!failures.record(copyAndCompare({width * 4, pitch, 3, source, destination})))
                        return;
    EXPECT_EQ(0, failures.count());
}

TEST(CopyRows, LargeFramesTakeTheStreamingPathAndStayExact)
{
    // Rows and total sizes around and far past the 1 MiB at which stores stop going through the
    // cache; widths whose rows are not a multiple of 16 bytes.
    const struct {
        unsigned width, rows;
    } frames[] = {{256, 1024}, {256, 1023}, {641, 500}, {1283, 300}, {1920, 1080}, {1921, 200}};
    const unsigned sourceMisalignments[] = {0, 4, 13};
    Failures failures;
    for (const auto &frame : frames)
        for (unsigned pitch : pitchesFor(frame.width * 4))
            for (unsigned destination = 0; destination < 16; ++destination)
                for (unsigned source : sourceMisalignments)
                    if (!failures.record(copyAndCompare(
                            {frame.width * 4, pitch, frame.rows, source, destination})))
                        return;
    EXPECT_EQ(0, failures.count());
}

// The last row of a mapping may end right where the mapped memory does: a copy that reads past
// rowBytes faults on the page that follows.
TEST(CopyRows, ReadsNothingPastTheLastRowsPixels)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const size_t span = 320 * page;
    unsigned char *region = static_cast<unsigned char *>(
        VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, region);
    DWORD previous;
    ASSERT_TRUE(VirtualProtect(region + span, page, PAGE_NOACCESS, &previous));

    const unsigned frames[][2] = {{1, 2}, {33, 3}, {70, 5}, {641, 3}, {512, 520}};
    std::vector<unsigned char> destination;
    for (const auto &frame : frames) {
        unsigned rowBytes = frame[0] * 4, rows = frame[1];
        for (unsigned pitch : pitchesFor(rowBytes)) {
            SCOPED_TRACE("rowBytes " + std::to_string(rowBytes) + " pitch " +
                         std::to_string(pitch) + " rows " + std::to_string(rows));
            size_t used = static_cast<size_t>(pitch) * (rows - 1) + rowBytes;
            ASSERT_LE(used, span);
            unsigned char *source = region + span - used;
            for (unsigned r = 0; r < rows; ++r)
                for (unsigned b = 0; b < rowBytes; ++b)
                    source[static_cast<size_t>(r) * pitch + b] = pattern(r, b);
            destination.assign(static_cast<size_t>(rowBytes) * rows, 0);
            vitrine::copyRows(destination.data(), source, pitch, rowBytes, rows);
            size_t wrong = 0;
            for (unsigned r = 0; r < rows; ++r)
                for (unsigned b = 0; b < rowBytes; ++b)
                    wrong += destination[static_cast<size_t>(r) * rowBytes + b] != pattern(r, b);
            EXPECT_EQ(0u, wrong);
        }
    }
    VirtualFree(region, 0, MEM_RELEASE);
}

} // namespace
