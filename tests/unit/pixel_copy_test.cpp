// vitrine::copyRows and copyWithChosenKernel, compiled in as the library compiles it: exact bytes
// with every kernel for every width, pitch and alignment of either side, and with the kernel the
// library chooses on both sides of its streaming threshold; nothing written outside the destination
// rows and no source byte past a row's end read or copied. How the choice times its candidates and
// keeps the fastest, and the knob that forces a kernel. The cache size the threshold comes from and
// the fast-string features, against what Windows says.
#include <cpuid_probe.h>
#include <guarded_buffer.h>
#include <kernel_choice.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

unsigned char pattern(unsigned row, unsigned byte)
{
    return static_cast<unsigned char>((row * 131u + byte * 7u + (byte >> 8) + 1u) & 0xFF);
}

// The 4-byte pixel at column x of a row of pattern bytes.
UINT patternPixel(unsigned row, unsigned x)
{
    UINT pixel = 0;
    for (unsigned b = 0; b < 4; ++b)
        pixel |= static_cast<UINT>(pattern(row, x * 4 + b)) << (8 * b);
    return pixel;
}

// The copy under test: one kernel, or the one the library chooses for the size.
struct Copy {
    const char *name;
    int kernel; // a vitrine::Kernel, or -1 for the library's choice
    void copy(unsigned char *d, const unsigned char *s, unsigned pitch, unsigned rowBytes,
              unsigned rows) const
    {
        if (kernel < 0)
            vitrine::copyWithChosenKernel(d, s, pitch, rowBytes, rows);
        else
            vitrine::copyRows(d, s, pitch, rowBytes, rows, vitrine::Kernel(kernel));
    }
    // Whether the copy takes a frame of this layout (the frame move needs contiguous rows).
    bool takes(unsigned pitch, unsigned rowBytes) const
    {
        return kernel < 0 || vitrine::kernelFits(vitrine::Kernel(kernel), pitch, rowBytes);
    }
};
const Copy kChosen = {"the library's choice", -1};
const Copy kKernels[] = {{"cached", vitrine::CachedKernel},
                         {"string rows", vitrine::StringRowsKernel},
                         {"string frame", vitrine::StringFrameKernel},
                         {"streaming", vitrine::StreamingKernel}};

struct Shape {
    unsigned rowBytes, pitch, rows; // rows of 4-byte pixels
    unsigned sourceMisalignment, destinationMisalignment;
};

std::string describe(const Copy &c, const Shape &s)
{
    return std::string(c.name) + ", rowBytes " + std::to_string(s.rowBytes) + " pitch " +
           std::to_string(s.pitch) + " rows " + std::to_string(s.rows) + " source +" +
           std::to_string(s.sourceMisalignment) + " destination +" +
           std::to_string(s.destinationMisalignment);
}

