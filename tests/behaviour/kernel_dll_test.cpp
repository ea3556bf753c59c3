// Each copy kernel forced through the shipped library on the stand-in, by the knob the copy keeps
// in a section of its image (no export): every kernel that fits a frame's pitch copies it to the
// same bytes, for tight and padded pitches and host buffers at any alignment; unforced, the
// library's own choice never streams a frame below its threshold; and the section lookup that
// finds the knob.
#include <guarded_buffer.h>
#include <harness.h>
#include <kernel_choice.h>
#include <module_section.h>

#include <ostream>
#include <string>

using namespace harness;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;

namespace {

struct FrameCase {
    const char *name;
    UINT width, height;
    UINT pitchAlign, pitchExtra; // the stand-in's staging pitch
    unsigned misalignment;       // of the host buffer, from a 64-byte boundary (GuardedBuffer)
};
std::ostream &operator<<(std::ostream &os, const FrameCase &row) { return os << row.name; }

const FrameCase kFrameCases[] = {
    {"OddWidthTight", 33, 7, 4, 0, 0},
    {"OddWidthPaddedAtPlusOne", 33, 7, 256, 0, 1},
    {"MonitorTightAtPlusFour", 640, 480, 4, 0, 4},
    {"RowsEndingInsideAStoreAtPlusOne", 1366, 200, 256, 256, 1},
    {"LargeExtraPaddingAtPlusFour", 1283, 300, 64, 60, 4},
};

// Two frames captured into a buffer at the row's alignment; the second must be the buffer's
// content, every byte around it untouched, and `kernel` (unless -1) the one the copy used.
AssertionResult capturesExactly(ProbedBuild &library, vitrine::KernelKnob &knob,
                                const FrameCase &row, int kernel)
{
    standin_set_pitch(row.pitchAlign, row.pitchExtra);
    standin_set_desktop(0, row.width, row.height);
    const size_t bytes = static_cast<size_t>(row.width) * row.height * 4;
    GuardedBuffer buffer(bytes, row.misalignment);
    for (int frame = 0; frame < 2; ++frame) {
        int w = static_cast<int>(row.width), h = static_cast<int>(row.height);
        knob.last = -1;
        int result = library.capture(&w, &h, buffer.data());
        if (result != VITRINE_OK)
            return AssertionFailure() << "DXGI_Capture returned " << result << "\n"
                                      << describeLog();
        if (kernel >= 0 && knob.last != kernel)
            return AssertionFailure() << "copied by kernel " << knob.last << ", forced "
                                      << vitrine::kernelName(vitrine::Kernel(kernel));
        if (knob.last == vitrine::StreamingKernel && bytes < vitrine::streamingThreshold() &&
            kernel != vitrine::StreamingKernel)
            return AssertionFailure() << "a frame of " << bytes << " bytes streamed";
    }
    const UINT sequence = standin_frame_sequence();
    return buffer.holds(
        row.width, row.height, [&](UINT x, UINT y) { return standin_pixel(x, y, sequence); },
        "frame " + std::to_string(sequence));
}

class ForcedKernel : public Version2Test, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ForcedKernel, EveryKernelThatFitsCopiesTheSameBytes)
{
    const FrameCase &row = GetParam();
    auto *knob =
        host::moduleSection<vitrine::KernelKnob>(vitrine.module, VITRINE_KERNEL_KNOB_SECTION);
    ASSERT_NE(nullptr, knob) << "no kernel knob section in the library's image";
    RECT rect;
    int index = 0;
    ASSERT_EQ(VITRINE_OK, vitrine.initV2(&index, &rect)) << describeLog();
    const UINT pitch =
        (row.width * 4 + row.pitchAlign - 1) / row.pitchAlign * row.pitchAlign + row.pitchExtra;
    for (int kernel = 0; kernel < vitrine::KernelCount; ++kernel) {
        if (!vitrine::kernelFits(vitrine::Kernel(kernel), pitch, row.width * 4))
            continue;
        knob->forced = kernel + 1;
        EXPECT_TRUE(capturesExactly(vitrine, *knob, row, kernel))
            << vitrine::kernelName(vitrine::Kernel(kernel));
    }
    knob->forced = 0;
    // The library's own choice, over enough frames for its trials and the kernel it keeps.
    for (int round = 0; round < 8; ++round)
        ASSERT_TRUE(capturesExactly(vitrine, *knob, row, -1)) << "the library's choice";
}

INSTANTIATE_TEST_SUITE_P(Cases, ForcedKernel, ::testing::ValuesIn(kFrameCases), rowName<FrameCase>);

// The section lookup this test and the benchmark share, on the loaded library: a section is found
// by its whole name and only when it holds the bytes asked for.
struct SectionCase {
    const char *name;
    const char *section;
    size_t bytes;
    bool found;
};
std::ostream &operator<<(std::ostream &os, const SectionCase &row) { return os << row.name; }

const SectionCase kSectionCases[] = {
    {"KnobSection", VITRINE_KERNEL_KNOB_SECTION, sizeof(vitrine::KernelKnob), true},
    {"CodeSection", ".text", 1, true},
    {"ShorterThanAsked", VITRINE_KERNEL_KNOB_SECTION, sizeof(vitrine::KernelKnob) + 1, false},
    {"PrefixOfASectionName", ".vkno", 1, false},
    {"NoSuchSection", ".nosuch", 1, false},
};

class ModuleSection : public Version2Test, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(ModuleSection, IsFoundByItsWholeNameWhenLargeEnough)
{
    const SectionCase &row = GetParam();
    EXPECT_EQ(row.found, host::moduleSection(vitrine.module, row.section, row.bytes) != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleSection, ::testing::ValuesIn(kSectionCases),
                         rowName<SectionCase>);

} // namespace
