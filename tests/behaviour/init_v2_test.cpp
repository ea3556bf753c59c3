// The version 2 DXGI_Init against the stand-in: its result codes and the state each leaves, the
// arguments and order of its platform calls, resumption after a failed device step, the fall-back
// to output 0 and the re-selection of an output.
#include <harness.h>

#include <d3dcommon.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace harness;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// The enumerators are kept as plain ints so that they compare directly with the logged call
// arguments and fit in a std::vector<int>.
const int kHardware = D3D_DRIVER_TYPE_HARDWARE, kWarp = D3D_DRIVER_TYPE_WARP,
          kReference = D3D_DRIVER_TYPE_REFERENCE;

// Leaves device creation no type to succeed with. The failures last over several calls of
// DXGI_Init, until standin_clear_faults; EveryCallAtStageZeroStartsWithHardwareAgain relies on
// that when it fails twice on one script.
void failEveryDriver(HRESULT hr)
{
    for (int type : {kHardware, kWarp, kReference})
        standin_fail_driver(type, hr);
}

// A rectangle that still equals this after a call was not written. The four values differ, so a
// partial write shows as well.
const RECT kSentinelRect = {-7777, -6666, -5555, -4444};

// What the three device steps leave: creation yields the device and its context, the query the
// DXGI device, GetParent the adapter. These references stay when another output is selected.
const Held kDeviceObjects = {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_DXGI_DEVICE, 1}, {SI_ADAPTER, 1}};

// The device objects plus one reference of each interface named.
Held deviceObjectsAnd(std::initializer_list<int> ifaces)
{
    Held held = kDeviceObjects;
    // An interface absent from the device objects counts up from zero, so naming it once expects
    // one reference and naming it twice would expect two.
    for (int iface : ifaces)
        ++held[iface];
    return held;
}

RECT rcMonitorOf(int output)
{
    RECT monitor;
    standin_output_rects(output, &monitor, nullptr, nullptr);
    return monitor;
}

// The output index of every entry of the interface that holds a reference, in ledger order.
std::vector<int> heldOutputIndices(int iface)
{
    std::vector<int> indices;
    // Ledger ids run from 1 up to and including the count; 0 serves as the target of calls made on
    // no object. Released entries stay in the ledger with zero references, hence the second
    // condition.
    for (int id = 1; id <= standin_entry_count(); ++id)
        if (standin_entry_iface(id) == iface && standin_entry_refs(id) > 0)
            indices.push_back(standin_entry_index(id));
    return indices;
}

std::vector<int> driverTypesTried()
{
    std::vector<int> types;
    // One entry per attempt in log order, covering only what was logged since the last
    // standin_log_clear.
    for (const StandInCall &call : callsOf(SI_OP_CREATE_DEVICE))
        types.push_back(call.args[1]);
    return types;
}

std::vector<int> indicesEnumerated()
{
    std::vector<int> indices;
    // The index is logged as a signed int, so an index passed as 0xFFFFFFFF reads back as -1.
    for (const StandInCall &call : callsOf(SI_OP_ENUM_OUTPUTS))
        indices.push_back(call.args[0]);
    return indices;
}

class InitV2Test : public Version2Test {
protected:
    long init(int *index, RECT *rect) { return vitrine.initV2(index, rect); }

    // A first selection of `output` among `outputs` succeeds and keeps the index.
    AssertionResult selectsFirst(int outputs, int output, RECT *rect)
    {
        standin_set_outputs(outputs);
        // The call may overwrite the index, so it gets a copy. Asking for output 3 of 2 would
        // return VITRINE_OK with index 0, and the comparison with `output` turns that fall-back
        // into a failure here.
        int index = output;
        long result = init(&index, rect);
        if (result == VITRINE_OK && index == output)
            return AssertionSuccess();
        // Returning the failure instead of asserting lets the caller wrap this in ASSERT_TRUE and
        // stop its own test body, with the call log in the message.
        return AssertionFailure() << "DXGI_Init(" << output << ") of " << outputs
                                  << " outputs returned " << result << " with index " << index
                                  << "\n"
                                  << describeLog();
    }
};

// --- Result codes -------------------------------------------------------------------------------

// What each row of kResultCases does before its call, named for its row.
void positiveSuccessCodesAreSuccess()
{
    standin_fail(SI_OP_QUERY_DXGI_DEVICE, 1, S_FALSE);
    standin_fail(SI_OP_GET_PARENT, 1, DXGI_STATUS_OCCLUDED);
    standin_fail(SI_OP_ENUM_OUTPUTS, 1, S_FALSE);
    standin_fail(SI_OP_OUTPUT_GET_DESC, 1, DXGI_STATUS_MODE_CHANGED);
    standin_fail(SI_OP_QUERY_OUTPUT1, 1, S_FALSE);
}

