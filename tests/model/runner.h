// Sequences of steps (calls of the exports with the faults armed for them, and changes to the
// stand-in between calls), run against a freshly loaded build and the model side by side, with
// every observable compared after each step; random generation; reduction of a failing sequence.
#pragma once

#include "model.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace model {

enum StepKind {
    Init,    // a: output index (version 2)
    Capture, // a: width, b: height, c: 1 for a null buffer
    Pause,
    SetOutputs, // a: count
    SetDesktop, // a: output, b x c: frame size (0 x 0: every wait times out)
    SetMonitor, // a: output, b: 1 bogus, 0 scripted
    QueueFrame, // a x b: size of the next wait's frame, c: its frame info (StandInFrameInfo)
    QueueWait,  // a: HRESULT of the next wait, b: 1 when it hands out a resource
    SetPitch,   // a: alignment, b: extra bytes
};

struct Step {
    int kind;
    int a = 0, b = 0, c = 0;
    std::vector<Fault> faults = {};
    std::vector<DriverFault> drivers = {};
};

using Sequence = std::vector<Step>;

// What a run did, for the soak's report.
struct Stats {
    uint64_t steps = 0;
    std::map<std::string, uint64_t> stepKinds;
    std::map<long, uint64_t> initResults, captureResults;
    std::map<std::string, uint64_t> armed, hit;   // by operation (or driver type)
    std::map<std::string, uint64_t> environment;  // queued waits, desktop and output changes
    uint64_t largeFrames = 0;                     // frames of 1 MB or more delivered
    std::map<std::string, uint64_t> framesCopied; // with a frame info other than "presented"
    uint64_t referencesTaken = 0, referencesHeldAtEnd = 0, sequences = 0;
    void add(const Stats &other);
    std::string report() const;
};

struct Outcome {
    bool ok = true;
    size_t step = 0; // index of the failing step
    std::string message;
};

// Runs the sequence from a fresh stand-in and library and stops at the first disagreement.
Outcome run(int version, const Sequence &steps, Stats *stats = nullptr);

// Generates and runs `length` random steps from `seed`; `steps` receives what ran.
Outcome runRandom(int version, uint32_t seed, size_t length, Sequence &steps, Stats *stats);

// Delta debugging: drops steps, then single faults, while the run still fails.
Sequence reduce(int version, Sequence steps);

// The sequence as a row of the table of fixed cases, named as given.
std::string asCode(int version, const Sequence &steps, const std::string &name);
std::string describe(const Step &step);

} // namespace model
