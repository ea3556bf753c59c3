// The version 1 DXGI_Init against the stand-in: its result codes and what each leaves held, the
// exact platform calls of a successful call, the driver-type fall-back, output 0 only, and the
// start over that a repeated call makes.
#include <harness.h>

#include <d3dcommon.h>

#include <algorithm>
#include <ostream>

using namespace harness;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

// What a call holds once it has got as far as the output interface, and once it has a device
// but failed on the way to the output.
const Held kSelected = {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_OUTPUT1, 1}, {SI_DUPLICATION, 1}};
const Held kDeviceOnly = {{SI_DEVICE, 1}, {SI_CONTEXT, 1}};

// Works on its own copy, so the shared constants can serve as a base: with(kSelected,
// SI_STAGING_TEXTURE) is what the tests expect to be held after a first successful capture.
Held with(Held held, int iface)
{
    ++held[iface];
    return held;
}

// The interfaces a call obtains on the way to the output and never keeps, in that order.
const int kTemporaries[] = {SI_DXGI_DEVICE, SI_ADAPTER, SI_OUTPUT};

// The first `obtained` temporaries were handed out once each and are all released again; the
// others were never handed out.
AssertionResult temporariesReleased(int obtained)
{
    // Collects a line for each temporary that is off instead of stopping at the first, and is
    // returned only when one of them was.
    AssertionResult failure = AssertionFailure();
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        // The second argument picks among the entries of one interface, counted from 0. An id of 0
        // means there is no such entry, so taken and refs then count as 0 rather than being looked
        // up.
        int id = standin_find_entry(kTemporaries[i], 0);
        // With obtained 1, as in the NoAdapter case, the DXGI device must have been taken once,
        // and the adapter and output not at all.
        int expectedTaken = i < obtained ? 1 : 0;
        int taken = id ? standin_entry_taken(id) : 0;
        int refs = id ? standin_entry_refs(id) : 0;
        // The last condition rejects a second entry of the same interface, which the counts of the
        // first entry would not reveal.
        if (taken != expectedTaken || refs != 0 || standin_find_entry(kTemporaries[i], 1)) {
            ok = false;
            failure << standin_iface_name(kTemporaries[i]) << ": taken " << taken << ", held "
                    << refs << ", expected taken " << expectedTaken << "\n";
        }
    }
    return ok ? AssertionSuccess() : failure;
}

// Each of these interfaces has exactly one ledger entry, which onlyEntry then names.
AssertionResult oneEntryEach(std::initializer_list<int> ifaces)
{
    for (int iface : ifaces)
        if (!standin_find_entry(iface, 0) || standin_find_entry(iface, 1))
            return AssertionFailure() << "not one entry of " << standin_iface_name(iface);
    return AssertionSuccess();
}

// Assert oneEntryEach first: without it, a missing entry comes back as 0 and a duplicate goes
// unnoticed, because just the first entry is looked up.
int onlyEntry(int iface) { return standin_find_entry(iface, 0); }

// Held as int so that they can fill the vectors of DriverCase and be compared with recorded call
// arguments.
const int kHardware = D3D_DRIVER_TYPE_HARDWARE, kWarp = D3D_DRIVER_TYPE_WARP,
          kReference = D3D_DRIVER_TYPE_REFERENCE;

// Every attempt passes the same arguments; only the driver type changes.
AssertionResult createsDeviceWith(const StandInCall &call, int driverType)
{
    // The index is the position in the recorded call's args. The rows named "given" or "out"
    // expect 1 for a pointer that was passed and 0 for null.
    struct Arg {
        const char *name;
        int index;
        int value;
    };
    // The four feature levels are the Direct3D values for 11_0, 10_1, 10_0 and 9_1. Their order
    // matters, because D3D11CreateDevice takes the first level in the list that it can provide.
    const Arg args[] = {
        {"adapter given", 0, 0},         {"driver type", 1, driverType},
        {"software module given", 2, 0}, {"flags", 3, 0},
        {"feature level count", 4, 4},   {"SDK version", 5, 7},
        {"feature level 1", 6, 0xb000},  {"feature level 2", 7, 0xa100},
        {"feature level 3", 8, 0xa000},  {"feature level 4", 9, 0x9100},
        {"device out", 12, 1},           {"context out", 14, 1},
    };
    AssertionResult failure = AssertionFailure();
    bool ok = true;
    for (const Arg &arg : args) {
        if (call.args[arg.index] != arg.value) {
            ok = false;
            failure << arg.name << " is " << call.args[arg.index] << ", expected " << arg.value
                    << "\n";
        }
    }
    return ok ? AssertionSuccess() : failure;
}