struct ResultCase {
    const char *name;
    int outputs;
    // Runs after the output count is set and before DXGI_Init is called.
    std::function<void()> fault;
    int indexIn;
    long result;
    // Differs from indexIn only in the row that falls back, where 5 comes back as 0.
    int indexOut;
    int rectFrom; // the output whose rcMonitor is expected; -1: the sentinel stays
    Held held;
    // It is -1 in the rows that hold no output object, where the loop that compares it has nothing
    // to visit.
    int selected; // output index of the held output objects
};

// GoogleTest prints the parameter of a failed case through this operator, which it finds because
// it sits in the namespace of the type. Without it the message would show raw bytes.
std::ostream &operator<<(std::ostream &os, const ResultCase &row) { return os << row.name; }

const ResultCase kResultCases[] = {
    // clang-format off
    {"Output0OfOne",                   1, [] {},                                                           0, VITRINE_OK,                   0, 0,  deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION}), 0},
    {"Output1OfTwo",                   2, [] {},                                                           1, VITRINE_OK,                   1, 1,  deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION}), 1},
    {"PositiveSuccessCodesAreSuccess", 2, positiveSuccessCodesAreSuccess,                                  1, VITRINE_OK,                   1, 1,  deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION}), 1},
    {"EveryDriverTypeFails",           2, [] { failEveryDriver(DXGI_ERROR_UNSUPPORTED); },                 1, VITRINE_INIT_NO_DEVICE,       1, -1, {},                                                        -1},
    {"NoDxgiDevice",                   2, [] { standin_fail(SI_OP_QUERY_DXGI_DEVICE, 1, E_NOINTERFACE); }, 1, VITRINE_INIT_NO_DXGI_DEVICE,  1, -1, {{SI_DEVICE, 1}, {SI_CONTEXT, 1}},                         -1},
    {"NoAdapter",                      2, [] { standin_fail(SI_OP_GET_PARENT, 1, E_FAIL); },               1, VITRINE_INIT_NO_ADAPTER,      1, -1, {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_DXGI_DEVICE, 1}},    -1},
    {"NoOutput0",                      0, [] {},                                                           0, VITRINE_INIT_NO_OUTPUT,       0, -1, kDeviceObjects,                                            -1},
    {"NoDescription",                  2, [] { standin_fail(SI_OP_OUTPUT_GET_DESC, 1, E_FAIL); },          1, VITRINE_INIT_NO_OUTPUT_DESC,  1, -1, deviceObjectsAnd({SI_OUTPUT}),                             1},
    {"NoDescriptionAfterTheFallBack",  2, [] { standin_fail(SI_OP_OUTPUT_GET_DESC, 1, E_FAIL); },          5, VITRINE_INIT_NO_OUTPUT_DESC,  0, -1, deviceObjectsAnd({SI_OUTPUT}),                             0},
    {"BogusMonitorHandle",             2, [] { standin_set_output_monitor(1, SI_MONITOR_BOGUS); },         1, VITRINE_INIT_NO_MONITOR_INFO, 1, -1, deviceObjectsAnd({SI_OUTPUT}),                             1},
    {"GetMonitorInfoAFails",           1, [] { standin_fail(SI_OP_GET_MONITOR_INFO, 1, E_FAIL); },         0, VITRINE_INIT_NO_MONITOR_INFO, 0, -1, deviceObjectsAnd({SI_OUTPUT}),                             0},
    {"NoOutput1",                      2, [] { standin_fail(SI_OP_QUERY_OUTPUT1, 1, E_NOINTERFACE); },     1, VITRINE_INIT_NO_OUTPUT1,      1, 1,  deviceObjectsAnd({SI_OUTPUT}),                             1},
    {"DuplicateOutputFails",           2, [] { standin_fail(SI_OP_DUPLICATE_OUTPUT, 1, E_ACCESSDENIED); }, 1, VITRINE_OK,                   1, 1,  deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1}),                 1},
    // clang-format on
};

class InitResult : public InitV2Test, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(InitResult, LeavesItsStateAndArguments)
{
    const ResultCase &row = GetParam();
    // The count is in place before the fault runs, since a fault may name an output by number, as
    // BogusMonitorHandle does with output 1.
    standin_set_outputs(row.outputs);
    row.fault();
    int index = row.indexIn;
    RECT rect = kSentinelRect;
    EXPECT_EQ(row.result, init(&index, &rect)) << describeLog();
    EXPECT_EQ(row.indexOut, index);
    // A negative rectFrom demands an untouched sentinel. NoOutput1 demands the rectangle of output
    // 1 although the call fails, because the rectangle is written before IDXGIOutput1 is queried.
    EXPECT_EQ(row.rectFrom < 0 ? kSentinelRect : rcMonitorOf(row.rectFrom), rect);
    EXPECT_TRUE(holdsExactly(row.held));
    // holdsExactly has already checked which interfaces are held and how often, so an empty list
    // here cannot hide a missing object. This loop adds which output they belong to, which the
    // counts do not tell.
    for (int iface : {SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})
        for (int held : heldOutputIndices(iface))
            EXPECT_EQ(row.selected, held) << standin_iface_name(iface);
}