// Copies one shape and compares every byte of the destination buffer, guards included; the
// source rows' padding holds the buffer's preset. Returns an empty string or what went wrong.
std::string copyAndCompare(const Copy &copy, const Shape &s)
{
    if (!copy.takes(s.pitch, s.rowBytes))
        return std::string();
    harness::GuardedBuffer source(static_cast<size_t>(s.pitch) * s.rows, s.sourceMisalignment);
    for (unsigned r = 0; r < s.rows; ++r)
        for (unsigned b = 0; b < s.rowBytes; ++b)
            source.data()[static_cast<size_t>(r) * s.pitch + b] = pattern(r, b);
    harness::GuardedBuffer destination(static_cast<size_t>(s.rowBytes) * s.rows,
                                       s.destinationMisalignment);
    copy.copy(destination.data(), source.data(), s.pitch, s.rowBytes, s.rows);
    const ::testing::AssertionResult exact = destination.holds(
        s.rowBytes / 4, s.rows, [](UINT x, UINT y) { return patternPixel(y, x); }, "the source");
    return exact ? std::string() : describe(copy, s) + ": " + exact.message();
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

// Rows shorter than the bytes before a 16-byte boundary and than one store, rows that end inside
// a store, so that the streaming copy carries their last bytes into the next row.
TEST(CopyRows, SmallFramesOfEveryWidthPitchAndAlignment)
{
    Failures failures;
    for (const Copy &copy : kKernels)
        for (unsigned width = 1; width <= 70; ++width)
            for (unsigned pitch : pitchesFor(width * 4))
                for (unsigned destination = 0; destination < 16; ++destination)
                    for (unsigned source = 0; source < 16; ++source)
                        if (!failures.record(
                                copyAndCompare(copy, {width * 4, pitch, 9, source, destination})))
                            return;
    EXPECT_EQ(0, failures.count());
}

// Rows around and past the prefetch distance, where the streaming copy's prefetch moves into the
// next row, and rows that are not a multiple of 16 bytes.
TEST(CopyRows, LongRowsStayExact)
{
    const struct {
        unsigned width, rows;
    } frames[] = {{256, 40}, {257, 40}, {641, 30}, {1283, 20}, {1366, 12}, {1921, 10}};
    const unsigned destinationMisalignments[] = {0, 1, 4, 8, 15};
    const unsigned sourceMisalignments[] = {0, 4, 13};
    Failures failures;
    for (const Copy &copy : kKernels)
        for (const auto &frame : frames)
            for (unsigned pitch : pitchesFor(frame.width * 4))
                for (unsigned destination : destinationMisalignments)
                    for (unsigned source : sourceMisalignments)
                        if (!failures.record(copyAndCompare(
                                copy, {frame.width * 4, pitch, frame.rows, source, destination})))
                            return;
    EXPECT_EQ(0, failures.count());
}

// The frames just below and at the threshold, where the library's choice of stores changes, and a
// streaming-sized frame of rows shorter than the bytes before the destination's first 16-byte
// boundary.
TEST(CopyRows, TheLibrarysChoiceIsExactOnBothSidesOfTheThreshold)
{
    const size_t threshold = vitrine::streamingThreshold();
    const unsigned rowBytes = 1283 * 4;
    const unsigned firstStreamed = static_cast<unsigned>((threshold + rowBytes - 1) / rowBytes);
    const Shape shapes[] = {
        {rowBytes, rowBytes, firstStreamed - 1, 0, 3},
        {rowBytes, rowBytes, firstStreamed, 0, 3},
        {rowBytes, rowBytes + 60, firstStreamed - 1, 4, 1},
        {rowBytes, rowBytes + 60, firstStreamed, 4, 1},
        {4, 8, static_cast<unsigned>(threshold / 4), 0, 1},
    };
    Failures failures;
    for (const Shape &shape : shapes)
        if (!failures.record(copyAndCompare(kChosen, shape)))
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
    for (const Copy &copy : kKernels)
        for (const auto &frame : frames) {
            unsigned rowBytes = frame[0] * 4, rows = frame[1];
            for (unsigned pitch : pitchesFor(rowBytes)) {
                if (!copy.takes(pitch, rowBytes))
                    continue;
                SCOPED_TRACE(std::string(copy.name) + ", rowBytes " + std::to_string(rowBytes) +
                             " pitch " + std::to_string(pitch) + " rows " + std::to_string(rows));
                size_t used = static_cast<size_t>(pitch) * (rows - 1) + rowBytes;
                ASSERT_LE(used, span);
                unsigned char *source = region + span - used;
                for (unsigned r = 0; r < rows; ++r)
                    for (unsigned b = 0; b < rowBytes; ++b)
                        source[static_cast<size_t>(r) * pitch + b] = pattern(r, b);
                destination.assign(static_cast<size_t>(rowBytes) * rows, 0);
                copy.copy(destination.data(), source, pitch, rowBytes, rows);
                size_t wrong = 0;
                for (unsigned r = 0; r < rows; ++r)
                    for (unsigned b = 0; b < rowBytes; ++b)
                        wrong +=
                            destination[static_cast<size_t>(r) * rowBytes + b] != pattern(r, b);
                EXPECT_EQ(0u, wrong);
            }
        }
    VirtualFree(region, 0, MEM_RELEASE);
}

// --- The choice ----------------------------------------------------------------------------------

struct ChoiceCase {
    const char *name;
    unsigned rowBytes, pitch, rows;
};
std::ostream &operator<<(std::ostream &os, const ChoiceCase &row) { return os << row.name; }

// The rows of rowBytes that first make a frame of `bytes`.
unsigned rowsReaching(size_t bytes, unsigned rowBytes)
{
    return static_cast<unsigned>((bytes + rowBytes - 1) / rowBytes);
}

const ChoiceCase kChoiceCases[] = {
    {"Tight", 1280 * 4, 1280 * 4, 40},
    {"Padded", 1366 * 4, 5888, 40},
    {"ShortRowsTight", 31 * 4, 31 * 4, 300},
    {"ShortRowsPadded", 31 * 4, 256, 300},
    // The smallest frames that time the streaming kernel too.
    {"StreamingTimedTight", 3840 * 4, 3840 * 4,
     rowsReaching(vitrine::streamingTrialFrom(), 3840 * 4)},
    {"StreamingTimedPadded", 3840 * 4, 3840 * 4 + 256,
     rowsReaching(vitrine::streamingTrialFrom(), 3840 * 4)},
};

// The kernels the choice times for a layout, from what the processor reports.
std::set<int> candidatesFor(const ChoiceCase &row)
{
    const size_t frameBytes = size_t(row.rowBytes) * row.rows;
    if (frameBytes >= vitrine::streamingThreshold())
        return {vitrine::StreamingKernel};
    vitrine::StringFeatures features = vitrine::detectStringFeatures();
    std::set<int> kernels = {vitrine::CachedKernel};
    if (frameBytes >= vitrine::streamingTrialFrom())
        kernels.insert(vitrine::StreamingKernel);
    if (features.erms && (row.rowBytes >= 128 || features.fsrm))
        kernels.insert(vitrine::StringRowsKernel);
    if (features.erms && row.pitch == row.rowBytes)
        kernels.insert(vitrine::StringFrameKernel);
    return kernels;
}

std::string kernelNames(const std::set<int> &kernels)
{
    std::string names;
    for (int k : kernels)
        names += (names.empty() ? "" : ", ") + std::string(vitrine::kernelName(vitrine::Kernel(k)));
    return "{" + names + "}";
}

class KernelChoice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void TearDown() override { vitrine::kernelKnob.forced = 0; }

    // Copies the row's frame `copies` times to a destination at +misalignment, each copy exact;
    // the kernels the copies used, in order.
    ::testing::AssertionResult copies(unsigned misalignment, int count, std::vector<int> &used)
    {
        const ChoiceCase &row = GetParam();
        Shape shape = {row.rowBytes, row.pitch, row.rows, 0, misalignment};
        for (int i = 0; i < count; ++i) {
            vitrine::kernelKnob.last = -1;
            std::string failure = copyAndCompare(kChosen, shape);
            if (!failure.empty())
                return ::testing::AssertionFailure() << "copy " << i + 1 << ": " << failure;
            used.push_back(int(vitrine::kernelKnob.last));
        }
        return ::testing::AssertionSuccess();
    }
};