// Output 0's frame size, which the stand-in's frames have by default.
void frameSize(int *width, int *height)
{
    // The right and bottom edges of a RECT lie just outside it, so the plain differences are the
    // size, with no 1 to add.
    RECT monitor;
    standin_output_rects(0, &monitor, nullptr, nullptr);
    *width = monitor.right - monitor.left;
    *height = monitor.bottom - monitor.top;
}

// Fixture for the version 1 tests that also need a capture. The parameterized suites DriverTypes,
// OnlyOutputZero and RepeatedInit derive from it too, while InitResult needs no capture and builds
// on Version1Test directly.
class InitV1 : public Version1Test {
protected:
    // A capture of the right size that delivers a frame, which stays held afterwards.
    AssertionResult capturesAFrame()
    {
        int width = 0, height = 0;
        frameSize(&width, &height);
        // Four bytes per pixel, so a 1920 by 1080 frame would need 8,294,400 bytes. The contents
        // are not examined here; only the result code counts.
        std::vector<unsigned char> buffer(width * height * 4, 0xCD);
        int result = vitrine.capture(&width, &height, buffer.data());
        if (result == VITRINE_OK)
            return AssertionSuccess();
        return AssertionFailure() << "DXGI_Capture returned " << result << "\n" << describeLog();
    }
};

// --- Result codes ---

struct InitCase {
    const char *name;
    void (*arrange)();
    long result;
    Held held;
    int temporaries; // how many of kTemporaries the call obtained
};

// Lets GoogleTest print the row's name as the parameter in its messages instead of a dump of its
// bytes.
std::ostream &operator<<(std::ostream &os, const InitCase &row) { return os << row.name; }

// The failing rows follow the steps of the call, each stopping at a later step than the row
// before. NoOutput1 still expects three temporaries, because the output itself was obtained before
// the query on it failed.
const InitCase kInitCases[] = {
    {"Succeeds", [] {}, VITRINE_OK, kSelected, 3},
    {"NoDriverType",
     [] {
         // Three different failure codes, one per driver type: whichever code an attempt fails
         // with, the next type must be tried, and the last failure gives the same result code as
         // any other.
         standin_fail_driver(D3D_DRIVER_TYPE_HARDWARE, DXGI_ERROR_UNSUPPORTED);
         standin_fail_driver(D3D_DRIVER_TYPE_WARP, E_FAIL);
         standin_fail_driver(D3D_DRIVER_TYPE_REFERENCE, E_OUTOFMEMORY);
     },
     VITRINE_INIT_NO_DEVICE,
     {},
     0},
    {"NoDxgiDevice", [] { standin_fail(SI_OP_QUERY_DXGI_DEVICE, 1, E_NOINTERFACE); },
     VITRINE_INIT_NO_DXGI_DEVICE, kDeviceOnly, 0},
    {"NoAdapter", [] { standin_fail(SI_OP_GET_PARENT, 1, E_FAIL); }, VITRINE_INIT_NO_ADAPTER,
     kDeviceOnly, 1},
    {"NoOutputs", [] { standin_set_outputs(0); }, VITRINE_INIT_NO_OUTPUT, kDeviceOnly, 2},
    {"NoOutput1", [] { standin_fail(SI_OP_QUERY_OUTPUT1, 1, E_NOINTERFACE); },
     VITRINE_INIT_NO_OUTPUT1, kDeviceOnly, 3},
    // Results are judged by their sign: positive success codes go on like S_OK.
    {"PositiveSuccessCodes",
     [] {
         // Each step reports success with a code other than S_OK, yet the row expects the same as
         // Succeeds. A comparison with S_OK in place of a sign test would stop the call at one of
         // these steps.
         standin_fail_driver(D3D_DRIVER_TYPE_HARDWARE, S_FALSE);
         standin_fail(SI_OP_QUERY_DXGI_DEVICE, 1, S_FALSE);
         standin_fail(SI_OP_GET_PARENT, 1, DXGI_STATUS_OCCLUDED);
         standin_fail(SI_OP_ENUM_OUTPUTS, 1, DXGI_STATUS_MODE_CHANGED);
         standin_fail(SI_OP_QUERY_OUTPUT1, 1, S_FALSE);
     },
     VITRINE_OK, kSelected, 3},
};

