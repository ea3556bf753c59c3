// Random sequences: steps drawn from a seed, each one the model's state makes likely to matter,
// run as they are drawn.
#include "names.h"
#include "running_step.h"
#include "session.h"

#include <d3dcommon.h>

namespace model {
namespace {

class Generator {
public:
    Generator(uint32_t seed) : rng_(seed) {}
    Sequence opening();
    Step next(const Model &model);

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    template <size_t N> HRESULT pick(const NamedCode (&codes)[N])
    {
        return codes[uniform(0, N - 1)].hr;
    }
    HRESULT faultCode() { return chance(0.08) ? pick(successCodes) : pick(failureCodes); }
    void maybe(Step &step, int op, double p, int maxNth = 1)
    {
        if (chance(p))
            step.faults.push_back({op, uniform(1, maxNth), faultCode()});
    }
    // Mostly small frames, which are quick to check; now and then one of over 1 MB, which the
    // library copies another way.
    Size smallSize()
    {
        return chance(0.01) ? Size{uniform(520, 1100), uniform(500, 800)}
                            : Size{uniform(1, 40), uniform(1, 30)};
    }
    Step init(const Model &model);
    Step capture(const Model &model);
    Step environment(const Model &model);

    std::mt19937 rng_;
};

Sequence Generator::opening()
{
    Sequence steps;
    steps.push_back({SetOutputs, uniform(1, 3)});
    for (int i = 0; i < 4; ++i) {
        Size size = smallSize();
        steps.push_back({SetDesktop, i, size.width, size.height});
    }
    const int aligns[] = {1, 4, 64, 256};
    steps.push_back({SetPitch, aligns[uniform(0, 3)], chance(0.5) ? 0 : uniform(1, 16)});
    return steps;
}

Step Generator::next(const Model &model)
{
    int roll = uniform(0, 99);
    if (roll < 14)
        return init(model);
    if (roll < 72)
        return capture(model);
    if (roll < 79)
        return {Pause};
    return environment(model);
}

Step Generator::init(const Model &model)
{
    Step step = {Init};
    int outputs = model.outputs();
    int roll = uniform(0, 99);
    const int negative[] = {-1, -7, INT_MIN};
    const int large[] = {SI_MAX_OUTPUTS, 1000, INT_MAX};
    if (roll < 55)
        step.a = outputs > 0 ? uniform(0, outputs - 1) : 0;
    else if (roll < 65)
        step.a = outputs;
    else if (roll < 75)
        step.a = negative[uniform(0, 2)];
    else if (roll < 85)
        step.a = large[uniform(0, 2)];
    else
        step.a = uniform(0, 3);
    // A call that creates a device tries every driver type, so each is failed often enough that
    // all three fail together now and then; version 1 creates one on every call.
    bool creates = model.version() == 1 || model.state().stage == 0;
    double driverFault = model.version() == 1 ? 0.25 : creates ? 0.45 : 0.03;
    const int drivers[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                           D3D_DRIVER_TYPE_REFERENCE};
    for (int type : drivers)
        if (chance(driverFault))
            step.drivers.push_back({type, faultCode()});
    maybe(step, SI_OP_CREATE_DEVICE, creates ? 0.1 : 0.02, 3);
    maybe(step, SI_OP_QUERY_DXGI_DEVICE, 0.1);
    maybe(step, SI_OP_GET_PARENT, 0.1);
    maybe(step, SI_OP_ENUM_OUTPUTS, 0.1, 2);
    if (model.version() == 2) {
        maybe(step, SI_OP_OUTPUT_GET_DESC, 0.06);
        maybe(step, SI_OP_GET_MONITOR_INFO, 0.06);
    }
    maybe(step, SI_OP_QUERY_OUTPUT1, 0.07);
    maybe(step, SI_OP_DUPLICATE_OUTPUT, 0.12);
    return step;
}

Step Generator::capture(const Model &model)
{
    Step step = {Capture};
    Size next = model.nextFrameSize();
    bool known = next.width > 0;
    int roll = uniform(0, 99);
    if (known && roll < 60) {
        step.a = next.width;
        step.b = next.height;
    } else if (roll < 70) {
        step.c = chance(0.7); // the size-query call: nothing to write into
    } else if (known && roll < 77) {
        step.a = next.width + (chance(0.5) ? uniform(-1, 1) : 0);
        step.b = next.height + (step.a == next.width ? (chance(0.5) ? 1 : -1) : 0);
    } else if (roll < 84) {
        const int negative[] = {-1, -40, INT_MIN};
        step.a = chance(0.5) ? negative[uniform(0, 2)] : uniform(1, 40);
        step.b = step.a > 0 || chance(0.5) ? negative[uniform(0, 2)] : uniform(1, 30);
    } else if (known && roll < 88) {
        step.a = next.height;
        step.b = next.width;
    } else if (roll < 91) {
        step.a = INT_MAX;
        step.b = chance(0.5) ? INT_MAX : 1;
    } else {
        Size size = smallSize();
        step.a = size.width;
        step.b = size.height;
    }
    maybe(step, SI_OP_DUPLICATE_OUTPUT, 0.1);
    maybe(step, SI_OP_RELEASE_FRAME, 0.03);
    if (chance(0.08)) {
        int kind = uniform(0, 3);
        HRESULT hr = kind < 2    ? DXGI_ERROR_WAIT_TIMEOUT
                     : kind == 2 ? DXGI_ERROR_ACCESS_LOST
                                 : faultCode();
        step.faults.push_back({SI_OP_ACQUIRE_NEXT_FRAME, 1, hr});
    }
    maybe(step, SI_OP_QUERY_TEXTURE2D, 0.04);
    maybe(step, SI_OP_CREATE_TEXTURE2D, 0.05);
    maybe(step, SI_OP_QUERY_SURFACE, 0.04);
    maybe(step, SI_OP_MAP, 0.05);
    maybe(step, SI_OP_UNMAP, 0.04);
    return step;
}

Step Generator::environment(const Model &model)
{
    int roll = uniform(0, 20);
    if (roll < 3)
        return {SetOutputs, chance(0.1) ? 0 : uniform(1, 4)};
    if (roll < 8) {
        Size size = chance(0.1) ? Size() : smallSize();
        return {SetDesktop, uniform(0, 3), size.width, size.height};
    }
    if (roll < 11)
        return {SetMonitor, uniform(0, 3), chance(0.5)};
    if (model.queuedWaits() >= 3)
        return {Pause};
    if (roll < 16) {
        Size size = chance(0.3) ? model.nextFrameSize() : smallSize();
        if (size.width <= 0)
            size = smallSize();
        int info = chance(0.2)   ? SI_INFO_POINTER_ONLY
                   : chance(0.1) ? SI_INFO_GARBAGE
                                 : SI_INFO_PRESENTED;
        return {QueueFrame, size.width, size.height, info};
    }
    const HRESULT waits[] = {DXGI_ERROR_WAIT_TIMEOUT, DXGI_ERROR_ACCESS_LOST, E_FAIL,
                             DXGI_ERROR_INVALID_CALL, DXGI_ERROR_DEVICE_REMOVED};
    return {QueueWait, static_cast<int>(waits[uniform(0, 4)]), chance(0.5)};
}

} // namespace

Outcome runRandom(int version, uint32_t seed, size_t length, Sequence &steps, Stats *stats)
{
    Outcome outcome;
    Generator generator(seed);
    runningStep().seed = seed;
    Session session(version, stats);
    steps = generator.opening();
    if (!session.start(outcome.message)) {
        outcome.ok = false;
        return outcome;
    }
    for (size_t i = 0; i < length + 6; ++i) {
        if (i >= steps.size())
            steps.push_back(generator.next(session.model()));
        if (!session.apply(steps[i], i, outcome.message)) {
            outcome.ok = false;
            outcome.step = i;
            steps.resize(i + 1);
            return outcome;
        }
    }
    return outcome;
}

} // namespace model
