// The session's steps on the library and the model, and the comparison of what each did.
#include "session.h"
#include "names.h"
#include "running_step.h"

#include <guarded_buffer.h>

#include <algorithm>
#include <sstream>

namespace model {
namespace {

// The argument of a logged call that the model predicts.
int loggedArgument(const StandInCall &call)
{
    // The position of the compared argument depends on the operation. Operations not listed yield
    // 0, so for them only the operation and its place in the order are compared, and the model has
    // to expect 0.
    switch (call.op) {
    case SI_OP_CREATE_DEVICE:
    case SI_OP_GET_MONITOR_INFO:
        return call.args[1];
    case SI_OP_ENUM_OUTPUTS:
    case SI_OP_ACQUIRE_NEXT_FRAME:
        return call.args[0];
    default:
        return 0;
    }
}

// How the soak's report counts a change to the stand-in.
std::string environmentName(const Step &step)
{
    switch (step.kind) {
    case SetOutputs:
        return "outputs set to " + std::to_string(step.a);
    case SetDesktop:
        // A desktop with either dimension zero counts as still, not only 0 x 0.
        return step.b && step.c ? "desktop resized" : "desktop still (time-outs)";
    case SetMonitor:
        return step.b ? "monitor made bogus" : "monitor made real";
    case QueueFrame:
        return step.c == SI_INFO_POINTER_ONLY ? "frame queued: only the pointer moved"
               : step.c == SI_INFO_GARBAGE    ? "frame queued: frame info of garbage"
                                              : "frame queued";
    case QueueWait:
        return "wait queued: " + hrName(step.a) + (step.b ? " with a resource" : "");
    default:
        return "pitch set";
    }
}

// The calls in order; an optional call of the model's matches one such call or none. Greedy
// matching suffices: an optional call is never followed by another call of its operation.
bool matches(const std::vector<Call> &made, const std::vector<Call> &expected)
{
    // m is the number of made calls matched so far. With made A, B and expected A, optional X, B
    // it goes 1, 1, 2 and the match succeeds; had X been made in between, it would go 1, 2, 3.
    size_t m = 0;
    for (const Call &call : expected) {
        // Only the operation is compared here, so an optional call matches whatever its argument
        // was.
        if (call.second == kOptionalCall)
            m += m < made.size() && made[m].first == call.first;
        else if (m < made.size() && made[m] == call)
            ++m;
        else
            return false;
    }
    // Calls left over at the end are ones the model did not expect, so they fail the match too.
    return m == made.size();
}

std::string describeCalls(const std::vector<Call> &calls)
{
    std::ostringstream text;
    for (const Call &call : calls)
        text << " " << standin_op_name(call.first) << "(" << call.second << ")";
    return text.str();
}

} // namespace

// Records the version but not the seed, which the caller sets in runningStep() itself, as run()
// does.
Session::Session(int version, Stats *stats) : model_(version), stats_(stats)
{
    reportCrashes();
    runningStep().version = version;
}

Session::~Session()
{
    // The ledger is read before the unload below, so the held count is what the library still
    // owned when its sequence stopped. Entry ids start at 1.
    if (stats_) {
        for (int id = 1; id <= standin_entry_count(); ++id)
            stats_->referencesHeldAtEnd += standin_entry_refs(id);
        stats_->referencesTaken += standin_references_taken();
        ++stats_->sequences;
    }
    library_.unload();
}

bool Session::start(std::string &why)
{
    standin_reset();
    if (harness::loadOnStandIn(library_, model_.version()))
        return true;
    why = "cannot load " + harness::libraryPath(model_.version());
    return false;
}

void Session::arm(const Step &step)
{
    for (const Fault &fault : step.faults)
        standin_fail(fault.op, fault.nth, fault.hr);
    for (const DriverFault &driver : step.drivers)
        standin_fail_driver(driver.type, driver.hr);
    standin_log_clear();
    model_.clearCalls();
}

// Must run after the model has made the call with the same Faults object, since that is where the
// hits are read from. Hits are looked up by position, so the indices follow the order of
// step.faults and step.drivers.
void Session::count(const Step &step, const Faults &faults)
{
    if (!stats_)
        return;
    auto add = [this](std::string name, HRESULT hr, bool hit) {
        if (SUCCEEDED(hr))
            name += " (success code)";
        ++stats_->armed[name];
        // Adding false still creates the entry, so a fault that was armed but not reached is
        // listed with 0 hits.
        stats_->hit[name] += hit;
    };
    for (size_t i = 0; i < step.faults.size(); ++i)
        add(standin_op_name(step.faults[i].op), step.faults[i].hr, faults.hit(i));
    for (size_t i = 0; i < step.drivers.size(); ++i)
        add("driver " + driverName(step.drivers[i].type), step.drivers[i].hr, faults.driverHit(i));
}

bool Session::apply(const Step &step, size_t index, std::string &why)
{
    // Set before anything is called, so that a crash inside this step is reported under its index.
    runningStep().step = index;
    if (stats_) {
        ++stats_->steps;
        ++stats_->stepKinds[kindName(step.kind)];
    }
    switch (step.kind) {
    case Init:
        return callInit(step, why);
    case Capture:
        return callCapture(step, index, why);
    case Pause:
        arm(step);
        // Pause has no result or output to compare, so the calls it made and the references left
        // afterwards are the whole check.
        library_.pause();
        standin_clear_faults();
        model_.pause();
        return checkCalls(why) && checkLedger(why);
    case SetOutputs:
        standin_set_outputs(step.a);
        model_.setOutputs(step.a);
        break;
    case SetDesktop:
        standin_set_desktop(step.a, step.b, step.c);
        model_.setDesktop(step.a, {step.b, step.c});
        break;
    case SetMonitor:
        standin_set_output_monitor(step.a, step.b ? SI_MONITOR_BOGUS : SI_MONITOR_SCRIPTED);
        model_.setBogus(step.a, step.b != 0);
        break;
    case QueueFrame:
        // The frame info changes nothing the model predicts: the frame is copied all the same.
        standin_queue_frame_info(step.a, step.b, step.c);
        model_.queueWait({S_OK, false, {step.a, step.b}, step.c});
        break;
    case QueueWait:
        standin_queue_wait(step.a, step.b);
        model_.queueWait({step.a, step.b != 0, {}});
        break;
    case SetPitch:
        // The model is not told of the pitch: whatever the row padding, its predictions stay the
        // same, and so must the library's results.
        standin_set_pitch(step.a, step.b);
        break;
    }
    if (stats_)
        ++stats_->environment[environmentName(step)];
    return true;
}

bool Session::callInit(const Step &step, std::string &why)
{
    Faults faults(step.faults, step.drivers);
    int index = step.a, modelIndex = step.a;
    // Both rectangles start with the same unlikely values, so a rectangle written by only one
    // side, or left unwritten by only one, shows as a difference.
    RECT rect = {0x7A7A0001, 0x7A7A0002, 0x7A7A0003, 0x7A7A0004}, modelRect = rect;
    arm(step);
    long expected = model_.init(faults, modelIndex, modelRect);
    // Version 1 takes no arguments, so index and rect keep their starting values on the library's
    // side.
    long result = model_.version() == 2 ? library_.initV2(&index, &rect) : library_.initV1();
    standin_clear_faults();
    count(step, faults);
    if (stats_)
        ++stats_->initResults[result];
    std::ostringstream problem;
    if (result != expected)
        problem << "DXGI_Init returned " << result << ", the model " << expected << "\n";
    if (index != modelIndex)
        problem << "outputIndex reads " << index << ", the model " << modelIndex << "\n";
    if (rect != modelRect)
        problem << "monitorRect reads " << ::testing::PrintToString(rect) << ", the model "
                << ::testing::PrintToString(modelRect) << "\n";
    why = problem.str();
    // The checks stop at the first failure. This order matters because checkLedger overwrites the
    // message in why.
    return why.empty() && checkCalls(why) && checkLedger(why);
}

bool Session::callCapture(const Step &step, size_t index, std::string &why)
{
    Faults faults(step.faults, step.drivers);
    int width = step.a, height = step.b, modelWidth = width, modelHeight = height;
    // The product is formed in 64 bits because two valid ints can overflow one: 65536 x 65536 is
    // 4294967296. A zero or negative dimension gives area 0.
    long long area = width > 0 && height > 0 ? static_cast<long long>(width) * height : 0;
    // Up to 4194304 pixels (16 MB) are really allocated: 1920 x 1080 gives 8294400 bytes. Beyond
    // that the buffer has no frame bytes, only its guard, which keeps huge requested sizes from
    // exhausting memory.
    size_t bytes = area <= (1 << 22) ? static_cast<size_t>(area) * 4 : 0;
    // After the buffer at least as many guard bytes as the next frame has, so that a copy of
    // the frame into a buffer laid out for another size shows rather than crashes; the
    // buffer's alignment varies from step to step.
    Size frame = model_.nextFrameSize();
    // For a 100 x 100 request and a 200 x 100 next frame, bytes is 40000 and the guard is 80000 -
    // 40000 + kGuard. When the frame is no larger than the buffer, the guard is kGuard alone.
    harness::GuardedBuffer storage(
        bytes, index % 16,
        std::max(bytes, static_cast<size_t>(frame.width) * frame.height * 4) - bytes +
            harness::GuardedBuffer::kGuard);
    unsigned char *buffer = step.c ? nullptr : storage.data();

    arm(step);
    bool written = false;
    // The model works on its own copies of width and height, which the library must match after
    // its call, and sets written when it expects the frame in the buffer.
    int expected = model_.capture(faults, modelWidth, modelHeight, written);
    int result = library_.capture(&width, &height, buffer);
    standin_clear_faults();
    count(step, faults);
    if (stats_)
        ++stats_->captureResults[result];

    std::ostringstream problem;
    if (result != expected)
        problem << "DXGI_Capture returned " << result << ", the model " << expected << "\n";
    if (width != modelWidth || height != modelHeight)
        problem << "width x height read " << width << " x " << height << ", the model "
                << modelWidth << " x " << modelHeight << "\n";
    if (standin_frame_sequence() != model_.frameSequence())
        problem << "frame sequence " << standin_frame_sequence() << ", the model "
                << model_.frameSequence() << "\n";
    // The number of bytes that must hold the frame. It is 0 when the model expects no copy or the
    // results differ, and the buffer must then be untouched.
    size_t filled = written && result == expected ? bytes : 0;
    // Counted in bytes, not pixels: a 512 x 512 frame is 1048576 bytes and just qualifies.
    if (stats_ && filled >= (1u << 20))
        ++stats_->largeFrames;
    if (stats_ && written && result == expected && model_.frameInfo() != SI_INFO_PRESENTED)
        ++stats_
              ->framesCopied[model_.frameInfo() == SI_INFO_POINTER_ONLY ? "only the pointer moved"
                                                                        : "frame info of garbage"];
    // The contents are examined only once results, size and frame sequence agree, because the
    // expected pixels are worked out from the last two; otherwise one disagreement would be
    // reported again as wrong pixels.
    if (problem.str().empty()) {
        const UINT sequence = standin_frame_sequence();
        const ::testing::AssertionResult kept =
            filled
                ? storage.holds(
                      width, height, [&](UINT x, UINT y) { return standin_pixel(x, y, sequence); },
                      "frame " + std::to_string(sequence))
                : storage.untouched();
        if (!kept)
            problem << "buffer of " << bytes << " bytes: " << kept.message() << "\n";
    }
    why = problem.str();
    return why.empty() && checkCalls(why) && checkLedger(why);
}

bool Session::checkCalls(std::string &why)
{
    std::vector<Call> made;
    for (int i = 0; i < standin_log_count(); ++i) {
        const StandInCall *call = standin_log(i);
        // Releases are left out of the comparison, so their number and order may differ from the
        // model's; checkLedger judges what is still held afterwards.
        if (call->op != SI_OP_RELEASE)
            made.push_back({call->op, loggedArgument(*call)});
    }
    if (matches(made, model_.calls()))
        return true;
    why = "platform calls:" + describeCalls(made) +
          "\nthe model's:   " + describeCalls(model_.calls()) + "\n";
    return false;
}

// Looks at the calling convention first, then at the reference counts and recorded violations, and
// last at whether the objects still held belong to the right output and have the right size.
bool Session::checkLedger(std::string &why)
{
    ::testing::AssertionResult kept = breaches_.take();
    if (!kept) {
        why = std::string("calling convention: ") + kept.message();
        return false;
    }
    ::testing::AssertionResult held = harness::holdsExactly(model_.held());
    ::testing::AssertionResult clean = harness::noViolations();
    if (!held || !clean) {
        why = std::string("ledger: ") + held.message() + clean.message();
        return false;
    }
    // 0 means that nothing of the kind is held, which no entry id can be.
    int output = 0, output1 = 0, duplication = 0, staging = 0;
    // Walking down from the newest entry leaves the lowest live id of each kind: with live outputs
    // 3 and 5, output is first 5, then 3. Entries with no references left are skipped.
    for (int id = standin_entry_count(); id >= 1; --id) {
        if (standin_entry_refs(id) == 0)
            continue;
        switch (standin_entry_iface(id)) {
        case SI_OUTPUT:
            output = id;
            break;
        case SI_OUTPUT1:
            output1 = id;
            break;
        case SI_DUPLICATION:
            duplication = id;
            break;
        case SI_STAGING_TEXTURE:
            staging = id;
            break;
        }
    }
    const State &s = model_.state();
    std::ostringstream problem;
    auto index = [&](const char *what, int id, int want) {
        // An object that is not held has no index to compare; whether it ought to be held was
        // settled by holdsExactly above.
        if (id && standin_entry_index(id) != want)
            problem << what << " held is of output " << standin_entry_index(id)
                    << ", the model's of output " << want << "\n";
    };
    index("IDXGIOutput", output, s.output);
    index("IDXGIOutput1", output1, s.output1);
    index("duplication", duplication, s.duplicationIndex);
    if (staging && (static_cast<int>(standin_texture_width(staging)) != s.stagingSize.width ||
                    static_cast<int>(standin_texture_height(staging)) != s.stagingSize.height))
        problem << "staging texture is " << standin_texture_width(staging) << " x "
                << standin_texture_height(staging) << ", the model's " << s.stagingSize.width
                << " x " << s.stagingSize.height << "\n";
    why = problem.str();
    return why.empty();
}

Outcome run(int version, const Sequence &steps, Stats *stats)
{
    Outcome outcome;
    runningStep().seed = 0;
    // The session is destroyed on each return below, so the figures are added and the library is
    // unloaded after a failed run as well.
    Session session(version, stats);
    if (!session.start(outcome.message)) {
        outcome.ok = false;
        return outcome;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        // Stops at the first disagreement, since from there on the two sides no longer share a
        // state and later differences would tell nothing new.
        if (!session.apply(steps[i], i, outcome.message)) {
            outcome.ok = false;
            outcome.step = i;
            return outcome;
        }
    }
    return outcome;
}

} // namespace model
