// Model-based random test of both builds: long sequences of DXGI_Init, DXGI_Capture and
// DXGI_Pause with faults at every failure point, checked step by step against the model.
// VITRINE_SOAK_STEPS sets the number of random steps per build (default below), and
// VITRINE_MODEL_SEED the first sequence's seed; sequence s runs 50 + s % 351 steps.
// How to run a soak, and one soak's figures: README.md beside this file.
#include "runner.h"

#include <d3dcommon.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

using namespace model;

namespace {

struct FixedCase {
    const char *name; // the seed and step of the random run it was reduced from, or what it pins
    int version;
    Sequence steps;
};
std::ostream &operator<<(std::ostream &os, const FixedCase &row) { return os << row.name; }

// Reductions of failing random sequences, run before the random ones.
const std::vector<FixedCase> &fixedCases()
{
    static const std::vector<FixedCase> cases = {
        // A second frame of the staging texture's size reuses it: the library may read the
        // texture's own description to learn its size.
        {"Seed2000Step85",
         2,
         {
             {SetOutputs, 2},
             {SetDesktop, 1, 37, 15},
             {Init, 1},
             {Capture, 37, 15},
             {Capture, 37, 15},
         }},
        {"Seed1000Step42",
         1,
         {
             {Init, 1},
             {SetDesktop, 0, 4, 6},
             {Capture, 4, 6},
             {Capture, 4, 6},
         }},
        // A success code scripted for the WARP attempt outweighs the driver type's failure: the
        // device is made, and the reference driver is not tried.
        {"Seed1022Step270",
         1,
         {
             {Init,
              1,
              0,
              0,
              {{SI_OP_CREATE_DEVICE, 2, S_FALSE}},
              {{D3D_DRIVER_TYPE_HARDWARE, E_INVALIDARG}, {D3D_DRIVER_TYPE_WARP, E_NOINTERFACE}}},
         }},
        // Frames whose frame info says only the pointer moved, or holds garbage, are copied like
        // any other, and a failing Unmap after the copy changes nothing.
        {"FrameInfoAndUnmapIgnored",
         2,
         {
             {SetDesktop, 0, 12, 9},
             {Init, 0},
             {QueueFrame, 12, 9, SI_INFO_POINTER_ONLY},
             {Capture, 12, 9},
             {QueueFrame, 12, 9, SI_INFO_GARBAGE},
             {Capture, 12, 9, 0, {{SI_OP_UNMAP, 1, E_FAIL}}},
             {Capture, 12, 9},
         }},
    };
    return cases;
}

uint32_t environmentNumber(const char *name, uint32_t fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : fallback;
}

class FixedSequence : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSequence, AgreesWithTheModel)
{
    const FixedCase &row = GetParam();
    Outcome outcome = run(row.version, row.steps);
    EXPECT_TRUE(outcome.ok) << "version " << row.version << ", step " << outcome.step << " "
                            << describe(row.steps[outcome.step]) << ":\n"
                            << outcome.message;
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedSequence, ::testing::ValuesIn(fixedCases()),
                         harness::rowName<FixedCase>);

class ModelTest : public ::testing::TestWithParam<int> {};

TEST_P(ModelTest, RandomSequences)
{
    int version = GetParam();
    uint64_t budget = environmentNumber("VITRINE_SOAK_STEPS", 60000);
    uint32_t seed = environmentNumber("VITRINE_MODEL_SEED", 1000u * version);
    Stats stats;
    for (uint64_t done = 0; done < budget; ++seed) {
        size_t length = std::min<uint64_t>(50 + seed % 351, budget - done);
        Sequence steps;
        Outcome outcome = runRandom(version, seed, length, steps, &stats);
        done += length;
        if (outcome.ok)
            continue;
        std::string first = outcome.message;
        Step failing = steps[outcome.step];
        Sequence reduced = reduce(version, steps);
        Outcome again = run(version, reduced);
        ADD_FAILURE() << "version " << version << ", seed " << seed << " (length " << length
                      << "), step " << outcome.step << " " << describe(failing) << ":\n"
                      << first << "reduced to " << reduced.size() << " steps, failing at step "
                      << again.step << " with:\n"
                      << again.message << "keep it as a fixed case:\n"
                      << asCode(version, reduced,
                                "Seed" + std::to_string(seed) + "Step" +
                                    std::to_string(outcome.step));
        return;
    }
    std::printf("version %d, seeds from %u: %s", version,
                environmentNumber("VITRINE_MODEL_SEED", 1000u * version), stats.report().c_str());
}

INSTANTIATE_TEST_SUITE_P(Builds, ModelTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Version" + std::to_string(info.param);
                         });

} // namespace
