#include "runner.h"

#include <d3dcommon.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace model {
namespace {

// Indexed by Step::kind, so the order must follow the enumerators. describe() prints these names
// as source, so each must also be spelled like its enumerator.
const char *const kindNames[] = {"Init",       "Capture",    "Pause",
                                 "SetOutputs", "SetDesktop", "SetMonitor",
                                 "QueueFrame", "QueueWait",  "SetPitch"};

// Turns the operation list into the enumerators' own spellings, for printing faults as source. The
// leading "0" fills the slot of operation 0, so that an operation's number is its index.
#define OP_IDENTIFIER(enumerator, name) #enumerator,
const char *const opIdentifiers[SI_OP_COUNT] = {"0", STANDIN_OPS(OP_IDENTIFIER)};

struct NamedCode {
    HRESULT hr;
    const char *name;
};
// Serves both as the name table of hrName() and as the pool that Generator::pick() draws from.
// Adding or moving an entry therefore changes which steps a given seed produces.
const NamedCode failureCodes[] = {
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {DXGI_ERROR_UNSUPPORTED, "DXGI_ERROR_UNSUPPORTED"},
    {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE"},
    {DXGI_ERROR_DEVICE_REMOVED, "DXGI_ERROR_DEVICE_REMOVED"},
    {DXGI_ERROR_NOT_FOUND, "DXGI_ERROR_NOT_FOUND"},
    {DXGI_ERROR_INVALID_CALL, "DXGI_ERROR_INVALID_CALL"},
    {DXGI_ERROR_ACCESS_LOST, "DXGI_ERROR_ACCESS_LOST"},
    {DXGI_ERROR_WAIT_TIMEOUT, "DXGI_ERROR_WAIT_TIMEOUT"},
};
// Success codes other than S_OK: armed as a "fault", they must pass as success.
const NamedCode successCodes[] = {{S_FALSE, "S_FALSE"},
                                  {DXGI_STATUS_OCCLUDED, "DXGI_STATUS_OCCLUDED"}};

// Gives a code as a C++ expression, because describe() pastes it into source. A code in neither
// table becomes a cast: 0x80004001 prints as static_cast<HRESULT>(0x80004001u), which takes 34 of
// the 40 bytes with its terminator.
std::string hrName(long hr)
{
    if (hr == S_OK)
        return "S_OK";
    for (const NamedCode &code : failureCodes)
        if (code.hr == hr)
            return code.name;
    for (const NamedCode &code : successCodes)
        if (code.hr == hr)
            return code.name;
    char text[40];
    std::snprintf(text, sizeof text, "static_cast<HRESULT>(0x%08lXu)",
                  static_cast<unsigned long>(hr));
    return text;
}

std::string driverName(int type)
{
    switch (type) {
    case D3D_DRIVER_TYPE_HARDWARE:
        return "D3D_DRIVER_TYPE_HARDWARE";
    case D3D_DRIVER_TYPE_WARP:
        return "D3D_DRIVER_TYPE_WARP";
    case D3D_DRIVER_TYPE_REFERENCE:
        return "D3D_DRIVER_TYPE_REFERENCE";
    default:
        return std::to_string(type);
    }
}

// INT_MIN needs its name: in source, -2147483648 is a minus applied to 2147483648, which does not
// fit an int.
std::string intLiteral(int value) { return value == INT_MIN ? "INT_MIN" : std::to_string(value); }

// The argument of a logged call that the model predicts.
int loggedArgument(const StandInCall &call)
{
    // Must agree with the argument the model records for the same operation. Operations whose
    // argument does not matter give 0 here, the default of Model::call().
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
    size_t m = 0;
    for (const Call &call : expected) {
        // An optional call is compared by operation alone and moves m by one or by nothing. With
        // A, optional B, C expected, both "A B C" and "A C" match.
        if (call.second == kOptionalCall)
            m += m < made.size() && made[m].first == call.first;
        else if (m < made.size() && made[m] == call)
            ++m;
        else
            return false;
    }
    // Calls left over here are ones the library made beyond those the model expects.
    return m == made.size();
}

std::string describeCalls(const std::vector<Call> &calls)
{
    std::ostringstream text;
    for (const Call &call : calls)
        text << " " << standin_op_name(call.first) << "(" << call.second << ")";
    return text.str();
}

// Bytes the caller's buffer holds before a call, so that any write shows.
const std::vector<unsigned char> &pattern(size_t size)
{
    // Byte i depends on i alone, so growing the vector leaves the bytes handed out earlier
    // unchanged. It starts 0x5A, 0x79, and it may be longer than the size asked for, so callers
    // must bound what they read.
    static std::vector<unsigned char> bytes;
    for (size_t i = bytes.size(); i < size; ++i)
        bytes.push_back(static_cast<unsigned char>(i * 31 + 0x5A));
    return bytes;
}
// The least number of guard bytes on either side of the caller's buffer.
const size_t kGuard = 64;

// The step being run, for a report when the process crashes.
struct {
    int version;
    // 0 while run() replays a given sequence, otherwise the seed that runRandom() was given.
    uint32_t seed;
    size_t step;
} current;

// An exception filter receives nothing but the exception, which is why the running step is kept in
// a global. The return value lets the process end after the message, so the message is flushed
// first.
LONG WINAPI reportCrash(EXCEPTION_POINTERS *exception)
{
    std::fprintf(stderr, "model test crashed (exception 0x%08lX) in version %d, seed %u, step %u\n",
                 exception->ExceptionRecord->ExceptionCode, current.version, current.seed,
                 static_cast<unsigned>(current.step));
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

class Session {
public:
    Session(int version, Stats *stats) : model_(version), stats_(stats)
    {
        // The filter belongs to the process, so installing it again for each session does no harm.
        SetUnhandledExceptionFilter(reportCrash);
        current.version = version;
    }
    ~Session()
    {
        if (stats_) {
            // Ledger ids start at 1. The counts are read before the unload, so they show what the
            // library holds while it is still loaded.
            for (int id = 1; id <= standin_entry_count(); ++id)
                stats_->referencesHeldAtEnd += standin_entry_refs(id);
            stats_->referencesTaken += standin_references_taken();
            ++stats_->sequences;
        }
        library_.unload();
    }
    bool start(std::string &why)
    {
        standin_reset();
        if (harness::loadOnStandIn(library_, model_.version()))
            return true;
        why = "cannot load " + harness::libraryPath(model_.version());
        return false;
    }
    bool apply(const Step &step, size_t index, std::string &why);
    const Model &model() const { return model_; }

private:
    bool callInit(const Step &step, std::string &why);
    bool callCapture(const Step &step, size_t index, std::string &why);
    void arm(const Step &step);
    void count(const Step &step, const Faults &faults);
    bool checkCalls(std::string &why);
    bool checkLedger(std::string &why);

    harness::LoadedBuild library_;
    harness::ConventionBreaches breaches_; // of this run's calls, judged step by step
    Model model_;
    // Not owned; null when nothing is to be counted, as in the replays that reduce() makes.
    Stats *stats_;
};

// Must run before the model or the library acts on the step: it empties both call logs, which
// checkCalls() then compares. The callers disarm right after the library call, so a fault the step
// never reached cannot strike a later one.
void Session::arm(const Step &step)
{
    for (const Fault &fault : step.faults)
        standin_fail(fault.op, fault.nth, fault.hr);
    for (const DriverFault &driver : step.drivers)
        standin_fail_driver(driver.type, driver.hr);
    standin_log_clear();
    model_.clearCalls();
}

void Session::count(const Step &step, const Faults &faults)
{
    if (!stats_)
        return;
    auto add = [this](std::string name, HRESULT hr, bool hit) {
        // Success codes are tallied under a name of their own, so the report shows that they were
        // reached too.
        if (SUCCEEDED(hr))
            name += " (success code)";
        ++stats_->armed[name];
        // Adding false still creates the entry, with a count of 0.
        stats_->hit[name] += hit;
    };
    for (size_t i = 0; i < step.faults.size(); ++i)
        add(standin_op_name(step.faults[i].op), step.faults[i].hr, faults.hit(i));
    for (size_t i = 0; i < step.drivers.size(); ++i)
        add("driver " + driverName(step.drivers[i].type), step.drivers[i].hr, faults.driverHit(i));
}

bool Session::apply(const Step &step, size_t index, std::string &why)
{
    // Set before anything else, so that a crash inside the step is reported under its index.
    current.step = index;
    if (stats_) {
        ++stats_->steps;
        ++stats_->stepKinds[kindNames[step.kind]];
    }
    switch (step.kind) {
    case Init:
        return callInit(step, why);
    case Capture:
        return callCapture(step, index, why);
    case Pause:
        // A pause returns nothing and writes to no argument, so the platform calls and the ledger
        // are all there is to compare.
        arm(step);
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
        // The model is not told, because the pitch must not change anything it predicts.
        // callCapture() expects tightly packed rows whatever the pitch is.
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
    // The library and the model each get their own copy of the arguments, so what they leave
    // behind can be compared.
    int index = step.a, modelIndex = step.a;
    // The four fields start with different values, so a field written against the model's
    // prediction, or one left alone, shows.
    RECT rect = {0x7A7A0001, 0x7A7A0002, 0x7A7A0003, 0x7A7A0004}, modelRect = rect;
    arm(step);
    long expected = model_.init(faults, modelIndex, modelRect);
    // Version 1 takes no arguments, so index and rect keep their starting values and the model
    // must leave its copies alone as well.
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
    // The calls and the ledger are looked at only when the results agree, so why describes the
    // first kind of difference found.
    return why.empty() && checkCalls(why) && checkLedger(why);
}

bool Session::callCapture(const Step &step, size_t index, std::string &why)
{
    Faults faults(step.faults, step.drivers);
    int width = step.a, height = step.b, modelWidth = width, modelHeight = height;
    // Computed in 64 bits, since even INT_MAX x INT_MAX fits there. A side of zero or less gives
    // an area of 0.
    long long area = width > 0 && height > 0 ? static_cast<long long>(width) * height : 0;
    // Above 4,194,304 pixels no buffer of the stated size is allocated and all of the storage
    // counts as guard. The generator's largest frame, 1100 x 800, is 880,000 pixels and stays well
    // below.
    size_t bytes = area <= (1 << 22) ? static_cast<size_t>(area) * 4 : 0;
    // Guard bytes on both sides, after the buffer at least as many as the next frame has, so
    // that a copy of the frame into a buffer laid out for another size shows rather than
    // crashes; the buffer's alignment varies from step to step.
    Size frame = model_.nextFrameSize();
    size_t offset = kGuard + index % 16;
    // For a 4 x 6 buffer (96 bytes) and a next frame of 12 x 9 (432 bytes) the guard is 432 - 96 +
    // 64 = 400 bytes, so the whole frame would still land inside the storage. A frame no larger
    // than the buffer leaves the guard at 64. The frame size has to be asked for before the
    // model's capture moves on.
    size_t guard =
        std::max(bytes, static_cast<size_t>(frame.width) * frame.height * 4) - bytes + kGuard;
    const std::vector<unsigned char> &before = pattern(offset + bytes + guard);
    // The pattern may be longer than this step needs, so the copy stops at the size computed here.
    std::vector<unsigned char> storage(before.begin(), before.begin() + offset + bytes + guard);
    // A non-zero c asks for a null buffer. The storage exists all the same and must come through
    // unchanged.
    unsigned char *buffer = step.c ? nullptr : storage.data() + offset;

    arm(step);
    bool written = false;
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
    // The expected pixels below are computed from the sequence number, so both sides must agree on
    // it first.
    if (standin_frame_sequence() != model_.frameSequence())
        problem << "frame sequence " << standin_frame_sequence() << ", the model "
                << model_.frameSequence() << "\n";
    // The bytes that must hold the frame: the whole buffer if the model says it was written,
    // otherwise none.
    size_t filled = written && result == expected ? bytes : 0;
    if (stats_ && filled >= (1u << 20))
        ++stats_->largeFrames;
    if (stats_ && written && result == expected && model_.frameInfo() != SI_INFO_PRESENTED)
        ++stats_
              ->framesCopied[model_.frameInfo() == SI_INFO_POINTER_ONLY ? "only the pointer moved"
                                                                        : "frame info of garbage"];
    // Skipped once a problem is noted, and ended by the first wrong pixel, so the report names one
    // pixel rather than thousands. Rows are packed: at width 12, byte 100 belongs to pixel 25,
    // which is (1,2).
    for (size_t i = 0; i < filled && problem.str().empty(); i += 4) {
        size_t pixel = i / 4;
        UINT got;
        // Copied out because the offset varies with the step index and the pixel may not be
        // aligned for a UINT.
        std::memcpy(&got, &storage[offset + i], 4);
        UINT want = standin_pixel(static_cast<UINT>(pixel % width),
                                  static_cast<UINT>(pixel / width), standin_frame_sequence());
        if (got != want)
            problem << "pixel (" << pixel % width << "," << pixel / width << ") reads 0x"
                    << std::hex << got << ", expected 0x" << want << std::dec << "\n";
    }
    // Reports the range relative to the caller's buffer, so the front guard has negative
    // positions: with an offset of 70 it runs from -70 to 0.
    auto untouched = [&](size_t from, size_t to) {
        if (problem.str().empty() && std::memcmp(&storage[from], &before[from], to - from) != 0)
            problem << "buffer bytes " << static_cast<long>(from - offset) << " to "
                    << static_cast<long>(to - offset) << " (of " << bytes << ") were written\n";
    };
    untouched(0, offset);
    // Starts after the delivered bytes, so when no frame was delivered this covers the caller's
    // buffer as well as the guard behind it.
    untouched(offset + filled, storage.size());
    why = problem.str();
    return why.empty() && checkCalls(why) && checkLedger(why);
}

bool Session::checkCalls(std::string &why)
{
    std::vector<Call> made;
    for (int i = 0; i < standin_log_count(); ++i) {
        const StandInCall *call = standin_log(i);
        // Releases are left out of the comparison: the order in which the library drops references
        // is its own affair, and checkLedger() looks at what remains held.
        if (call->op != SI_OP_RELEASE)
            made.push_back({call->op, loggedArgument(*call)});
    }
    if (matches(made, model_.calls()))
        return true;
    why = "platform calls:" + describeCalls(made) +
          "\nthe model's:   " + describeCalls(model_.calls()) + "\n";
    return false;
}

bool Session::checkLedger(std::string &why)
{
    ::testing::AssertionResult kept = breaches_.take();
    // Taken from breaches_ after each library call, so a breach is reported with the step that
    // caused it.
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
    // An id of 0 means that no object of the kind is held. Whether one should be was settled by
    // holdsExactly(); what follows checks that those held belong to the right output and have the
    // right size.
    int output = 0, output1 = 0, duplication = 0, staging = 0;
    for (int id = standin_entry_count(); id >= 1; --id) {
        // Entries with no references left stay in the ledger and are passed over.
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

// --- Random generation ----------------------------------------------------------------------

class Generator {
public:
    // A seed gives the same steps only while the draws keep their number and order, so one extra
    // draw changes everything after it. The standard leaves the distributions' algorithms to the
    // library, so another standard library may give other steps for the same seed.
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
    // About one fault in twelve is a success code, which the library must treat as success.
    HRESULT faultCode() { return chance(0.08) ? pick(successCodes) : pick(failureCodes); }
    void maybe(Step &step, int op, double p, int maxNth = 1)
    {
        // The elements of a braced list are evaluated left to right, so nth is drawn before the
        // code with any compiler.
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
    // All four desktops get a size, although at most three outputs exist yet, because a later
    // SetOutputs step can raise the count to four.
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
    // Indexes by weight: 55 for an existing output (0 if there are none), 10 for the first one
    // past the end, 10 negative, 10 far too large, and 15 from 0 to 3 whether or not that output
    // exists.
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
    // At 0.45 all three driver types get a fault in about 9 of 100 calls (0.45 cubed), at 0.25 in
    // between 1 and 2.
    double driverFault = model.version() == 1 ? 0.25 : creates ? 0.45 : 0.03;
    const int drivers[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                           D3D_DRIVER_TYPE_REFERENCE};
    for (int type : drivers)
        if (chance(driverFault))
            step.drivers.push_back({type, faultCode()});
    // The faulted call may be the first, second or third, since one init can try three driver
    // types.
    maybe(step, SI_OP_CREATE_DEVICE, creates ? 0.1 : 0.02, 3);
    maybe(step, SI_OP_QUERY_DXGI_DEVICE, 0.1);
    maybe(step, SI_OP_GET_PARENT, 0.1);
    maybe(step, SI_OP_ENUM_OUTPUTS, 0.1, 2);
    // Version 1's init has no rectangle to fill, so faults on the calls that find the monitor's
    // rectangle are armed for version 2 alone.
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
    // False when the next capture is expected to get no frame. The branches that need a frame size
    // are then skipped and their rolls fall through, so the size query takes 70 of 100 instead of
    // 10.
    bool known = next.width > 0;
    int roll = uniform(0, 99);
    if (known && roll < 60) {
        step.a = next.width;
        step.b = next.height;
    } else if (roll < 70) {
        step.c = chance(0.7); // the size-query call: nothing to write into
    } else if (known && roll < 77) {
        // Off by one on at least one side: if the width comes out unchanged, the height is moved.
        // A side of 1 can become 0 here.
        step.a = next.width + (chance(0.5) ? uniform(-1, 1) : 0);
        step.b = next.height + (step.a == next.width ? (chance(0.5) ? 1 : -1) : 0);
    } else if (roll < 84) {
        const int negative[] = {-1, -40, INT_MIN};
        step.a = chance(0.5) ? negative[uniform(0, 2)] : uniform(1, 40);
        // At least one side ends up negative: a positive width forces a negative height.
        step.b = step.a > 0 || chance(0.5) ? negative[uniform(0, 2)] : uniform(1, 30);
    } else if (known && roll < 88) {
        // The sides swapped: the same number of bytes in another shape, which the library can tell
        // only by comparing both sides. For a square frame it is simply the right size.
        step.a = next.height;
        step.b = next.width;
    } else if (roll < 91) {
        // Sizes whose byte count overflows an int, even at a height of 1.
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
        // Half of these are time-outs, a quarter lost access, and the last quarter any code
        // faultCode() gives.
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
        // One change in ten sets both sides to 0, a desktop that yields no new frames.
        Size size = chance(0.1) ? Size() : smallSize();
        return {SetDesktop, uniform(0, 3), size.width, size.height};
    }
    if (roll < 11)
        return {SetMonitor, uniform(0, 3), chance(0.5)};
    // Caps the queue at three waits, so that scripted outcomes do not crowd out the desktop's own
    // frames. A pause takes the step's place.
    if (model.queuedWaits() >= 3)
        return {Pause};
    if (roll < 16) {
        // Nearly a third of the queued frames repeat the size expected next, so that the staging
        // texture gets reused; the rest mostly force a new one. With no frame expected the size is
        // 0 and another is drawn.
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
    // Half of the failing waits still hand out a resource, so both forms of failure are exercised.
    return {QueueWait, static_cast<int>(waits[uniform(0, 4)]), chance(0.5)};
}

} // namespace

// Sums each counter and each map entry. A counter added to Stats needs a line here too, or it is
// lost when tallies are merged.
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
        // Looked up with find because the report is const; a name without an entry counts as 0
        // hits.
        auto found = hit.find(entry.first);
        text << "    " << entry.first << " " << entry.second << " / "
             << (found == hit.end() ? 0 : found->second) << "\n";
    }
    text << "  stand-in changes:";
    for (auto &entry : environment)
        text << " " << entry.first << " " << entry.second;
    text << "\n  references taken " << referencesTaken << ", released "
         << referencesTaken - referencesHeldAtEnd << ", held by the library at the ends "
         << referencesHeldAtEnd << "\n";
    return text.str();
}

// Plays a fixed sequence in a new session and stops at the first step that fails. If the library
// does not load, no step has run and the message holds the reason.
Outcome run(int version, const Sequence &steps, Stats *stats)
{
    Outcome outcome;
    current.seed = 0;
    Session session(version, stats);
    if (!session.start(outcome.message)) {
        outcome.ok = false;
        return outcome;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!session.apply(steps[i], i, outcome.message)) {
            outcome.ok = false;
            outcome.step = i;
            return outcome;
        }
    }
    return outcome;
}

// On failure steps holds the sequence up to and including the failing step, ready for run() or
// reduce().
Outcome runRandom(int version, uint32_t seed, size_t length, Sequence &steps, Stats *stats)
{
    Outcome outcome;
    Generator generator(seed);
    current.seed = seed;
    Session session(version, stats);
    steps = generator.opening();
    if (!session.start(outcome.message)) {
        outcome.ok = false;
        return outcome;
    }
    // The 6 is the length of the opening, which does not count towards length.
    for (size_t i = 0; i < length + 6; ++i) {
        // Drawn only now, because next() looks at the state the model reached after the previous
        // step.
        if (i >= steps.size())
            steps.push_back(generator.next(session.model()));
        if (!session.apply(steps[i], i, outcome.message)) {
            outcome.ok = false;
            outcome.step = i;
            // Cuts anything only for a failure within the opening, whose six steps were all added
            // beforehand.
            steps.resize(i + 1);
            return outcome;
        }
    }
    return outcome;
}

// Expects a sequence that fails when replayed. A shorter candidate replaces it only if it fails
// too, so the result still fails, though perhaps with another message than the original: any
// failure counts.
Sequence reduce(int version, Sequence steps)
{
    auto fails = [version](const Sequence &candidate) { return !run(version, candidate).ok; };
    // ddmin over the steps: try to drop each of n chunks, halving the chunks when none can go.
    size_t chunks = 2;
    while (steps.size() >= 2) {
        // Rounded up so that the chunks cover all steps: 10 steps in 4 chunks give a size of 3,
        // that is 3, 3, 3 and 1.
        size_t size = (steps.size() + chunks - 1) / chunks;
        bool dropped = false;
        for (size_t start = 0; start < steps.size(); start += size) {
            Sequence candidate(steps.begin(), steps.begin() + start);
            candidate.insert(candidate.end(), steps.begin() + std::min(start + size, steps.size()),
                             steps.end());
            if (fails(candidate)) {
                steps = candidate;
                // One chunk is gone, so one fewer keeps the chunk size about the same. The scan
                // restarts because steps has just been replaced.
                chunks = std::max<size_t>(chunks - 1, 2);
                dropped = true;
                break;
            }
        }
        if (!dropped) {
            // The chunks were single steps already and none could go, so no step can be dropped on
            // its own.
            if (chunks >= steps.size())
                break;
            chunks = std::min(chunks * 2, steps.size());
        }
    }
    // Then every fault that the failure does not need.
    for (Step &step : steps) {
        // Goes from the back, so an erased fault does not shift those still to be tried. step
        // refers into steps, so fails() replays the sequence without that fault, and the saved
        // copy restores it if the failure disappears.
        for (size_t i = step.faults.size(); i-- > 0;) {
            Step kept = step;
            step.faults.erase(step.faults.begin() + i);
            if (!fails(steps))
                step = kept;
        }
        for (size_t i = step.drivers.size(); i-- > 0;) {
            Step kept = step;
            step.drivers.erase(step.drivers.begin() + i);
            if (!fails(steps))
                step = kept;
        }
    }
    return steps;
}

// Writes the step as a braced initialiser that compiles in the table of fixed cases, such as
// {Capture, 37, 15}.
std::string describe(const Step &step)
{
    std::ostringstream text;
    text << "{" << kindNames[step.kind];
    bool library = step.kind == Init || step.kind == Capture || step.kind == Pause;
    // Trailing zero fields are dropped. With faults all three are written, because the fault lists
    // come after them, as in {Capture, 12, 9, 0, {{SI_OP_UNMAP, 1, E_FAIL}}}.
    int fields = !step.faults.empty() || !step.drivers.empty() ? 3
                 : step.c                                      ? 3
                 : step.b                                      ? 2
                 : step.a                                      ? 1
                                                               : 0;
    const int values[] = {step.a, step.b, step.c};
    for (int i = 0; i < fields; ++i)
        text << ", "
             << (step.kind == QueueWait && i == 0 ? hrName(values[i]) : intLiteral(values[i]));
    // Faults on other kinds of step are not printed, since apply() arms them for library calls
    // only.
    if (library && (!step.faults.empty() || !step.drivers.empty())) {
        text << ", {";
        for (size_t i = 0; i < step.faults.size(); ++i)
            text << (i ? ", " : "") << "{" << opIdentifiers[step.faults[i].op] << ", "
                 << step.faults[i].nth << ", " << hrName(step.faults[i].hr) << "}";
        // The list is closed even when it is empty: a step with driver faults alone needs the {}
        // to keep its place before them.
        text << "}";
        if (!step.drivers.empty()) {
            text << ", {";
            for (size_t i = 0; i < step.drivers.size(); ++i)
                text << (i ? ", " : "") << "{" << driverName(step.drivers[i].type) << ", "
                     << hrName(step.drivers[i].hr) << "}";
            text << "}";
        }
    }
    text << "}";
    return text.str();
}

// Formats a whole row for fixedCases() in model_test.cpp, in the order name, version, steps.
std::string asCode(int version, const Sequence &steps, const std::string &name)
{
    std::ostringstream text;
    text << "    {\"" << name << "\", " << version << ", {\n";
    for (const Step &step : steps)
        text << "        " << describe(step) << ",\n";
    text << "    }},\n";
    return text.str();
}

} // namespace model