class InitResult : public Version1Test, public ::testing::WithParamInterface<InitCase> {};

TEST_P(InitResult, HoldsOnlyWhatTheResultLeaves)
{
    const InitCase &row = GetParam();
    // Must run before initV1, since the failures it sets up apply to the calls made there.
    row.arrange();
    EXPECT_EQ(row.result, vitrine.initV1()) << describeLog();
    EXPECT_TRUE(holdsExactly(row.held));
    EXPECT_TRUE(temporariesReleased(row.temporaries));
    // Only a call that got the output interface starts a duplication.
    EXPECT_EQ(row.result == VITRINE_OK ? 1u : 0u, callsOf(SI_OP_DUPLICATE_OUTPUT).size());
}

// GoogleTest requires the generated names to be unique within the suite and to consist of letters,
// digits and underscores, which limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Cases, InitResult, ::testing::ValuesIn(kInitCases), rowName<InitCase>);

// --- Platform calls ---

TEST_F(InitV1, SuccessfulInitCallsThePlatformInOrder)
{
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    // Asserted up front because the expected table below is built from these ids.
    ASSERT_TRUE(oneEntryEach({SI_DEVICE, SI_DXGI_DEVICE, SI_ADAPTER, SI_OUTPUT, SI_OUTPUT1}));
    const int device = onlyEntry(SI_DEVICE), dxgiDevice = onlyEntry(SI_DXGI_DEVICE),
              adapter = onlyEntry(SI_ADAPTER), output = onlyEntry(SI_OUTPUT),
              output1 = onlyEntry(SI_OUTPUT1);
    // Marks rows whose first argument is not compared. It lies outside the values the table does
    // expect, which are 0, 1 and ledger ids.
    const int kUnchecked = -1000;
    struct Expected {
        int op;
        int target;
        int arg0;
    };
    // Creation has target 0, as no object exists yet to call it on. The temporaries go in the
    // reverse of the order they were obtained, and only after the duplication has been started.
    const Expected expected[] = {
        {SI_OP_CREATE_DEVICE, 0, kUnchecked},
        {SI_OP_QUERY_DXGI_DEVICE, device, kUnchecked},
        {SI_OP_GET_PARENT, dxgiDevice, 1}, // asked for IDXGIAdapter
        {SI_OP_ENUM_OUTPUTS, adapter, 0},  // index
        {SI_OP_QUERY_OUTPUT1, output, kUnchecked},
        {SI_OP_DUPLICATE_OUTPUT, output1, device},
        {SI_OP_RELEASE, output, 0}, // references left
        {SI_OP_RELEASE, adapter, 0},
        {SI_OP_RELEASE, dxgiDevice, 0},
    };
    // Ends the test on a mismatch, because the loop below indexes the nine expected rows by log
    // position and would otherwise run past the table.
    ASSERT_EQ(sizeof expected / sizeof expected[0], static_cast<size_t>(standin_log_count()))
        << describeLog();
    for (int i = 0; i < standin_log_count(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        const StandInCall *call = standin_log(i);
        // One comparison covers both the operation and the object it was called on, so a release
        // of the right kind on the wrong interface fails too.
        EXPECT_EQ(callName(expected[i].op, expected[i].target), callName(call->op, call->target));
        if (expected[i].arg0 != kUnchecked) {
            EXPECT_EQ(expected[i].arg0, call->args[0]);
        }
    }
    EXPECT_TRUE(createsDeviceWith(*standin_log(0), D3D_DRIVER_TYPE_HARDWARE));
}

struct DriverCase {
    const char *name;
    // Driver types set up to fail. The attempts below are these in the order tried, plus the first
    // one that works: with hardware and warp failing, all three are attempted and reference
    // succeeds.
    std::vector<int> failing;
    std::vector<int> attempts;
    long result;
};
std::ostream &operator<<(std::ostream &os, const DriverCase &row) { return os << row.name; }

const DriverCase kDriverTypesCases[] = {
    {"HardwareWorks", {}, {kHardware}, VITRINE_OK},
    {"WarpAfterHardware", {kHardware}, {kHardware, kWarp}, VITRINE_OK},
    {"ReferenceLast", {kHardware, kWarp}, {kHardware, kWarp, kReference}, VITRINE_OK},
    {"NoneWorks",
     {kHardware, kWarp, kReference},
     {kHardware, kWarp, kReference},
     VITRINE_INIT_NO_DEVICE},
};

class DriverTypes : public InitV1, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverTypes, AreTriedHardwareWarpReference)
{
    const DriverCase &row = GetParam();
    for (int driverType : row.failing)
        standin_fail_driver(driverType, E_FAIL);
    EXPECT_EQ(row.result, vitrine.initV1()) << describeLog();
    std::vector<StandInCall> creates = callsOf(SI_OP_CREATE_DEVICE);
    // Sizes must match before the loop, which uses the same index for the recorded calls and the
    // row's attempts.
    ASSERT_EQ(row.attempts.size(), creates.size()) << describeLog();
    for (size_t i = 0; i < creates.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "attempt " << i + 1);
        EXPECT_TRUE(createsDeviceWith(creates[i], row.attempts[i]));
    }
    EXPECT_TRUE(holdsExactly(row.result == VITRINE_OK ? kSelected : Held()));
    if (row.result != VITRINE_OK)
        return;
    // The call goes on with the device that the successful attempt made.
    ASSERT_TRUE(oneEntryEach({SI_DEVICE}));
    int device = onlyEntry(SI_DEVICE);
    std::vector<StandInCall> queries = callsOf(SI_OP_QUERY_DXGI_DEVICE);
    ASSERT_EQ(1u, queries.size());
    EXPECT_EQ(device, queries[0].target);
    std::vector<StandInCall> duplications = callsOf(SI_OP_DUPLICATE_OUTPUT);
    ASSERT_EQ(1u, duplications.size());
    EXPECT_EQ(device, duplications[0].args[0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverTypes, ::testing::ValuesIn(kDriverTypesCases),
                         rowName<DriverCase>);

struct EnumCase {
    const char *name;
    int outputs;
    bool failFirst;
    long result;
};
std::ostream &operator<<(std::ostream &os, const EnumCase &row) { return os << row.name; }

const EnumCase kOnlyOutputZeroCases[] = {
    {"NoOutputs", 0, false, VITRINE_INIT_NO_OUTPUT},
    {"Output0FailsOutput1Present", 2, true, VITRINE_INIT_NO_OUTPUT},
    {"ThreeOutputs", 3, false, VITRINE_OK},
};

class OnlyOutputZero : public InitV1, public ::testing::WithParamInterface<EnumCase> {};

TEST_P(OnlyOutputZero, IsEnumerated)
{
    const EnumCase &row = GetParam();
    standin_set_outputs(row.outputs);
    if (row.failFirst)
        standin_fail(SI_OP_ENUM_OUTPUTS, 1, DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(row.result, vitrine.initV1()) << describeLog();
    std::vector<StandInCall> enums = callsOf(SI_OP_ENUM_OUTPUTS);
    // Exactly one enumeration in every row: a failure at output 0 must not lead to a try at output
    // 1, and success must not lead to a look at the rest.
    ASSERT_EQ(1u, enums.size()) << describeLog();
    EXPECT_EQ(0, enums[0].args[0]);
    EXPECT_TRUE(holdsExactly(row.result == VITRINE_OK ? kSelected : kDeviceOnly));
    // A failed enumeration leaves two temporaries obtained, the DXGI device and the adapter;
    // success adds the output.
    EXPECT_TRUE(temporariesReleased(row.result == VITRINE_OK ? 3 : 2));
    if (row.result == VITRINE_OK) {
        ASSERT_TRUE(oneEntryEach({SI_OUTPUT1, SI_DUPLICATION}));
        // The index ties the kept objects to output 0, which matters in the row with three
        // outputs.
        EXPECT_EQ(0, standin_entry_index(onlyEntry(SI_OUTPUT1)));
        EXPECT_EQ(0, standin_entry_index(onlyEntry(SI_DUPLICATION)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OnlyOutputZero, ::testing::ValuesIn(kOnlyOutputZeroCases),
                         rowName<EnumCase>);

// --- Duplication ---

TEST_F(InitV1, FailedDuplicationIsLeftToTheNextCapture)
{
    // Fails in DXGI_Init and again in the first capture; the second capture gets it.
    standin_fail(SI_OP_DUPLICATE_OUTPUT, 1, E_ACCESSDENIED);
    // The second argument is the ordinal of the call that fails. Neither failure affects the third
    // duplication, which is the one the second capture makes.
    standin_fail(SI_OP_DUPLICATE_OUTPUT, 2, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    // Equal to kSelected without the duplication: DXGI_Init reports success even though that last
    // step failed.
    const Held selectedOnly = {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_OUTPUT1, 1}};
    EXPECT_TRUE(holdsExactly(selectedOnly));

    int width = 0, height = 0;
    frameSize(&width, &height);
    std::vector<unsigned char> buffer(width * height * 4, 0xCD);
    EXPECT_EQ(VITRINE_CAPTURE_NO_DUPLICATION, vitrine.capture(&width, &height, buffer.data()));
    EXPECT_TRUE(holdsExactly(selectedOnly));

    // Clears the log so that the count below covers the second capture alone. The ledger keeps its
    // entries, so the output and device of DXGI_Init can still be looked up.
    standin_log_clear();
    EXPECT_EQ(VITRINE_OK, vitrine.capture(&width, &height, buffer.data())) << describeLog();
    std::vector<StandInCall> duplications = callsOf(SI_OP_DUPLICATE_OUTPUT);
    ASSERT_EQ(1u, duplications.size()) << describeLog();
    ASSERT_TRUE(oneEntryEach({SI_OUTPUT1, SI_DEVICE}));
    EXPECT_EQ(onlyEntry(SI_OUTPUT1), duplications[0].target);
    EXPECT_EQ(onlyEntry(SI_DEVICE), duplications[0].args[0]);
    EXPECT_TRUE(holdsExactly(with(kSelected, SI_STAGING_TEXTURE)));
}

// --- Starting over ---

struct RepeatCase {
    const char *name;
    // Runs between the two calls to initV1, so the first always starts undisturbed.
    void (*arrange)();
    long result;
    Held held;
};
std::ostream &operator<<(std::ostream &os, const RepeatCase &row) { return os << row.name; }

// The first DXGI_Init has already queried for the DXGI device, so the ordinal 1 in the second row
// has to mean the next such query, not the first of the whole test.
const RepeatCase kRepeatedInitCases[] = {
    {"SecondSucceeds", [] {}, VITRINE_OK, kSelected},
    {"SecondFailsAtDxgiDevice", [] { standin_fail(SI_OP_QUERY_DXGI_DEVICE, 1, E_NOINTERFACE); },
     VITRINE_INIT_NO_DXGI_DEVICE, kDeviceOnly},
    {"SecondCreatesNoDevice",
     [] {
         for (int driverType : {kHardware, kWarp, kReference})
             standin_fail_driver(driverType, E_FAIL);
     },
     VITRINE_INIT_NO_DEVICE,
     {}},
};

class RepeatedInit : public InitV1, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatedInit, ReleasesEverythingOfTheFirst)
{
    const RepeatCase &row = GetParam();
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    ASSERT_TRUE(capturesAFrame()); // a staging texture and a held frame
    // What the first call and its capture left, in the order they are to go.
    ASSERT_TRUE(
        oneEntryEach({SI_DUPLICATION, SI_OUTPUT1, SI_STAGING_TEXTURE, SI_CONTEXT, SI_DEVICE}));
    const int first[] = {onlyEntry(SI_DUPLICATION), onlyEntry(SI_OUTPUT1),
                         onlyEntry(SI_STAGING_TEXTURE), onlyEntry(SI_CONTEXT),
                         onlyEntry(SI_DEVICE)};
    // Entry ids differ even between two entries for the same object, so the object itself is noted
    // to compare with the second device later.
    const int firstDeviceObject = standin_entry_object(first[4]);
    // Ledger ids run upwards from 1, so an id above this count belongs to something obtained by
    // the second call or later.
    const int entriesBefore = standin_entry_count();

    row.arrange();
    standin_log_clear();
    EXPECT_EQ(row.result, vitrine.initV1()) << describeLog();

    std::vector<int> ops = opSequence();
    auto create = std::find(ops.begin(), ops.end(), SI_OP_CREATE_DEVICE);
    ASSERT_NE(ops.end(), create) << describeLog();
    // The number of calls logged before the first device creation. The count alone does not show
    // that they are releases; the loop below checks each one's kind and target.
    const int releasesFirst = static_cast<int>(create - ops.begin());
    ASSERT_EQ(5, releasesFirst) << describeLog();
    for (int i = 0; i < releasesFirst; ++i) {
        SCOPED_TRACE(testing::Message() << "release " << i);
        EXPECT_EQ(callName(SI_OP_RELEASE, first[i]),
                  callName(standin_log(i)->op, standin_log(i)->target));
    }
    // Each once: no second Release anywhere in the call, and nothing left on any of them.
    for (int id : first) {
        // Counts over the whole log, including what follows the device creation, so a late second
        // Release of an old object is caught as well.
        int releases = 0;
        for (const StandInCall &call : callsOf(SI_OP_RELEASE))
            releases += call.target == id;
        EXPECT_EQ(1, releases) << entryName(id);
        EXPECT_EQ(0, standin_entry_refs(id)) << entryName(id);
    }
    // A held frame ends with its duplication.
    EXPECT_TRUE(callsOf(SI_OP_RELEASE_FRAME).empty()) << describeLog();

    EXPECT_TRUE(holdsExactly(row.held));
    for (int id = 1; id <= standin_entry_count(); ++id) {
        if (standin_entry_refs(id) > 0) {
            EXPECT_GT(id, entriesBefore) << entryName(id) << " still held from the first";
        }
    }
    // No new device exists to look up in this case, so the checks below cannot apply.
    if (row.result == VITRINE_INIT_NO_DEVICE)
        return;
    // The first device keeps its ledger entry after its release, so the second device is found at
    // position 1.
    const int device = standin_find_entry(SI_DEVICE, 1);
    EXPECT_NE(firstDeviceObject, standin_entry_object(device));
    if (row.result != VITRINE_OK)
        return;

    // The first capture after makes its staging texture on the new device.
    standin_log_clear();
    ASSERT_TRUE(capturesAFrame());
    std::vector<StandInCall> creates = callsOf(SI_OP_CREATE_TEXTURE2D);
    ASSERT_EQ(1u, creates.size()) << describeLog();
    EXPECT_EQ(device, creates[0].target);
    EXPECT_TRUE(holdsExactly(with(kSelected, SI_STAGING_TEXTURE)));
    // Position 1 again: the first staging texture still has its entry, and the new one must have
    // been made after the second DXGI_Init.
    EXPECT_GT(standin_find_entry(SI_STAGING_TEXTURE, 1), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatedInit, ::testing::ValuesIn(kRepeatedInitCases),
                         rowName<RepeatCase>);

// --- Nothing else ---

TEST_F(InitV1, UsesNothingOfUser32)
{
    EXPECT_EQ(0, standin_interpose_monitor_info(vitrine.module));
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    ASSERT_TRUE(capturesAFrame());
    // The log is not cleared in between, so this covers both DXGI_Init and the capture.
    EXPECT_TRUE(callsOf(SI_OP_GET_MONITOR_INFO).empty()) << describeLog();
}

TEST_F(InitV1, PauseWithoutDuplicationDoesNothing)
{
    // Called before any DXGI_Init, so there is no device or duplication yet; neither call may
    // reach the platform.
    vitrine.pause();
    vitrine.pause();
    EXPECT_EQ(0, standin_log_count()) << describeLog();
    EXPECT_EQ(0, standin_entry_count());

    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    ASSERT_TRUE(oneEntryEach({SI_DUPLICATION}));
    const int duplication = onlyEntry(SI_DUPLICATION);
    standin_log_clear();
    vitrine.pause();
    ASSERT_EQ(1, standin_log_count()) << describeLog();
    EXPECT_EQ(callName(SI_OP_RELEASE, duplication),
              callName(standin_log(0)->op, standin_log(0)->target));
    standin_log_clear();
    // The previous pause must have forgotten the duplication as well as released it; a pointer
    // kept would show up here as a second Release.
    vitrine.pause();
    EXPECT_EQ(0, standin_log_count()) << describeLog();
    // Only the duplication goes. The device, context and output interface stay, which is the state
    // from which a capture can start a new duplication without another DXGI_Init.
    EXPECT_TRUE(holdsExactly({{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_OUTPUT1, 1}}));
}

} // namespace