INSTANTIATE_TEST_SUITE_P(Cases, InitResult, ::testing::ValuesIn(kResultCases), rowName<ResultCase>);

// --- Platform calls -----------------------------------------------------------------------------

struct DriverCase {
    const char *name;
    // The driver types scripted to fail; the others are left to succeed.
    std::vector<int> failing;
    long result;
    std::vector<int> tried;
};

std::ostream &operator<<(std::ostream &os, const DriverCase &row) { return os << row.name; }

const DriverCase kDeviceCreationCases[] = {
    // clang-format off
    {"HardwareWorks",           {},                             VITRINE_OK,             {kHardware}},
    {"WarpAfterHardware",       {kHardware},                    VITRINE_OK,             {kHardware, kWarp}},
    {"WarpWhileReferenceFails", {kHardware, kReference},        VITRINE_OK,             {kHardware, kWarp}},
    {"OnlyReferenceWorks",      {kHardware, kWarp},             VITRINE_OK,             {kHardware, kWarp, kReference}},
    {"AllFail",                 {kHardware, kWarp, kReference}, VITRINE_INIT_NO_DEVICE, {kHardware, kWarp, kReference}},
    // clang-format on
};

class DeviceCreation : public InitV2Test, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DeviceCreation, TriesHardwareWarpReferenceWithFixedArguments)
{
    const DriverCase &row = GetParam();
    for (int type : row.failing)
        standin_fail_driver(type, E_FAIL);
    int index = 0;
    RECT rect = kSentinelRect;
    EXPECT_EQ(row.result, init(&index, &rect));
    EXPECT_EQ(row.tried, driverTypesTried());
    // Each attempt is checked, not just the successful one, so the arguments may not change
    // between driver types.
    for (const StandInCall &call : callsOf(SI_OP_CREATE_DEVICE)) {
        EXPECT_EQ(0, call.args[0]) << "adapter";
        EXPECT_EQ(0, call.args[2]) << "software module";
        EXPECT_EQ(0, call.args[3]) << "flags";
        EXPECT_EQ(4, call.args[4]) << "feature level count";
        EXPECT_EQ(7, call.args[5]) << "SDK version";
        // These are the D3D_FEATURE_LEVEL values of 11_0, 10_1, 10_0 and 9_1. Their order counts,
        // as D3D11CreateDevice takes the first level in the array that it can provide. The range
        // from args + 6 up to but excluding args + 10 covers the four entries announced by the
        // count.
        EXPECT_EQ((std::vector<int>{0xb000, 0xa100, 0xa000, 0x9100}),
                  std::vector<int>(call.args + 6, call.args + 10));
        EXPECT_EQ(1, call.args[12]) << "ppDevice";
        EXPECT_EQ(1, call.args[14]) << "ppImmediateContext";
    }
    // When all three types fail, nothing at all may be held.
    EXPECT_TRUE(holdsExactly(row.result == VITRINE_OK
                                 ? deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})
                                 : Held{}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceCreation, ::testing::ValuesIn(kDeviceCreationCases),
                         rowName<DriverCase>);

