// The version 1 DXGI_Init against the stand-in: its result codes and what each leaves held, the
// exact platform calls of a successful call, the driver-type fall-back, output 0 only, and the
// start over that a repeated call makes.
#include <harness.h>

#include <d3dcommon.h>

#include <algorithm>
#include <ostream>

using namespace harness;

namespace {

// What a call holds once it has got as far as the output interface, and once it has a device
// but failed on the way to the output.
const Held kSelected = {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_OUTPUT1, 1}, {SI_DUPLICATION, 1}};
const Held kDeviceOnly = {{SI_DEVICE, 1}, {SI_CONTEXT, 1}};

Held with(Held held, int iface)
{
    ++held[iface];
    return held;
}

// The interfaces a call obtains on the way to the output and never keeps, in that order.
const int kTemporaries[] = {SI_DXGI_DEVICE, SI_ADAPTER, SI_OUTPUT};

// The first `obtained` temporaries were handed out once each and are all released again; the
// others were never handed out.
::testing::AssertionResult temporariesReleased(int obtained)
{
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        int id = standin_find_entry(kTemporaries[i], 0);
        int expectedTaken = i < obtained ? 1 : 0;
        int taken = id ? standin_entry_taken(id) : 0;
        int refs = id ? standin_entry_refs(id) : 0;
        if (taken != expectedTaken || refs != 0 || standin_find_entry(kTemporaries[i], 1)) {
            ok = false;
            failure << "temporary " << i << " (iface " << kTemporaries[i] << "): taken " << taken
                    << ", held " << refs << ", expected taken " << expectedTaken << "\n";
        }
    }
    return ok ? ::testing::AssertionSuccess() : failure;
}

// The id of the one entry of an interface.
int onlyEntry(int iface)
{
    EXPECT_EQ(0, standin_find_entry(iface, 1)) << "more than one entry of iface " << iface;
    return standin_find_entry(iface, 0);
}

const int kHardware = D3D_DRIVER_TYPE_HARDWARE, kWarp = D3D_DRIVER_TYPE_WARP,
          kReference = D3D_DRIVER_TYPE_REFERENCE;

// Every attempt passes the same arguments; only the driver type changes.
void expectCreateDeviceArgs(const StandInCall &call, int driverType)
{
    struct Arg {
        const char *name;
        int index;
        int value;
    };
    const Arg args[] = {
        {"adapter given", 0, 0},         {"driver type", 1, driverType},
        {"software module given", 2, 0}, {"flags", 3, 0},
        {"feature level count", 4, 4},   {"SDK version", 5, 7},
        {"feature level 1", 6, 0xb000},  {"feature level 2", 7, 0xa100},
        {"feature level 3", 8, 0xa000},  {"feature level 4", 9, 0x9100},
        {"device out", 12, 1},           {"context out", 14, 1},
    };
    for (const Arg &arg : args)
        EXPECT_EQ(arg.value, call.args[arg.index]) << arg.name;
}

// Output 0's frame size, which the stand-in's frames have by default.
void frameSize(int *width, int *height)
{
    RECT monitor;
    standin_output_rects(0, &monitor, nullptr, nullptr);
    *width = monitor.right - monitor.left;
    *height = monitor.bottom - monitor.top;
}

class InitV1 : public Version1Test {
protected:
    // A fresh stand-in and library for the next row of a table, once this row's violations are
    // checked.
    void startOver()
    {
        EXPECT_TRUE(noViolations());
        vitrine.unload();
        standin_reset();
        ASSERT_TRUE(vitrine.load(1));
    }

