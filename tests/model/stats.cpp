// The soak's figures: what the runs did, summed over runs and reported.
#include "runner.h"

#include <sstream>

namespace model {

// Sums field by field, so a new field of Stats has to be added here by hand. A key missing on this
// side starts from zero: Init 3 plus Init 2 and Pause 1 gives Init 5 and Pause 1.
void Stats::add(const Stats &other)
{
    steps += other.steps;
    for (auto &entry : other.stepKinds)
        stepKinds[entry.first] += entry.second;
    for (auto &entry : other.initResults)
        initResults[entry.first] += entry.second;
    for (auto &entry : other.captureResults)
        captureResults[entry.first] += entry.second;
    for (auto &entry : other.armed)
        armed[entry.first] += entry.second;
    for (auto &entry : other.hit)
        hit[entry.first] += entry.second;
    for (auto &entry : other.environment)
        environment[entry.first] += entry.second;
    largeFrames += other.largeFrames;
    for (auto &entry : other.framesCopied)
        framesCopied[entry.first] += entry.second;
    referencesTaken += other.referencesTaken;
    referencesHeldAtEnd += other.referencesHeldAtEnd;
    sequences += other.sequences;
}

std::string Stats::report() const
{
    // The maps iterate in key order, so equal figures give equal text; result codes are signed, so
    // negative ones come first.
    std::ostringstream text;
    text << steps << " steps in " << sequences << " sequences\n  steps:";
    for (auto &entry : stepKinds)
        text << " " << entry.first << " " << entry.second;
    text << "\n  DXGI_Init results:";
    for (auto &entry : initResults)
        text << " " << entry.first << ":" << entry.second;
    text << "\n  DXGI_Capture results:";
    for (auto &entry : captureResults)
        text << " " << entry.first << ":" << entry.second;
    text << "\n  frames of 1 MB or more delivered: " << largeFrames;
    text << "\n  frames copied whose frame info says:";
    for (auto &entry : framesCopied)
        text << " " << entry.first << " " << entry.second;
    text << "\n  faults armed / hit:\n";
    for (auto &entry : armed) {
        // Looked up with find because operator[] could insert and is not available in a const
        // method. The list follows armed, and a name without a hit entry prints 0.
        auto found = hit.find(entry.first);
        text << "    " << entry.first << " " << entry.second << " / "
             << (found == hit.end() ? 0 : found->second) << "\n";
    }
    text << "  stand-in changes:";
    for (auto &entry : environment)
        text << " " << entry.first << " " << entry.second;
    // Released is derived, not counted: with 120 references taken and 7 held at the ends it prints
    // 113. Both figures are sums over sequences, so this holds after add() too.
    text << "\n  references taken " << referencesTaken << ", released "
         << referencesTaken - referencesHeldAtEnd << ", held by the library at the ends "
         << referencesHeldAtEnd << "\n";
    return text.str();
}

} // namespace model