TEST_F(InitV2Test, FirstInitCallsThePlatformInOrderWithTheOutputsObjects)
{
    RECT rect = kSentinelRect;
    ASSERT_TRUE(selectsFirst(2, 1, &rect));

    // Ledger ids identify the objects in the log, so the expected sequence below can say on which
    // object each call was made and not only which function was called.
    const int device = standin_find_entry(SI_DEVICE, 0);
    const int dxgiDevice = standin_find_entry(SI_DXGI_DEVICE, 0);
    const int adapter = standin_find_entry(SI_ADAPTER, 0);
    const int output = standin_find_entry(SI_OUTPUT, 0);
    const int output1 = standin_find_entry(SI_OUTPUT1, 0);
    // Confirms that the entry found is output 1; otherwise the expected sequence would be built
    // around the wrong object.
    ASSERT_EQ(1, standin_entry_index(output));
    // The whole log is compared, so an additional call fails the test just as a missing or
    // misplaced one does. Target 0 marks the two free functions, device creation and
    // GetMonitorInfo.
    EXPECT_EQ(
        (std::vector<std::string>{
            callName(SI_OP_CREATE_DEVICE, 0), callName(SI_OP_QUERY_DXGI_DEVICE, device),
            callName(SI_OP_GET_PARENT, dxgiDevice), callName(SI_OP_ENUM_OUTPUTS, adapter),
            callName(SI_OP_OUTPUT_GET_DESC, output), callName(SI_OP_GET_MONITOR_INFO, 0),
            callName(SI_OP_QUERY_OUTPUT1, output), callName(SI_OP_DUPLICATE_OUTPUT, output1)}),
        loggedCallNames());

    EXPECT_EQ(1, callsOf(SI_OP_GET_PARENT).at(0).args[0]) << "GetParent asks for IDXGIAdapter";
    EXPECT_EQ(1, callsOf(SI_OP_ENUM_OUTPUTS).at(0).args[0]);
    const StandInCall monitorInfo = callsOf(SI_OP_GET_MONITOR_INFO).at(0);
    // The log keeps arguments as ints, so the monitor handle is narrowed the same way before the
    // comparison; in a 64-bit build the upper half is dropped on this side too.
    EXPECT_EQ(static_cast<int>(reinterpret_cast<UINT_PTR>(standin_output_monitor(1))),
              monitorInfo.args[0]);
    // The size of a plain MONITORINFO: 4 bytes of cbSize, two rectangles of 16 and 4 bytes of
    // flags. The larger MONITORINFOEX would give another number.
    EXPECT_EQ(40, monitorInfo.args[1]) << "cbSize";
    // An interface passed as an argument is logged by its ledger id, which shows that the
    // duplication is made with the device created by the same call.
    EXPECT_EQ(device, callsOf(SI_OP_DUPLICATE_OUTPUT).at(0).args[0]);
    EXPECT_EQ(rcMonitorOf(1), rect);
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

// The whole monitor goes to the caller: not the work area, not the description's coordinates.
struct MonitorCase {
    const char *name;
    int output;
};

std::ostream &operator<<(std::ostream &os, const MonitorCase &row) { return os << row.name; }

const MonitorCase kMonitorRectangleCases[] = {
    // clang-format off
    {"Output0", 0},
    {"Output1", 1},
    {"Output2", 2},
    // clang-format on
};

class MonitorRectangle : public InitV2Test, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(MonitorRectangle, IsTheMonitorAreaOfTheSelectedOutput)
{
    const MonitorCase &row = GetParam();
    const int outputs = 3, output = row.output;
    RECT monitor, work, desktop;
    standin_output_rects(output, &monitor, &work, &desktop);
    // The three rectangles have to differ, or the test could not tell which of them was handed to
    // the caller.
    ASSERT_NE(monitor, work);
    ASSERT_NE(monitor, desktop);
    RECT rect = kSentinelRect;
    ASSERT_TRUE(selectsFirst(outputs, output, &rect));
    EXPECT_EQ(monitor, rect);
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

INSTANTIATE_TEST_SUITE_P(Cases, MonitorRectangle, ::testing::ValuesIn(kMonitorRectangleCases),
                         rowName<MonitorCase>);

TEST_F(InitV2Test, RectangleOfARealMonitorIsWhatUser32Reports)
{
    standin_set_output_monitor(0, SI_MONITOR_REAL);
    MONITORINFO info;
    // GetMonitorInfoA fails unless cbSize is set beforehand. The expected rectangle comes from
    // this direct call, so the test needs a machine with a monitor.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(standin_output_monitor(0), &info));
    RECT rect = kSentinelRect;
    ASSERT_TRUE(selectsFirst(1, 0, &rect));
    EXPECT_EQ(info.rcMonitor, rect);
    EXPECT_EQ(static_cast<int>(reinterpret_cast<UINT_PTR>(standin_output_monitor(0))),
              callsOf(SI_OP_GET_MONITOR_INFO).at(0).args[0]);
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

// --- Resumption ---------------------------------------------------------------------------------

struct ResumeCase {
    const char *name;
    std::function<void()> fault;
    long firstResult;
    Held heldAfterFailure;
    // Calls of the device steps made by the second call.
    int creations, dxgiQueries, parentQueries;
};

std::ostream &operator<<(std::ostream &os, const ResumeCase &row) { return os << row.name; }

const ResumeCase kResumptionCases[] = {
    // clang-format off
    {"AfterNoDevice",     [] { failEveryDriver(E_FAIL); },                                 VITRINE_INIT_NO_DEVICE,      {},                                                     1, 1, 1},
    {"AfterNoDxgiDevice", [] { standin_fail(SI_OP_QUERY_DXGI_DEVICE, 1, E_NOINTERFACE); }, VITRINE_INIT_NO_DXGI_DEVICE, {{SI_DEVICE, 1}, {SI_CONTEXT, 1}},                      0, 1, 1},
    {"AfterNoAdapter",    [] { standin_fail(SI_OP_GET_PARENT, 1, E_FAIL); },               VITRINE_INIT_NO_ADAPTER,     {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_DXGI_DEVICE, 1}}, 0, 0, 1},
    // clang-format on
};

class Resumption : public InitV2Test, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(Resumption, CallAfterAFailedDeviceStepResumesAtThatStep)
{
    const ResumeCase &row = GetParam();
    row.fault();
    int index = 0;
    RECT rect = kSentinelRect;
    ASSERT_EQ(row.firstResult, init(&index, &rect));
    EXPECT_TRUE(holdsExactly(row.heldAfterFailure));

    // The fault has to go for the second call to succeed, and the log is emptied so that the
    // counts below belong to that call alone.
    standin_clear_faults();
    standin_log_clear();
    EXPECT_EQ(VITRINE_OK, init(&index, &rect)) << describeLog();
    EXPECT_EQ(row.creations, static_cast<int>(callsOf(SI_OP_CREATE_DEVICE).size()));
    EXPECT_EQ(row.dxgiQueries, static_cast<int>(callsOf(SI_OP_QUERY_DXGI_DEVICE).size()));
    EXPECT_EQ(row.parentQueries, static_cast<int>(callsOf(SI_OP_GET_PARENT).size()));
    // The driver type is checked only where a device was created, because at(0) throws on an empty
    // list. Creation starts over with hardware and does not go on from the last type tried.
    if (row.creations) {
        EXPECT_EQ(kHardware, callsOf(SI_OP_CREATE_DEVICE).at(0).args[1]);
    }
    // The resumed steps work on the objects of the first call.
    if (!callsOf(SI_OP_QUERY_DXGI_DEVICE).empty()) {
        EXPECT_EQ(standin_find_entry(SI_DEVICE, 0), callsOf(SI_OP_QUERY_DXGI_DEVICE).at(0).target);
    }
    // GetParent runs again in each row, so this needs no guard against an empty list.
    EXPECT_EQ(standin_find_entry(SI_DXGI_DEVICE, 0), callsOf(SI_OP_GET_PARENT).at(0).target);
    EXPECT_EQ(rcMonitorOf(0), rect);
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

INSTANTIATE_TEST_SUITE_P(Cases, Resumption, ::testing::ValuesIn(kResumptionCases),
                         rowName<ResumeCase>);

TEST_F(InitV2Test, EveryCallAtStageZeroStartsWithHardwareAgain)
{
    failEveryDriver(E_FAIL);
    int index = 0;
    RECT rect = kSentinelRect;
    ASSERT_EQ(VITRINE_INIT_NO_DEVICE, init(&index, &rect));
    ASSERT_EQ(VITRINE_INIT_NO_DEVICE, init(&index, &rect));
    // Two calls of three attempts each: six entries, with hardware again at the fourth.
    EXPECT_EQ((std::vector<int>{kHardware, kWarp, kReference, kHardware, kWarp, kReference}),
              driverTypesTried());

    standin_clear_faults();
    // Clearing the faults removes those of all types, so the hardware failure is scripted anew
    // afterwards. The third call then has to try hardware once more before it reaches WARP.
    standin_fail_driver(kHardware, E_FAIL);
    standin_log_clear();
    EXPECT_EQ(VITRINE_OK, init(&index, &rect));
    EXPECT_EQ((std::vector<int>{kHardware, kWarp}), driverTypesTried());
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

// --- Fall-back to output 0 ----------------------------------------------------------------------

struct FallBackCase {
    const char *name;
    int outputs;
    int indexIn;
    HRESULT firstEnumFailure; // S_OK: none scripted
    long result;
    // The indices passed to EnumOutputs, in order; a second entry is the fall-back.
    std::vector<int> enumerated;
};

std::ostream &operator<<(std::ostream &os, const FallBackCase &row) { return os << row.name; }

const FallBackCase kFallBackCases[] = {
    // clang-format off
    {"Index3OfTwoOutputs",              2, 3,  S_OK,   VITRINE_OK,             {3, 0}},
    {"IndexMinus1ArrivesAsAllOnes",     2, -1, S_OK,   VITRINE_OK,             {-1, 0}},
    {"AnyFailureOfTheFirstEnumeration", 2, 1,  E_FAIL, VITRINE_OK,             {1, 0}},
    {"Index0IsNotEnumeratedTwice",      0, 0,  S_OK,   VITRINE_INIT_NO_OUTPUT, {0}},
    {"BothEnumerationsFail",            0, 2,  S_OK,   VITRINE_INIT_NO_OUTPUT, {2, 0}},
    // clang-format on
};

class FallBack : public InitV2Test, public ::testing::WithParamInterface<FallBackCase> {};

TEST_P(FallBack, UnknownIndexFallsBackToOutputZero)
{
    const FallBackCase &row = GetParam();
    standin_set_outputs(row.outputs);
    // Rows with S_OK script nothing, so their first enumeration fails only because the index lies
    // beyond the output count.
    if (row.firstEnumFailure != S_OK)
        standin_fail(SI_OP_ENUM_OUTPUTS, 1, row.firstEnumFailure);
    int index = row.indexIn;
    RECT rect = kSentinelRect;
    EXPECT_EQ(row.result, init(&index, &rect));
    // The index is 0 in the failing rows as well: the caller's value is overwritten even if output
    // 0 cannot be had.
    EXPECT_EQ(0, index);
    EXPECT_EQ(row.enumerated, indicesEnumerated());
    const bool selected = row.result == VITRINE_OK;
    EXPECT_EQ(selected ? rcMonitorOf(0) : kSentinelRect, rect);
    // The output index of the held IDXGIOutput1 proves that the selection really ended on output
    // 0, which the result code alone would not show.
    EXPECT_EQ(selected ? std::vector<int>{0} : std::vector<int>{}, heldOutputIndices(SI_OUTPUT1));
    EXPECT_TRUE(holdsExactly(selected ? deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})
                                      : kDeviceObjects));
}

INSTANTIATE_TEST_SUITE_P(Cases, FallBack, ::testing::ValuesIn(kFallBackCases),
                         rowName<FallBackCase>);

// --- Re-selection -------------------------------------------------------------------------------

struct ReselectCase {
    const char *name;
    int first, second; // the outputs selected
};

std::ostream &operator<<(std::ostream &os, const ReselectCase &row) { return os << row.name; }

// Selecting output 1 again is no shortcut: its objects are released and acquired anew like those
// of another output.
const ReselectCase kReselectionCases[] = {
    // clang-format off
    {"Output0Then1", 0, 1},
    {"Output1Then0", 1, 0},
    {"Output1Again", 1, 1},
    // clang-format on
};

class Reselection : public InitV2Test, public ::testing::WithParamInterface<ReselectCase> {};

TEST_P(Reselection, ReleasesTheEarlierObjectsInOrderOnTheSameDevice)
{
    const ReselectCase &row = GetParam();
    RECT rect = kSentinelRect;
    ASSERT_TRUE(selectsFirst(2, row.first, &rect));
    const int adapter = standin_find_entry(SI_ADAPTER, 0);
    // The ids are taken before the second selection, as newestEntry would afterwards find the new
    // objects.
    const int oldDuplication = newestEntry(SI_DUPLICATION);
    const int oldOutput = newestEntry(SI_OUTPUT);
    const int oldOutput1 = newestEntry(SI_OUTPUT1);

    standin_log_clear();
    int index = row.second;
    // Resetting the rectangle matters for Output1Again, where the one left by the first call would
    // already equal the expected one.
    rect = kSentinelRect;
    ASSERT_EQ(VITRINE_OK, init(&index, &rect)) << describeLog();
    EXPECT_EQ(row.second, index);
    const int newOutput = newestEntry(SI_OUTPUT);
    const int newOutput1 = newestEntry(SI_OUTPUT1);
    ASSERT_EQ(row.second, standin_entry_index(newOutput));
    ASSERT_EQ(row.second, standin_entry_index(newOutput1));
    ASSERT_NE(oldDuplication, newestEntry(SI_DUPLICATION));

    // No device step, the earlier duplication before the earlier output before the
    // enumeration, the earlier output interface just before the new one is queried.
    EXPECT_EQ((std::vector<std::string>{
                  callName(SI_OP_RELEASE, oldDuplication), callName(SI_OP_RELEASE, oldOutput),
                  callName(SI_OP_ENUM_OUTPUTS, adapter), callName(SI_OP_OUTPUT_GET_DESC, newOutput),
                  callName(SI_OP_GET_MONITOR_INFO, 0), callName(SI_OP_RELEASE, oldOutput1),
                  callName(SI_OP_QUERY_OUTPUT1, newOutput),
                  callName(SI_OP_DUPLICATE_OUTPUT, newOutput1)}),
              loggedCallNames());
    // The new duplication succeeds at the first attempt, with the earlier one already released.
    EXPECT_EQ(VITRINE_OK, callsOf(SI_OP_DUPLICATE_OUTPUT).at(0).result);
    EXPECT_EQ(0, standin_entry_refs(oldDuplication));
    EXPECT_EQ(rcMonitorOf(row.second), rect);
    EXPECT_EQ(std::vector<int>{row.second}, heldOutputIndices(SI_DUPLICATION));
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

INSTANTIATE_TEST_SUITE_P(Cases, Reselection, ::testing::ValuesIn(kReselectionCases),
                         rowName<ReselectCase>);

struct ReselectFailureCase {
    const char *name;
    std::function<void()> fault;
    long result;
    bool previousKept; // the earlier IDXGIOutput1 is still held and captures go on from it
    Held held;
};

std::ostream &operator<<(std::ostream &os, const ReselectFailureCase &row)
{
    return os << row.name;
}

const ReselectFailureCase kFailedReselectionCases[] = {
    // clang-format off
    {"NoOutput",      [] { standin_fail(SI_OP_ENUM_OUTPUTS, 1, DXGI_ERROR_NOT_FOUND); }, VITRINE_INIT_NO_OUTPUT,       true,  deviceObjectsAnd({SI_OUTPUT1})},
    {"NoOutputDesc",  [] { standin_fail(SI_OP_OUTPUT_GET_DESC, 1, E_FAIL); },            VITRINE_INIT_NO_OUTPUT_DESC,  true,  deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1})},
    {"NoMonitorInfo", [] { standin_set_output_monitor(0, SI_MONITOR_BOGUS); },           VITRINE_INIT_NO_MONITOR_INFO, true,  deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1})},
    {"NoOutput1",     [] { standin_fail(SI_OP_QUERY_OUTPUT1, 1, E_NOINTERFACE); },       VITRINE_INIT_NO_OUTPUT1,      false, deviceObjectsAnd({SI_OUTPUT})},
    // clang-format on
};