// Below the streaming threshold each candidate copies the first frames of a layout and class in
// turn, four times each (the streaming kernel's last); then one of them copies every frame, the
// streaming kernel only where it is a candidate (from half the cache with ERMS). A new destination
// alignment is a class of its own and is timed afresh.
TEST_P(KernelChoice, TimesEachCandidateThenKeepsOne)
{
    const std::set<int> candidates = candidatesFor(GetParam());
    const int trials = 4 * static_cast<int>(candidates.size());
    for (unsigned misalignment : {0u, 5u}) {
        SCOPED_TRACE("destination +" + std::to_string(misalignment));
        std::vector<int> used;
        // Trials are timed only where there is more than one candidate.
        ASSERT_TRUE(copies(misalignment, (candidates.size() > 1 ? trials : 0) + 12, used));
        std::vector<int> trial(used.begin(), used.end() - 12), kept(used.end() - 12, used.end());
        if (candidates.size() > 1) {
            EXPECT_EQ(kernelNames(candidates),
                      kernelNames(std::set<int>(trial.begin(), trial.end())));
        }
        // The streaming kernel's copies come last, one after another: no other candidate's
        // copy follows one of them.
        if (candidates.size() > 1 && candidates.count(vitrine::StreamingKernel)) {
            const std::vector<int> last(trial.end() - 4, trial.end());
            EXPECT_EQ(std::vector<int>(4, vitrine::StreamingKernel), last);
        }
        EXPECT_EQ(1u, std::set<int>(kept.begin(), kept.end()).size())
            << "kept: " << kernelNames(std::set<int>(kept.begin(), kept.end()));
        EXPECT_EQ(1u, candidates.count(kept.front()))
            << vitrine::kernelName(vitrine::Kernel(kept.front()));
    }
}