    // A capture of the right size that delivers a frame, which stays held afterwards.
    void captureFrame()
    {
        int width = 0, height = 0;
        frameSize(&width, &height);
        std::vector<unsigned char> buffer(width * height * 4, 0xCD);
        ASSERT_EQ(VITRINE_OK, vitrine.capture(&width, &height, buffer.data())) << describeLog();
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

void PrintTo(const InitCase &row, std::ostream *out) { *out << row.name; }

const InitCase kInitCases[] = {
    {"Succeeds", [] {}, VITRINE_OK, kSelected, 3},
    {"NoDriverType",
     [] {
         standin_fail_driver(D3D_DRIVER_TYPE_HARDWARE, DXGI_ERROR_UNSUPPORTED);
         standin_fail_driver(D3D_DRIVER_TYPE_WARP, E_FAIL);
         standin_fail_driver(D3D_DRIVER_TYPE_REFERENCE, E_OUTOFMEMORY);
     },
     VITRINE_INIT_NO_DEVICE, {}, 0},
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
    row.arrange();
    EXPECT_EQ(row.result, vitrine.initV1()) << describeLog();
    EXPECT_TRUE(holdsExactly(row.held));
    EXPECT_TRUE(temporariesReleased(row.temporaries));
    // Only a call that got the output interface starts a duplication.
    EXPECT_EQ(row.result == VITRINE_OK ? 1u : 0u, callsOf(SI_OP_DUPLICATE_OUTPUT).size());
}

INSTANTIATE_TEST_SUITE_P(Version1, InitResult, ::testing::ValuesIn(kInitCases),
                         [](const ::testing::TestParamInfo<InitCase> &info) {
                             return std::string(info.param.name);
                         });

// --- Platform calls ---

TEST_F(InitV1, SuccessfulInitCallsThePlatformInOrder)
{
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    const int device = onlyEntry(SI_DEVICE), dxgiDevice = onlyEntry(SI_DXGI_DEVICE),
              adapter = onlyEntry(SI_ADAPTER), output = onlyEntry(SI_OUTPUT),
              output1 = onlyEntry(SI_OUTPUT1);
    const int kUnchecked = -1000;
    struct Expected {
        int op;
        int target;
        int arg0;
    };
    const Expected expected[] = {
        {SI_OP_CREATE_DEVICE, 0, kUnchecked},
        {SI_OP_QUERY_DXGI_DEVICE, device, kUnchecked},
        {SI_OP_GET_PARENT, dxgiDevice, 1},   // asked for IDXGIAdapter
        {SI_OP_ENUM_OUTPUTS, adapter, 0},    // index
        {SI_OP_QUERY_OUTPUT1, output, kUnchecked},
        {SI_OP_DUPLICATE_OUTPUT, output1, device},
        {SI_OP_RELEASE, output, 0},          // references left
        {SI_OP_RELEASE, adapter, 0},
        {SI_OP_RELEASE, dxgiDevice, 0},
    };
    ASSERT_EQ(sizeof expected / sizeof expected[0], static_cast<size_t>(standin_log_count()))
        << describeLog();
    for (int i = 0; i < standin_log_count(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i << ": " << standin_op_name(expected[i].op));
        const StandInCall *call = standin_log(i);
        EXPECT_EQ(expected[i].op, call->op) << standin_op_name(call->op);
        EXPECT_EQ(expected[i].target, call->target);
        if (expected[i].arg0 != kUnchecked) {
            EXPECT_EQ(expected[i].arg0, call->args[0]);
        }
    }
    expectCreateDeviceArgs(*standin_log(0), D3D_DRIVER_TYPE_HARDWARE);
}

TEST_F(InitV1, DriverTypesAreTriedHardwareWarpReference)
{
    const struct {
        const char *name;
        std::vector<int> failing;
        std::vector<int> attempts;
        long result;
    } rows[] = {
        {"hardware works", {}, {kHardware}, VITRINE_OK},
        {"WARP after hardware", {kHardware}, {kHardware, kWarp}, VITRINE_OK},
        {"reference last", {kHardware, kWarp}, {kHardware, kWarp, kReference}, VITRINE_OK},
        {"none works", {kHardware, kWarp, kReference}, {kHardware, kWarp, kReference},
         VITRINE_INIT_NO_DEVICE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(startOver());
        for (int driverType : row.failing)
            standin_fail_driver(driverType, E_FAIL);
        EXPECT_EQ(row.result, vitrine.initV1()) << describeLog();
        std::vector<StandInCall> creates = callsOf(SI_OP_CREATE_DEVICE);
        ASSERT_EQ(row.attempts.size(), creates.size()) << describeLog();
        for (size_t i = 0; i < creates.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "attempt " << i + 1);
            expectCreateDeviceArgs(creates[i], row.attempts[i]);
        }
        EXPECT_TRUE(holdsExactly(row.result == VITRINE_OK ? kSelected : Held()));
        if (row.result != VITRINE_OK)
            continue;
        // The call goes on with the device that the successful attempt made.
        int device = onlyEntry(SI_DEVICE);
        std::vector<StandInCall> queries = callsOf(SI_OP_QUERY_DXGI_DEVICE);
        ASSERT_EQ(1u, queries.size());
        EXPECT_EQ(device, queries[0].target);
        std::vector<StandInCall> duplications = callsOf(SI_OP_DUPLICATE_OUTPUT);
        ASSERT_EQ(1u, duplications.size());
        EXPECT_EQ(device, duplications[0].args[0]);
    }
}

TEST_F(InitV1, OnlyOutputZeroIsEnumerated)
{
    const struct {
        const char *name;
        int outputs;
        bool failFirst;
        long result;
    } rows[] = {
        {"no outputs", 0, false, VITRINE_INIT_NO_OUTPUT},
        {"output 0 fails, output 1 present", 2, true, VITRINE_INIT_NO_OUTPUT},
        {"three outputs", 3, false, VITRINE_OK},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(startOver());
        standin_set_outputs(row.outputs);
        if (row.failFirst)
            standin_fail(SI_OP_ENUM_OUTPUTS, 1, DXGI_ERROR_NOT_FOUND);
        EXPECT_EQ(row.result, vitrine.initV1()) << describeLog();
        std::vector<StandInCall> enums = callsOf(SI_OP_ENUM_OUTPUTS);
        ASSERT_EQ(1u, enums.size()) << describeLog();
        EXPECT_EQ(0, enums[0].args[0]);
        EXPECT_TRUE(holdsExactly(row.result == VITRINE_OK ? kSelected : kDeviceOnly));
        EXPECT_TRUE(temporariesReleased(row.result == VITRINE_OK ? 3 : 2));
        if (row.result == VITRINE_OK) {
            EXPECT_EQ(0, standin_entry_index(onlyEntry(SI_OUTPUT1)));
            EXPECT_EQ(0, standin_entry_index(onlyEntry(SI_DUPLICATION)));
        }
    }
}

// --- Duplication ---

TEST_F(InitV1, FailedDuplicationIsLeftToTheNextCapture)
{
    // Fails in DXGI_Init and again in the first capture; the second capture gets it.
    standin_fail(SI_OP_DUPLICATE_OUTPUT, 1, E_ACCESSDENIED);
    standin_fail(SI_OP_DUPLICATE_OUTPUT, 2, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    const Held selectedOnly = {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_OUTPUT1, 1}};
    EXPECT_TRUE(holdsExactly(selectedOnly));

    int width = 0, height = 0;
    frameSize(&width, &height);
    std::vector<unsigned char> buffer(width * height * 4, 0xCD);
    EXPECT_EQ(VITRINE_CAPTURE_NO_DUPLICATION, vitrine.capture(&width, &height, buffer.data()));
    EXPECT_TRUE(holdsExactly(selectedOnly));

    standin_log_clear();
    EXPECT_EQ(VITRINE_OK, vitrine.capture(&width, &height, buffer.data())) << describeLog();
    std::vector<StandInCall> duplications = callsOf(SI_OP_DUPLICATE_OUTPUT);
    ASSERT_EQ(1u, duplications.size()) << describeLog();
    EXPECT_EQ(onlyEntry(SI_OUTPUT1), duplications[0].target);
    EXPECT_EQ(onlyEntry(SI_DEVICE), duplications[0].args[0]);
    EXPECT_TRUE(holdsExactly(with(kSelected, SI_STAGING_TEXTURE)));
}

// --- Starting over ---

TEST_F(InitV1, RepeatedInitReleasesEverythingOfTheFirst)
{
    const struct {
        const char *name;
        void (*arrange)();
        long result;
        Held held;
    } rows[] = {
        {"second succeeds", [] {}, VITRINE_OK, kSelected},
        {"second fails at IDXGIDevice",
         [] { standin_fail(SI_OP_QUERY_DXGI_DEVICE, 1, E_NOINTERFACE); },
         VITRINE_INIT_NO_DXGI_DEVICE, kDeviceOnly},
        {"second creates no device",
         [] {
             for (int driverType : {kHardware, kWarp, kReference})
                 standin_fail_driver(driverType, E_FAIL);
         },
         VITRINE_INIT_NO_DEVICE, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(startOver());
        ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
        ASSERT_NO_FATAL_FAILURE(captureFrame()); // a staging texture and a held frame
        // What the first call and its capture left, in the order they are to go.
        const int first[] = {onlyEntry(SI_DUPLICATION), onlyEntry(SI_OUTPUT1),
                             onlyEntry(SI_STAGING_TEXTURE), onlyEntry(SI_CONTEXT),
                             onlyEntry(SI_DEVICE)};
        const int firstDeviceObject = standin_entry_object(first[4]);
        const int entriesBefore = standin_entry_count();

        row.arrange();
        standin_log_clear();
        EXPECT_EQ(row.result, vitrine.initV1()) << describeLog();

        std::vector<int> ops = opSequence();
        auto create = std::find(ops.begin(), ops.end(), SI_OP_CREATE_DEVICE);
        ASSERT_NE(ops.end(), create) << describeLog();
        const int releasesFirst = static_cast<int>(create - ops.begin());
        ASSERT_EQ(5, releasesFirst) << describeLog();
        for (int i = 0; i < releasesFirst; ++i) {
            SCOPED_TRACE(testing::Message() << "release " << i);
            EXPECT_EQ(SI_OP_RELEASE, standin_log(i)->op);
            EXPECT_EQ(first[i], standin_log(i)->target);
        }
        // Each once: no second Release anywhere in the call, and nothing left on any of them.
        for (int id : first) {
            int releases = 0;
            for (const StandInCall &call : callsOf(SI_OP_RELEASE))
                releases += call.target == id;
            EXPECT_EQ(1, releases) << "entry " << id;
            EXPECT_EQ(0, standin_entry_refs(id)) << "entry " << id;
        }
        // A held frame ends with its duplication.
        EXPECT_TRUE(callsOf(SI_OP_RELEASE_FRAME).empty()) << describeLog();

        EXPECT_TRUE(holdsExactly(row.held));
        for (int id = 1; id <= standin_entry_count(); ++id) {
            if (standin_entry_refs(id) > 0) {
                EXPECT_GT(id, entriesBefore) << "entry " << id << " still held from the first";
            }
        }
        if (row.result == VITRINE_INIT_NO_DEVICE)
            continue;
        const int device = standin_find_entry(SI_DEVICE, 1);
        EXPECT_NE(firstDeviceObject, standin_entry_object(device));
        if (row.result != VITRINE_OK)
            continue;

        // The first capture after makes its staging texture on the new device.
        standin_log_clear();
        ASSERT_NO_FATAL_FAILURE(captureFrame());
        std::vector<StandInCall> creates = callsOf(SI_OP_CREATE_TEXTURE2D);
        ASSERT_EQ(1u, creates.size()) << describeLog();
        EXPECT_EQ(device, creates[0].target);
        EXPECT_TRUE(holdsExactly(with(kSelected, SI_STAGING_TEXTURE)));
        EXPECT_GT(standin_find_entry(SI_STAGING_TEXTURE, 1), entriesBefore);
    }
}

// --- Nothing else ---

TEST_F(InitV1, UsesNothingOfUser32)
{
    EXPECT_EQ(0, standin_interpose_monitor_info(vitrine.module));
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    ASSERT_NO_FATAL_FAILURE(captureFrame());
    EXPECT_TRUE(callsOf(SI_OP_GET_MONITOR_INFO).empty()) << describeLog();
}

TEST_F(InitV1, PauseWithoutDuplicationDoesNothing)
{
    vitrine.pause();
    vitrine.pause();
    EXPECT_EQ(0, standin_log_count()) << describeLog();
    EXPECT_EQ(0, standin_entry_count());

    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    const int duplication = onlyEntry(SI_DUPLICATION);
    standin_log_clear();
    vitrine.pause();
    ASSERT_EQ(1, standin_log_count()) << describeLog();
    EXPECT_EQ(SI_OP_RELEASE, standin_log(0)->op);
    EXPECT_EQ(duplication, standin_log(0)->target);
    standin_log_clear();
    vitrine.pause();
    EXPECT_EQ(0, standin_log_count()) << describeLog();
    EXPECT_TRUE(holdsExactly({{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_OUTPUT1, 1}}));
}

} // namespace
