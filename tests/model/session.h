// One sequence's run: a freshly loaded build on a reset stand-in and the model side by side, every
// observable compared after each step.
#pragma once

#include "runner.h"

#include <string>

namespace model {

class Session {
public:
    // A session of the version's build; its references and steps count into `stats` if given.
    Session(int version, Stats *stats);
    ~Session();
    // A fresh stand-in and a freshly loaded build; false, saying why, when the build cannot load.
    bool start(std::string &why);
    // Runs step number `index` on both sides; false, saying where they disagree, when they do.
    bool apply(const Step &step, size_t index, std::string &why);
    const Model &model() const { return model_; }

private:
    bool callInit(const Step &step, std::string &why);
    bool callCapture(const Step &step, size_t index, std::string &why);
    void arm(const Step &step);
    void count(const Step &step, const Faults &faults);
    bool checkCalls(std::string &why);
    bool checkLedger(std::string &why);

    harness::ProbedBuild library_;
    harness::ConventionBreaches breaches_; // of this run's calls, judged step by step
    Model model_;
    Stats *stats_;
};

} // namespace model
