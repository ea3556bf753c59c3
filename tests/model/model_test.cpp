// Model-based random test of both builds: long sequences of DXGI_Init, DXGI_Capture and
// DXGI_Pause with faults at every failure point, checked step by step against the model.
// VITRINE_SOAK_STEPS sets the number of random steps per build (default below), and
// VITRINE_MODEL_SEED the first sequence's seed; sequence s runs 50 + s % 351 steps.
#include "runner.h"

#include <d3dcommon.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

using namespace model;

namespace {

struct FixedCase {
    int version;
    const char *origin;
    Sequence steps;
};

// Reductions of failing random sequences, run before the random ones.
const std::vector<FixedCase> &fixedCases()
{
    static const std::vector<FixedCase> cases = {
    // A second frame of the staging texture's size reuses it: the library may read the
    // texture's own description to learn its size.
    {2, "seed 2000 step 85", {
        {SetOutputs, 2},
        {SetDesktop, 1, 37, 15},
        {Init, 1},
        {Capture, 37, 15},
        {Capture, 37, 15},
    }},
    {1, "seed 1000 step 42", {
        {Init, 1},
        {SetDesktop, 0, 4, 6},
        {Capture, 4, 6},
        {Capture, 4, 6},
    }},
    // A success code scripted for the WARP attempt outweighs the driver type's failure: the
    // device is made, and the reference driver is not tried.
    {1, "seed 1022 step 270", {
        {Init, 1, 0, 0, {{SI_OP_CREATE_DEVICE, 2, S_FALSE}}, {{D3D_DRIVER_TYPE_HARDWARE, E_INVALIDARG}, {D3D_DRIVER_TYPE_WARP, E_NOINTERFACE}}},
    }},
    };
    return cases;
}

uint32_t environmentNumber(const char *name, uint32_t fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : fallback;
}

class ModelTest : public ::testing::TestWithParam<int> {};

TEST_P(ModelTest, FixedSequences)
{
    for (const FixedCase &fixed : fixedCases()) {
        if (fixed.version != GetParam())
            continue;
        Outcome outcome = run(fixed.version, fixed.steps);
        EXPECT_TRUE(outcome.ok) << fixed.origin << ", step " << outcome.step << " "
                                << describe(fixed.steps[outcome.step]) << ":\n"
                                << outcome.message;
    }
}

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
                      << again.step << " with:\n" << again.message
                      << "keep it as a fixed case:\n"
                      << asCode(version, reduced,
                                "seed " + std::to_string(seed) + " step " +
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