// A forced kernel copies every frame it fits, and exactly; one that does not fit (the frame move
// for a padded pitch) leaves the choice to the library.
TEST_P(KernelChoice, TheKnobForcesEachKernelThatFits)
{
    const ChoiceCase &row = GetParam();
    for (const Copy &copy : kKernels) {
        SCOPED_TRACE(copy.name);
        vitrine::kernelKnob.forced = copy.kernel + 1;
        std::vector<int> used;
        ASSERT_TRUE(copies(3, 2, used));
        if (copy.takes(row.pitch, row.rowBytes)) {
            EXPECT_EQ(copy.kernel, used[0]);
            EXPECT_EQ(copy.kernel, used[1]);
        } else {
            EXPECT_NE(vitrine::StringFrameKernel, used[0]);
            EXPECT_NE(vitrine::StreamingKernel, used[0]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelChoice, ::testing::ValuesIn(kChoiceCases),
                         [](const ::testing::TestParamInfo<ChoiceCase> &info) {
                             return std::string(info.param.name);
                         });

// The preferred candidate (the first) stays unless another's fastest copy took under 4/5 of its
// ticks; then the fastest of those.
struct OvertakeCase {
    const char *name;
    unsigned long long frameTicks, rowsTicks, cachedTicks;
    vitrine::Kernel expected;
};
std::ostream &operator<<(std::ostream &os, const OvertakeCase &row) { return os << row.name; }

const OvertakeCase kOvertakeCases[] = {
    {"PreferredFastest", 800, 900, 1000, vitrine::StringFrameKernel},
    {"OthersWithinTheMargin", 1000, 850, 810, vitrine::StringFrameKernel},
    {"JustAtTheMargin", 1000, 800, 900, vitrine::StringFrameKernel},
    {"OneFasterBeyondTheMargin", 1000, 1200, 790, vitrine::CachedKernel},
    {"BothBeyondTheFastestWins", 1700, 1100, 1000, vitrine::CachedKernel},
    {"BothBeyondTheSecondFastest", 1700, 900, 1000, vitrine::StringRowsKernel},
};

class Overtake : public ::testing::TestWithParam<OvertakeCase> {};

TEST_P(Overtake, ThePreferredKernelYieldsOnlyToAClearlyFasterOne)
{
    const OvertakeCase &row = GetParam();
    const vitrine::Kernel candidates[] = {vitrine::StringFrameKernel, vitrine::StringRowsKernel,
                                          vitrine::CachedKernel};
    const unsigned long long ticks[] = {row.frameTicks, row.rowsTicks, row.cachedTicks};
    EXPECT_STREQ(vitrine::kernelName(row.expected),
                 vitrine::kernelName(vitrine::chooseKernel(candidates, ticks, 3)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Overtake, ::testing::ValuesIn(kOvertakeCases),
                         [](const ::testing::TestParamInfo<OvertakeCase> &info) {
                             return std::string(info.param.name);
                         });

// From the threshold up every copy streams, with no trials.
TEST(KernelChoiceAtTheThreshold, StreamsFromTheFirstCopy)
{
    const unsigned rowBytes = 1283 * 4;
    const unsigned rows =
        static_cast<unsigned>((vitrine::streamingThreshold() + rowBytes - 1) / rowBytes);
    for (unsigned pitch : {rowBytes, rowBytes + 60}) {
        for (int i = 0; i < 2; ++i) {
            vitrine::kernelKnob.last = -1;
            EXPECT_EQ("", copyAndCompare(kChosen, {rowBytes, pitch, rows, 0, 7}));
            EXPECT_EQ(vitrine::StreamingKernel, vitrine::kernelKnob.last) << "pitch " << pitch;
        }
    }
}

// What CPUID says of fast-string moves, against Windows where it reports ERMS (Windows 11 and
// Wine set PF_ERMS_AVAILABLE from the same bit; older systems leave it clear).
TEST(StringFeatures, AgreeWithWindows)
{
    const vitrine::StringFeatures features = vitrine::detectStringFeatures();
    const bool windowsErms = IsProcessorFeaturePresent(PF_ERMS_AVAILABLE);
    std::cout << "CPUID: ERMS " << features.erms << ", FSRM " << features.fsrm
              << "; Windows PF_ERMS_AVAILABLE " << windowsErms << "\n";
    if (windowsErms) {
        EXPECT_TRUE(features.erms);
    }
    // FSRM extends ERMS; a processor with it and not ERMS would be no processor we know.
    if (features.fsrm) {
        EXPECT_TRUE(features.erms);
    }
}

// The largest cache Windows reports for the processor, 0 when it reports none.
size_t largestCacheWindowsReports()
{
    DWORD bytes = 0;
    GetLogicalProcessorInformation(nullptr, &bytes);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(
        bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (entries.empty() || !GetLogicalProcessorInformation(entries.data(), &bytes))
        return 0;
    size_t largest = 0;
    for (const auto &entry : entries)
        if (entry.Relationship == RelationCache && entry.Cache.Type != CacheInstruction &&
            entry.Cache.Size > largest)
            largest = entry.Cache.Size;
    return largest;
}

// CPUID's answer is the one the system has for the same processor, and the threshold sits where
// a reading host's loop gains from streaming: with fast strings above three times that cache and
// no higher than four times it, without them between a quarter of it and all of it.
TEST(LastLevelCache, IsWhatWindowsReportsAndSetsTheThreshold)
{
    const size_t fromCpuid = vitrine::detectLastLevelCache();
    const size_t fromWindows = largestCacheWindowsReports();
    std::cout << "last-level cache: CPUID " << fromCpuid << " bytes, Windows " << fromWindows
              << " bytes; streaming threshold " << vitrine::streamingThreshold() << " bytes\n";
    if (fromWindows) {
        EXPECT_EQ(fromWindows, fromCpuid);
    } else if (fromCpuid) {
        EXPECT_TRUE(fromCpuid >= (size_t(64) << 10) && fromCpuid <= (size_t(1) << 30))
            << "CPUID reports " << fromCpuid << " bytes";
    }
    const bool erms = vitrine::detectStringFeatures().erms;
    const unsigned long long threshold = vitrine::streamingThreshold();
    const unsigned long long cache = fromCpuid ? fromCpuid : (erms ? threshold / 4 : threshold * 2);
    if (erms) {
        EXPECT_GT(threshold, 3 * cache);
        EXPECT_LE(threshold, 4 * cache);
    } else {
        EXPECT_LE(threshold, cache);
        EXPECT_GT(threshold, cache / 4);
    }
}

} // namespace