class FailedReselection : public InitV2Test,
                          public ::testing::WithParamInterface<ReselectFailureCase> {};

TEST_P(FailedReselection, KeepsThePreviousOutputInterfaceUntilItsQuery)
{
    const ReselectFailureCase &row = GetParam();
    RECT rect = kSentinelRect;
    ASSERT_TRUE(selectsFirst(2, 1, &rect));
    const int previousOutput1 = newestEntry(SI_OUTPUT1);
    standin_log_clear();

    // Scripted only after the first selection, which would otherwise run into the fault itself.
    row.fault();
    int index = 0;
    EXPECT_EQ(row.result, init(&index, &rect)) << describeLog();
    EXPECT_EQ(0, index);
    // The rectangle of output 1 is left over from the first selection and must survive a failure
    // that comes before the rectangle is written. Only the NoOutput1 row has already replaced it
    // with that of output 0.
    EXPECT_EQ(rcMonitorOf(row.previousKept ? 1 : 0), rect);
    EXPECT_EQ(row.previousKept ? 1 : 0, standin_entry_refs(previousOutput1));
    EXPECT_TRUE(holdsExactly(row.held));

    if (row.previousKept) {
        // The next capture duplicates the earlier output and delivers its frames.
        const int duplicationsBefore = static_cast<int>(callsOf(SI_OP_DUPLICATE_OUTPUT).size());
        // A size of 0 by 0 matches no output, so the capture reports the real size and stops
        // there; no pixel buffer is needed.
        int width = 0, height = 0;
        EXPECT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, vitrine.capture(&width, &height, nullptr));
        const std::vector<StandInCall> duplications = callsOf(SI_OP_DUPLICATE_OUTPUT);
        ASSERT_EQ(duplicationsBefore + 1, static_cast<int>(duplications.size()));
        EXPECT_EQ(previousOutput1, duplications.back().target);
        EXPECT_EQ(1, standin_entry_index(duplications.back().target));
        EXPECT_EQ(VITRINE_OK, duplications.back().result);
        EXPECT_EQ(rcMonitorOf(1).right - rcMonitorOf(1).left, width);
        EXPECT_EQ(rcMonitorOf(1).bottom - rcMonitorOf(1).top, height);
    }

    // A later selection that succeeds lets go of everything the earlier ones left.
    standin_clear_faults();
    // The bogus handle was set as a property of the output and not through standin_fail, so it is
    // replaced explicitly before the last selection.
    standin_set_output_monitor(0, SI_MONITOR_SCRIPTED);
    index = 0;
    EXPECT_EQ(VITRINE_OK, init(&index, &rect)) << describeLog();
    EXPECT_EQ(0, standin_entry_refs(previousOutput1));
    EXPECT_EQ(std::vector<int>{0}, heldOutputIndices(SI_OUTPUT));
    EXPECT_EQ(std::vector<int>{0}, heldOutputIndices(SI_OUTPUT1));
    EXPECT_EQ(rcMonitorOf(0), rect);
    // The log was last cleared right after the first selection, so this covers the failed call,
    // the capture and the final selection together.
    for (int op : {SI_OP_CREATE_DEVICE, SI_OP_QUERY_DXGI_DEVICE, SI_OP_GET_PARENT})
        EXPECT_TRUE(callsOf(op).empty()) << standin_op_name(op) << " after the first selection";
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedReselection, ::testing::ValuesIn(kFailedReselectionCases),
                         rowName<ReselectFailureCase>);

// After -16 the new output is held beside the earlier output interface; the next success
// releases each of them once, and the output 0 taken again is a reference of its own.
TEST_F(InitV2Test, SelectionAfterMinus16ReleasesBothLeftoversOnce)
{
    RECT rect = kSentinelRect;
    // Three outputs let the three selections, 1, 0 and 2, each use a different one, so an index
    // tells which call an object came from.
    ASSERT_TRUE(selectsFirst(3, 1, &rect));
    const int previousOutput1 = newestEntry(SI_OUTPUT1);
    // The description is read after the enumeration, so the failed call already holds output 0
    // while the IDXGIOutput1 of output 1 has not been released yet.
    standin_fail(SI_OP_OUTPUT_GET_DESC, 1, E_FAIL);
    int index = 0;
    ASSERT_EQ(VITRINE_INIT_NO_OUTPUT_DESC, init(&index, &rect));
    const int leftOutput = newestEntry(SI_OUTPUT);
    ASSERT_EQ(0, standin_entry_index(leftOutput));

    standin_log_clear();
    index = 2;
    ASSERT_EQ(VITRINE_OK, init(&index, &rect)) << describeLog();
    for (int id : {leftOutput, previousOutput1}) {
        SCOPED_TRACE(entryName(id));
        int releases = 0;
        // The comparison adds 1 for each Release made on this object. A count of one together with
        // zero references left rules out both a leak and a second release.
        for (const StandInCall &call : callsOf(SI_OP_RELEASE))
            releases += call.target == id;
        EXPECT_EQ(1, releases);
        EXPECT_EQ(0, standin_entry_refs(id));
    }
    EXPECT_EQ(std::vector<int>{2}, heldOutputIndices(SI_OUTPUT1));
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

// --- Duplication --------------------------------------------------------------------------------

TEST_F(InitV2Test, FailedDuplicationIsLeftToTheFirstCapture)
{
    // DXGI_Init still returns VITRINE_OK with this failure, which selectsFirst checks; the missing
    // duplication shows only in the held objects.
    standin_fail(SI_OP_DUPLICATE_OUTPUT, 1, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
    RECT rect = kSentinelRect;
    ASSERT_TRUE(selectsFirst(1, 0, &rect));
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1})));

    standin_log_clear();
    int width = 0, height = 0;
    // The capture creates the duplication first and then reports the size, since 0 by 0 does not
    // match the output.
    EXPECT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, vitrine.capture(&width, &height, nullptr));
    const std::vector<StandInCall> duplications = callsOf(SI_OP_DUPLICATE_OUTPUT);
    ASSERT_EQ(1u, duplications.size());
    EXPECT_EQ(standin_find_entry(SI_OUTPUT1, 0), duplications[0].target);
    EXPECT_EQ(standin_find_entry(SI_DEVICE, 0), duplications[0].args[0]);
    EXPECT_TRUE(holdsExactly(deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION})));
}

// The held frame ends with its duplication: no ReleaseFrame, and the output can be duplicated
// anew at once.
TEST_F(InitV2Test, InitWhileAFrameIsHeldReleasesTheDuplicationWithIt)
{
    RECT rect = kSentinelRect;
    ASSERT_TRUE(selectsFirst(1, 0, &rect));
    // Passing the size of the output makes the capture deliver a frame instead of
    // VITRINE_CAPTURE_SIZE_CHANGED. The buffer takes 4 bytes per pixel.
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<unsigned char> buffer(width * height * 4);
    ASSERT_EQ(VITRINE_OK, vitrine.capture(&width, &height, buffer.data())) << describeLog();
    const int heldDuplication = newestEntry(SI_DUPLICATION);

    standin_log_clear();
    int index = 0;
    ASSERT_EQ(VITRINE_OK, init(&index, &rect)) << describeLog();
    EXPECT_TRUE(callsOf(SI_OP_RELEASE_FRAME).empty());
    // The release of the duplication has to be the very first call in the log, with nothing done
    // about the frame before it.
    EXPECT_EQ(callName(SI_OP_RELEASE, heldDuplication), loggedCallNames().at(0));
    EXPECT_EQ(VITRINE_OK, callsOf(SI_OP_DUPLICATE_OUTPUT).at(0).result);
    EXPECT_TRUE(noViolations());
    // The staging texture made by the capture is kept through the second DXGI_Init, so it is
    // expected beside the newly acquired objects.
    EXPECT_TRUE(holdsExactly(
        deviceObjectsAnd({SI_OUTPUT, SI_OUTPUT1, SI_DUPLICATION, SI_STAGING_TEXTURE})));
}

} // namespace
