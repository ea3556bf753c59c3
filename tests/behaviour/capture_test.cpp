// DXGI_Capture and DXGI_Pause through the shipped library on the stand-in: what each result
// releases and leaves held, the order of platform calls, the staging texture's life, the frame
// held between calls, and the pixels for tight and padded pitches.
#include <guarded_buffer.h>
#include <harness.h>
#include <kernel_choice.h>

#include <d3d11.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace harness;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

// Output 0's scripted monitor, and so the size of its frames unless a test scripts another.
const int kWidth = 640, kHeight = 480;
// Sizes that no frame has, passed where the call must end before it looks at them.
const int kStrayWidth = 7, kStrayHeight = 9;

// The buffer holds width x height pixels of the stand-in's frame `sequence`, and nothing around
// them was written.
AssertionResult holdsFrame(const GuardedBuffer &buffer, UINT width, UINT height, UINT sequence)
{
    // The expected pixel is computed from its position and the frame's sequence number, so no
    // reference image is kept and a test can tell which frame it got, not merely that some frame
    // arrived.
    return buffer.holds(
        width, height, [sequence](UINT x, UINT y) { return standin_pixel(x, y, sequence); },
        "frame " + std::to_string(sequence));
}

// What a build holds after a successful DXGI_Init, plus the duplication and staging texture.
Held captureHeld(int version, bool duplication, bool staging)
{
    // Device, context and the Output1 interface are expected in both builds, one reference apiece.
    // The version 2 build also keeps the DXGI device, adapter and output it reached Output1
    // through, so a successful version 1 init expects three entries and a version 2 init six.
    Held held = {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_OUTPUT1, 1}};
    if (version == 2) {
        held[SI_DXGI_DEVICE] = 1;
        held[SI_ADAPTER] = 1;
        held[SI_OUTPUT] = 1;
    }
    // An interface that should not be held gets no entry, rather than an entry of zero.
    if (duplication)
        held[SI_DUPLICATION] = 1;
    if (staging)
        held[SI_STAGING_TEXTURE] = 1;
    return held;
}

// The interfaces released since the log was cleared, in order.
std::vector<int> releasedInterfaces()
{
    // The window opens at the latest standin_log_clear, so callers clear the log right before the
    // call they examine. The order is kept because the result table compares sequences, not sets.
    std::vector<int> released;
    for (const StandInCall &call : callsOf(SI_OP_RELEASE))
        released.push_back(standin_entry_iface(call.target));
    return released;
}

// Each logged call as (operation, interface called). Reading the staging texture's own
// description back, right after the frame's, is one way to learn its size, so it may be left out
// there; anywhere else it stays.
using Call = std::pair<int, int>;
// The exception is tied to position: a staging description is dropped when the last kept call is
// the frame's description. Frame description, staging description, CopyResource thus becomes frame
// description, CopyResource, while a staging description logged after CreateTexture2D stays and
// makes the comparison fail. Since a dropped call is not appended, a second staging description in
// a row would be dropped as well.
std::vector<Call> loggedCalls(bool withoutStagingDesc)
{
    const Call frameDesc(SI_OP_TEXTURE_GET_DESC, SI_FRAME_TEXTURE);
    const Call stagingDesc(SI_OP_TEXTURE_GET_DESC, SI_STAGING_TEXTURE);
    std::vector<Call> calls;
    for (int i = 0; i < standin_log_count(); ++i) {
        const StandInCall *call = standin_log(i);
        // A logged call with no target object is recorded with interface 0 instead of being looked
        // up.
        Call entry(call->op, call->target ? standin_entry_iface(call->target) : 0);
        if (withoutStagingDesc && entry == stagingDesc && !calls.empty() &&
            calls.back() == frameDesc)
            continue;
        calls.push_back(entry);
    }
    return calls;
}

// The calls as "Operation on Interface", so that a mismatch reads plainly.
std::vector<std::string> named(const std::vector<Call> &calls)
{
    std::vector<std::string> names;
    for (const Call &call : calls)
        names.push_back(std::string(standin_op_name(call.first)) + " on " +
                        standin_iface_name(call.second));
    return names;
}

// Reference count of the nth object of an interface, counted from 0 in order of creation. A count
// of 0 means it existed and was fully released, while -1 means no such object was found, so a
// check for 0 also proves that the object once existed.
int entryRefs(int iface, int nth)
{
    int id = standin_find_entry(iface, nth);
    return id ? standin_entry_refs(id) : -1;
}

// DXGI_Init of the version 2 build selects output `index`, its rectangle into *rect if given.
AssertionResult selects(ProbedBuild &library, int index = 0, RECT *rect = nullptr)
{
    // A caller that doesn't care about the rectangle still passes a real one to the library,
    // prefilled with -1 like the rectangles the other tests hand over.
    RECT ignored = {-1, -1, -1, -1};
    // The library takes the index by address, so it gets a local copy and the message below can
    // still print the index that was asked for.
    int outputIndex = index;
    long result = library.initV2(&outputIndex, rect ? rect : &ignored);
    if (result == VITRINE_OK)
        return AssertionSuccess();
    return AssertionFailure() << "DXGI_Init(" << index << ") returned " << result << "\n"
                              << describeLog();
}

// A capture into buffer, laid out for width x height, returns `expected` and leaves the size
// as it was (a result other than -4 writes nothing back).
AssertionResult captures(ProbedBuild &library, GuardedBuffer &buffer, int expected,
                         int width = kWidth, int height = kHeight)
{
    // The library gets copies, so that a size it writes back shows up as a difference from the
    // arguments. A call expected to return -4 does write the size, which is why tests of that
    // result call library.capture directly instead of using this helper.
    int w = width, h = height;
    int result = library.capture(&w, &h, buffer.data());
    if (result == expected && w == width && h == height)
        return AssertionSuccess();
    return AssertionFailure() << "DXGI_Capture(" << width << " x " << height << ") returned "
                              << result << " and left " << w << " x " << h << ", expected "
                              << expected << "\n"
                              << describeLog();
}

// The arrangements the tables share; a caller checks their fatal failures.
// Output 0 selected, nothing captured yet.
void selected(ProbedBuild &library) { ASSERT_TRUE(selects(library)); }
// Selected and one frame captured: a frame held and a staging texture of the frame's size.
void primed(ProbedBuild &library)
{
    // A failed ASSERT returns from this helper alone, not from the test that called it. Callers
    // therefore wrap the arrangements in ASSERT_NO_FATAL_FAILURE, otherwise they would carry on
    // with a half-made state.
    ASSERT_TRUE(selects(library));
    // This buffer ends with the helper. What later calls find is the state inside the library: the
    // acquired frame and the staging texture.
    GuardedBuffer buffer(kWidth * kHeight * 4);
    ASSERT_TRUE(captures(library, buffer, VITRINE_OK));
}

// Primed, then paused: no duplication, a staging texture kept.
void paused(ProbedBuild &l)
{
    ASSERT_NO_FATAL_FAILURE(primed(l));
    // Pausing gives up the duplication but not the staging texture, so the next capture has to
    // call DuplicateOutput and can do without CreateTexture2D.
    l.pause();
}

// --- Every result, what it releases and the state it leaves --------------------------------------

enum Duplication { Absent, Idle, Holding };

// Output 0 selected, no duplication made for it, and the next DuplicateOutput refused too.
void noDuplicationSinceInit(ProbedBuild &l)
{
    // The failures are scripted before the init because they count calls from here on: the first
    // refusal meets the DuplicateOutput made by DXGI_Init, the second the retry made by the
    // capture under test. The init still has to return VITRINE_OK, which selected asserts, so a
    // refused duplication is not an init failure.
    standin_fail(SI_OP_DUPLICATE_OUTPUT, 1, E_ACCESSDENIED);
    standin_fail(SI_OP_DUPLICATE_OUTPUT, 2, DXGI_ERROR_UNSUPPORTED);
    ASSERT_NO_FATAL_FAILURE(selected(l));
}

// One row of the result table. The test runs start, then script, then a single capture with the
// given arguments, and compares everything after released with what it finds. Because script comes
// after start, a failure scripted for call 1 hits the capture under test and not the arrangement.
// Both are plain function pointers, so the lambdas in the table can't capture anything.
struct ResultCase {
    const char *name;
    void (*start)(ProbedBuild &); // the state the call finds
    void (*script)();             // then what the stand-in is to do differently
    bool frameHeld;               // whether the call finds a frame held
    int width, height;            // passed
    // Passes null instead of the guarded buffer, as a caller does that is merely asking for the
    // size.
    bool nullBuffer;
    int result;
    std::vector<int> released; // interfaces released during the call, in order
    Duplication duplication;   // afterwards
    bool staging;              // a staging texture held afterwards
};
std::ostream &operator<<(std::ostream &os, const ResultCase &row) { return os << row.name; }

// Rows follow the order in which a capture can end: duplication, wait, frame texture, size,
// staging texture, surface, map, success. Those that end before the size check pass the stray 7 x
// 9, so a size compared too early would give the wrong result. The release lists are ordered: when
// the caller's size is wrong, the frame texture goes before the staging texture, but when the
// frame itself has a new size, the old staging texture goes first and the frame texture last,
// after the replacement could not be created.
const ResultCase kResultCases[] = {
    // clang-format off
    {"NoDuplicationSinceInit",               noDuplicationSinceInit, [] {},                                                                                         false, kStrayWidth, kStrayHeight, false, VITRINE_CAPTURE_NO_DUPLICATION,     {},                                                        Absent,  false},
    {"NoDuplicationAfterPause",              paused,                 [] { standin_fail(SI_OP_DUPLICATE_OUTPUT, 1, DXGI_ERROR_NOT_CURRENTLY_AVAILABLE); },           false, kStrayWidth, kStrayHeight, false, VITRINE_CAPTURE_NO_DUPLICATION,     {},                                                        Absent,  true},
    {"TimeOut",                              primed,                 [] { standin_queue_wait(DXGI_ERROR_WAIT_TIMEOUT, 0); },                                        true,  kStrayWidth, kStrayHeight, false, VITRINE_CAPTURE_TIMEOUT,            {},                                                        Idle,    true},
    {"TimeOutHandingOutAResource",           primed,                 [] { standin_queue_wait(DXGI_ERROR_WAIT_TIMEOUT, 1); },                                        true,  kStrayWidth, kStrayHeight, false, VITRINE_CAPTURE_TIMEOUT,            {SI_FRAME_RESOURCE},                                       Idle,    true},
    {"AccessLost",                           primed,                 [] { standin_queue_wait(DXGI_ERROR_ACCESS_LOST, 0); },                                         true,  kStrayWidth, kStrayHeight, false, VITRINE_CAPTURE_WAIT_FAILED,        {SI_DUPLICATION},                                          Absent,  true},
    {"AccessLostHandingOutAResource",        primed,                 [] { standin_queue_wait(DXGI_ERROR_ACCESS_LOST, 1); },                                         true,  kStrayWidth, kStrayHeight, false, VITRINE_CAPTURE_WAIT_FAILED,        {SI_FRAME_RESOURCE, SI_DUPLICATION},                       Absent,  true},
    {"WaitFailsOtherwise",                   primed,                 [] { standin_queue_wait(DXGI_ERROR_INVALID_CALL, 0); },                                        true,  kStrayWidth, kStrayHeight, false, VITRINE_CAPTURE_WAIT_FAILED,        {SI_DUPLICATION},                                          Absent,  true},
    {"NoFrameTexture",                       primed,                 [] { standin_fail(SI_OP_QUERY_TEXTURE2D, 1, E_NOINTERFACE); },                                 true,  kStrayWidth, kStrayHeight, false, VITRINE_CAPTURE_NO_FRAME_TEXTURE,   {SI_FRAME_RESOURCE},                                       Holding, true},
    {"WidthOnlyDiffers",                     primed,                 [] {},                                                                                         true,  kWidth + 1,  kHeight,      false, VITRINE_CAPTURE_SIZE_CHANGED,       {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE, SI_STAGING_TEXTURE}, Holding, false},
    {"HeightOnlyDiffers",                    primed,                 [] {},                                                                                         true,  kWidth,      kHeight - 1,  false, VITRINE_CAPTURE_SIZE_CHANGED,       {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE, SI_STAGING_TEXTURE}, Holding, false},
    {"ZeroWidth",                            primed,                 [] {},                                                                                         true,  0,           kHeight,      false, VITRINE_CAPTURE_SIZE_CHANGED,       {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE, SI_STAGING_TEXTURE}, Holding, false},
    {"NegativeWidth",                        primed,                 [] {},                                                                                         true,  -kWidth,     kHeight,      false, VITRINE_CAPTURE_SIZE_CHANGED,       {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE, SI_STAGING_TEXTURE}, Holding, false},
    {"NegativeHeight",                       primed,                 [] {},                                                                                         true,  kWidth,      -kHeight,     false, VITRINE_CAPTURE_SIZE_CHANGED,       {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE, SI_STAGING_TEXTURE}, Holding, false},
    {"NoSizeNoBuffer",                       primed,                 [] {},                                                                                         true,  0,           0,            true,  VITRINE_CAPTURE_SIZE_CHANGED,       {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE, SI_STAGING_TEXTURE}, Holding, false},
    {"NoSizeNoBufferFirstCall",              selected,               [] {},                                                                                         false, 0,           0,            true,  VITRINE_CAPTURE_SIZE_CHANGED,       {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE},                     Holding, false},
    {"StagingCreationFails",                 selected,               [] { standin_fail(SI_OP_CREATE_TEXTURE2D, 1, E_OUTOFMEMORY); },                                false, kWidth,      kHeight,      false, VITRINE_CAPTURE_STAGING_FAILED,     {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE},                     Holding, false},
    {"StagingOfOldSizeGoesAndCreationFails", primed,                 [] { standin_queue_frame(800, 600); standin_fail(SI_OP_CREATE_TEXTURE2D, 1, E_OUTOFMEMORY); }, true,  800,         600,          false, VITRINE_CAPTURE_STAGING_FAILED,     {SI_FRAME_RESOURCE, SI_STAGING_TEXTURE, SI_FRAME_TEXTURE}, Holding, false},
    {"NoStagingSurface",                     primed,                 [] { standin_fail(SI_OP_QUERY_SURFACE, 1, E_NOINTERFACE); },                                   true,  kWidth,      kHeight,      false, VITRINE_CAPTURE_NO_STAGING_SURFACE, {SI_FRAME_RESOURCE, SI_FRAME_TEXTURE},                     Holding, true},
    {"MapFails",                             primed,                 [] { standin_fail(SI_OP_MAP, 1, DXGI_ERROR_DEVICE_REMOVED); },                                 true,  kWidth,      kHeight,      false, VITRINE_CAPTURE_MAP_FAILED,         {SI_FRAME_RESOURCE, SI_STAGING_SURFACE, SI_FRAME_TEXTURE}, Holding, true},
    {"FirstFrame",                           selected,               [] {},                                                                                         false, kWidth,      kHeight,      false, VITRINE_OK,                         {SI_FRAME_RESOURCE, SI_STAGING_SURFACE, SI_FRAME_TEXTURE}, Holding, true},
    {"NextFrame",                            primed,                 [] {},                                                                                         true,  kWidth,      kHeight,      false, VITRINE_OK,                         {SI_FRAME_RESOURCE, SI_STAGING_SURFACE, SI_FRAME_TEXTURE}, Holding, true},
    // The frame info says nothing about whether there is an image to copy.
    {"OnlyThePointerMoved",                  primed,                 [] { standin_queue_frame_info(kWidth, kHeight, SI_INFO_POINTER_ONLY); },                       true,  kWidth,      kHeight,      false, VITRINE_OK,                         {SI_FRAME_RESOURCE, SI_STAGING_SURFACE, SI_FRAME_TEXTURE}, Holding, true},
    {"FirstFrameOnlyThePointerMoved",        selected,               [] { standin_queue_frame_info(kWidth, kHeight, SI_INFO_POINTER_ONLY); },                       false, kWidth,      kHeight,      false, VITRINE_OK,                         {SI_FRAME_RESOURCE, SI_STAGING_SURFACE, SI_FRAME_TEXTURE}, Holding, true},
    {"FrameInfoOfGarbage",                   primed,                 [] { standin_queue_frame_info(kWidth, kHeight, SI_INFO_GARBAGE); },                            true,  kWidth,      kHeight,      false, VITRINE_OK,                         {SI_FRAME_RESOURCE, SI_STAGING_SURFACE, SI_FRAME_TEXTURE}, Holding, true},
    // The buffer is written by then: an Unmap that fails changes nothing for the caller.
    {"UnmapFails",                           primed,                 [] { standin_fail(SI_OP_UNMAP, 1, DXGI_ERROR_DEVICE_REMOVED); },                               true,  kWidth,      kHeight,      false, VITRINE_OK,                         {SI_FRAME_RESOURCE, SI_STAGING_SURFACE, SI_FRAME_TEXTURE}, Holding, true},
    // clang-format on
};

// The base fixture supplies the version 2 build as vitrine and the parameter supplies the row. The
// other parameterised suites below are put together the same way.
class CaptureResult : public Version2Test, public ::testing::WithParamInterface<ResultCase> {};

// Runs one row in two steps. The first capture is checked for its result, the size and buffer it
// leaves, its releases and the references still held. A second, ordinary capture then reveals
// state that reference counts can't show: whether a frame was still acquired, and whether the
// staging texture was reused.
TEST_P(CaptureResult, ReleasesAndLeavesWhatItsResultSays)
{
    const ResultCase &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(row.start(vitrine));
    row.script();
    // Cleared after the arrangement and the script, so the releases compared below belong to the
    // call under test and not to the priming capture.
    standin_log_clear();

    // Large enough for the biggest size in the table: 800 x 600 x 4 is 1,920,000 bytes, while a
    // 640 x 480 frame fills 1,228,800. The rest has to stay unwritten, which holdsFrame checks
    // too.
    GuardedBuffer buffer(800 * 600 * 4);
    int width = row.width, height = row.height;
    // Called directly, not through captures, because some rows expect the size to be written back
    // and one passes a null buffer.
    int result = vitrine.capture(&width, &height, row.nullBuffer ? nullptr : buffer.data());
    EXPECT_EQ(row.result, result) << describeLog();
    // A scripted failure that is still pending would mean the call ended before the step the row
    // is about, and that its result came from somewhere else.
    EXPECT_EQ(0, standin_faults_pending()) << "every failure the row scripts is reached";
    // Only -4 writes the size back: the frame's, both values even when one differed.
    bool sizeWritten = row.result == VITRINE_CAPTURE_SIZE_CHANGED;
    // For example, WidthOnlyDiffers passes 641 x 480 and must read back 640 x 480, whereas the
    // rows ending with a time-out must still hold 7 x 9.
    EXPECT_EQ(sizeWritten ? kWidth : row.width, width);
    EXPECT_EQ(sizeWritten ? kHeight : row.height, height);
    if (row.result == VITRINE_OK)
        EXPECT_TRUE(holdsFrame(buffer, kWidth, kHeight, standin_frame_sequence()));
    else
        EXPECT_TRUE(buffer.untouched());
    EXPECT_EQ(ifaceNames(row.released), ifaceNames(releasedInterfaces())) << describeLog();
    // When duplicating is refused, the failed DuplicateOutput has to be the sole platform call.
    // The other rows got past that point and must show exactly one ReleaseFrame.
    if (row.result == VITRINE_CAPTURE_NO_DUPLICATION) {
        EXPECT_EQ(opNames({SI_OP_DUPLICATE_OUTPUT}), opNames(opSequence())) << describeLog();
    } else {
        std::vector<StandInCall> releases = callsOf(SI_OP_RELEASE_FRAME);
        ASSERT_EQ(1u, releases.size()) << describeLog();
        // ReleaseFrame is called whether or not a frame is held. Without one it answers
        // DXGI_ERROR_INVALID_CALL, and the library has to ignore that: the FirstFrame row expects
        // this error and VITRINE_OK from the same capture.
        EXPECT_EQ(row.frameHeld ? S_OK : DXGI_ERROR_INVALID_CALL, releases[0].result)
            << "the previous frame is released by this call";
    }
    // Idle and Holding look alike here, since both keep one reference to the duplication. The
    // first call logged by the next capture tells them apart.
    EXPECT_TRUE(holdsExactly(captureHeld(2, row.duplication != Absent, row.staging)));

    // The next call shows the duplication's state by its first platform call, and whether the
    // staging texture is reused.
    standin_clear_faults();
    standin_log_clear();
    // This capture asks for 640 x 480 in every row. That also fits the row that queued an 800 x
    // 600 frame, because the queued frame was used up by the first call and the next one has the
    // monitor's size again.
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK));
    EXPECT_TRUE(holdsFrame(buffer, kWidth, kHeight, standin_frame_sequence()));
    // Guards the access to the first log entry below.
    ASSERT_GT(standin_log_count(), 0);
    const StandInCall *first = standin_log(0);
    if (row.duplication == Absent) {
        EXPECT_EQ(SI_OP_DUPLICATE_OUTPUT, first->op) << describeLog();
    } else {
        EXPECT_EQ(SI_OP_RELEASE_FRAME, first->op) << describeLog();
        EXPECT_EQ(row.duplication == Holding ? S_OK : DXGI_ERROR_INVALID_CALL, first->result)
            << "Holding: a frame was still acquired; Idle: none was";
    }
    // A staging texture that survived must be reused, so no creation is logged. One that was given
    // up must be replaced by exactly one new texture.
    EXPECT_EQ(row.staging ? 0u : 1u, callsOf(SI_OP_CREATE_TEXTURE2D).size()) << describeLog();
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureResult, ::testing::ValuesIn(kResultCases),
                         rowName<ResultCase>);

// --- Without an output interface ---------------------------------------------------------------

// Nothing to duplicate: -2, no platform call, the caller's values and buffer left alone, and a
// pause after it does nothing either.
AssertionResult nothingToDuplicate(ProbedBuild &library)
{
    // Cleared once, so the empty log demanded at the end covers both the capture and the pause. It
    // returns an AssertionResult rather than asserting, so that tests of both builds can share it.
    standin_log_clear();
    GuardedBuffer buffer(kWidth * kHeight * 4);
    AssertionResult captured = captures(library, buffer, VITRINE_CAPTURE_NO_DUPLICATION);
    if (!captured)
        return captured;
    AssertionResult untouched = buffer.untouched();
    if (!untouched)
        return untouched;
    library.pause();
    if (standin_log_count() != 0)
        return AssertionFailure() << "platform calls made:\n" << describeLog();
    return AssertionSuccess();
}

// What each row of kNoOutputCases does before its call, named for its row.
void beforeAnyInit(ProbedBuild &) {}

void afterInitWithoutOutput1(ProbedBuild &l)
{
    // Makes the init fail at the query for the Output1 interface. What was obtained before that
    // stays held, as the rows below list, and there is nothing to duplicate.
    standin_fail(SI_OP_QUERY_OUTPUT1, 1, E_NOINTERFACE);
    int index = 0;
    RECT rect = {-1, -1, -1, -1};
    ASSERT_EQ(VITRINE_INIT_NO_OUTPUT1, l.initV2(&index, &rect)) << describeLog();
}

void afterReselectionWithoutOutput1(ProbedBuild &l)
{
    // Capturing first leaves a staging texture from the earlier selection. The failed init drops
    // the old Output1 and duplication but not that texture, hence the extra entry in this row.
    ASSERT_NO_FATAL_FAILURE(primed(l));
    ASSERT_NO_FATAL_FAILURE(afterInitWithoutOutput1(l));
}

struct NoOutputCase {
    const char *name;
    void (*arrange)(ProbedBuild &);
    // Expected after the capture and the pause. Neither makes a platform call here, so this is
    // also what the arrangement itself left.
    Held held;
};
std::ostream &operator<<(std::ostream &os, const NoOutputCase &row) { return os << row.name; }

const NoOutputCase kNoOutputCases[] = {
    // clang-format off
    {"BeforeAnyInit",                  beforeAnyInit,                  {}},
    {"AfterInitWithoutOutput1",        afterInitWithoutOutput1,        {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_DXGI_DEVICE, 1}, {SI_ADAPTER, 1}, {SI_OUTPUT, 1}}},
    {"AfterReselectionWithoutOutput1", afterReselectionWithoutOutput1, {{SI_DEVICE, 1}, {SI_CONTEXT, 1}, {SI_DXGI_DEVICE, 1}, {SI_ADAPTER, 1}, {SI_OUTPUT, 1}, {SI_STAGING_TEXTURE, 1}}},
    // clang-format on
};

class CaptureWithoutOutput : public Version2Test,
                             public ::testing::WithParamInterface<NoOutputCase> {};

// The capture must give up by itself when there is no output interface, whether no init ran, the
// first one failed, or a later one failed after a working selection.
TEST_P(CaptureWithoutOutput, ReturnsNoDuplicationAndCallsNothing)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().arrange(vitrine));
    EXPECT_TRUE(nothingToDuplicate(vitrine));
    EXPECT_TRUE(holdsExactly(GetParam().held));
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureWithoutOutput, ::testing::ValuesIn(kNoOutputCases),
                         rowName<NoOutputCase>);

// Checks the same rule in the version 1 build, both before any init and after one that failed. The
// failed init leaves just the device and context held, without the DXGI device, adapter and output
// that the version 2 build keeps.
TEST_F(Version1Test, CaptureWithoutOutputReturnsNoDuplicationAndCallsNothing)
{
    EXPECT_TRUE(nothingToDuplicate(vitrine));
    standin_fail(SI_OP_QUERY_OUTPUT1, 1, E_NOINTERFACE);
    ASSERT_EQ(VITRINE_INIT_NO_OUTPUT1, vitrine.initV1());
    EXPECT_TRUE(nothingToDuplicate(vitrine));
    EXPECT_TRUE(holdsExactly({{SI_DEVICE, 1}, {SI_CONTEXT, 1}}));
}

// --- The platform calls of a successful capture --------------------------------------------------

const std::vector<Call> kReadBack = {
    {SI_OP_COPY_RESOURCE, SI_CONTEXT},   {SI_OP_QUERY_SURFACE, SI_STAGING_TEXTURE},
    {SI_OP_MAP, SI_STAGING_SURFACE},     {SI_OP_UNMAP, SI_STAGING_SURFACE},
    {SI_OP_RELEASE, SI_STAGING_SURFACE}, {SI_OP_RELEASE, SI_FRAME_TEXTURE}};

// The calls from the release of the previous frame up to the frame's description.
std::vector<Call> waitAndDescribe(bool duplicate)
{
    // ReleaseFrame is expected even right after DuplicateOutput, when the new duplication holds no
    // frame. The frame's resource is released as soon as its texture interface has been obtained,
    // so from there on the texture is the reference that keeps the frame reachable.
    std::vector<Call> calls;
    if (duplicate)
        calls.push_back({SI_OP_DUPLICATE_OUTPUT, SI_OUTPUT1});
    calls.insert(calls.end(), {{SI_OP_RELEASE_FRAME, SI_DUPLICATION},
                               {SI_OP_ACQUIRE_NEXT_FRAME, SI_DUPLICATION},
                               {SI_OP_QUERY_TEXTURE2D, SI_FRAME_RESOURCE},
                               {SI_OP_RELEASE, SI_FRAME_RESOURCE},
                               {SI_OP_TEXTURE_GET_DESC, SI_FRAME_TEXTURE}});
    return calls;
}

std::vector<Call> successfulCapture(bool duplicate, bool createStaging)
{
    // The creation belongs between the description and the copy: the frame's size is known from
    // its description, and CopyResource needs a destination. A steady capture comes to eleven
    // calls, five up to the description and six in the read-back, and duplicating or creating adds
    // one each.
    std::vector<Call> calls = waitAndDescribe(duplicate);
    if (createStaging)
        calls.push_back({SI_OP_CREATE_TEXTURE2D, SI_DEVICE});
    calls.insert(calls.end(), kReadBack.begin(), kReadBack.end());
    return calls;
}

// What the last row of kOrderCases does before its calls.
void afterSizeChange(ProbedBuild &l)
{
    // Asking with 0 x 0 and no buffer ends in -4 with a frame acquired and no staging texture. The
    // capture that follows must therefore create a texture but needn't duplicate again.
    ASSERT_NO_FATAL_FAILURE(selected(l));
    int width = 0, height = 0;
    ASSERT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, l.capture(&width, &height, nullptr));
}

struct OrderCase {
    const char *name;
    void (*arrange)(ProbedBuild &);
    // Whether DuplicateOutput and CreateTexture2D are expected in the measured capture.
    bool duplicate, createStaging;
};
std::ostream &operator<<(std::ostream &os, const OrderCase &row) { return os << row.name; }

// The two flags vary independently: a pause costs the duplication and keeps the staging texture, a
// size change does the reverse.
const OrderCase kOrderCases[] = {
    // clang-format off
    {"FirstAfterInit",  selected,        false, true},
    {"SteadyState",     primed,          false, false},
    {"AfterPause",      paused,          true,  false},
    {"AfterSizeChange", afterSizeChange, false, true},
    // clang-format on
};

class CaptureOrder : public Version2Test, public ::testing::WithParamInterface<OrderCase> {};

// Compares the whole call sequence with the expected one, then the arguments that the sequence
// doesn't show: the wait's time-out, the direction of the copy, the map mode and the device handed
// to DuplicateOutput.
TEST_P(CaptureOrder, CallsThePlatformInOrder)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().arrange(vitrine));
    standin_log_clear();
    GuardedBuffer buffer(kWidth * kHeight * 4);
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK));
    // ReleaseFrame immediately followed by AcquireNextFrame is part of the sequence.
    EXPECT_EQ(named(successfulCapture(GetParam().duplicate, GetParam().createStaging)),
              named(loggedCalls(true)))
        << describeLog();

    std::vector<StandInCall> waits = callsOf(SI_OP_ACQUIRE_NEXT_FRAME);
    ASSERT_EQ(1u, waits.size());
    EXPECT_EQ(40, waits[0].args[0]) << "time-out in ms";
    // The two pointer arguments are checked for not being null; their actual values don't matter.
    EXPECT_NE(0, waits[0].args[1]) << "frame info";
    EXPECT_NE(0, waits[0].args[2]) << "resource";
    std::vector<StandInCall> copies = callsOf(SI_OP_COPY_RESOURCE);
    ASSERT_EQ(1u, copies.size());
    // CopyResource takes the destination first. Swapping the arguments would leave the call
    // sequence unchanged, so the two objects have to be checked by identity.
    EXPECT_EQ(newestEntry(SI_STAGING_TEXTURE), copies[0].args[0])
        << "destination: the staging texture";
    EXPECT_EQ(newestEntry(SI_FRAME_TEXTURE), copies[0].args[1]) << "source: the frame texture";
    std::vector<StandInCall> maps = callsOf(SI_OP_MAP);
    ASSERT_EQ(1u, maps.size());
    EXPECT_EQ(DXGI_MAP_READ, maps[0].args[0]);
    // Has an effect in the row that captures after a pause. The others log no DuplicateOutput in
    // this window, so the loop finds nothing to check.
    for (const StandInCall &call : callsOf(SI_OP_DUPLICATE_OUTPUT))
        EXPECT_EQ(standin_find_entry(SI_DEVICE, 0), call.args[0]) << "the library's device";
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureOrder, ::testing::ValuesIn(kOrderCases), rowName<OrderCase>);

// Pins the full texture description. A staging texture must have no bind flags and needs CPU read
// access, otherwise Direct3D 11 would refuse to create it or to map it for reading.
TEST_F(Version2Test, StagingTextureIsCreatedFromItsDescription)
{
    ASSERT_TRUE(selects(vitrine));
    GuardedBuffer buffer(kWidth * kHeight * 4);
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK));
    // The log isn't cleared after the init, so this also shows that selecting an output creates no
    // texture.
    std::vector<StandInCall> creations = callsOf(SI_OP_CREATE_TEXTURE2D);
    ASSERT_EQ(1u, creations.size());
    const struct {
        const char *field;
        int value;
    } fields[] = {{"Width", kWidth},
                  {"Height", kHeight},
                  {"MipLevels", 1},
                  {"ArraySize", 1},
                  {"Format", DXGI_FORMAT_B8G8R8A8_UNORM},
                  {"SampleDesc.Count", 1},
                  {"SampleDesc.Quality", 0},
                  {"Usage", D3D11_USAGE_STAGING},
                  {"BindFlags", 0},
                  {"CPUAccessFlags", D3D11_CPU_ACCESS_READ},
                  {"MiscFlags", 0},
                  {"pInitialData != null", 0},
                  {"ppTexture2D != null", 1}};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        EXPECT_EQ(fields[i].value, creations[0].args[i]) << fields[i].field;
    EXPECT_EQ(VITRINE_OK, creations[0].result);
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

// --- The staging texture -------------------------------------------------------------------------

TEST_F(Version2Test, SteadyStateCreatesNothingAndTakesThreeReferencesAFrame)
{
    // A leak or a needless creation in the per-frame path would grow with the number of frames.
    // The first capture, which makes the staging texture, comes before the baseline, and the 50
    // after it must add no object.
    ASSERT_TRUE(selects(vitrine));
    GuardedBuffer buffer(kWidth * kHeight * 4);
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK));
    int objects = standin_objects_created();
    standin_log_clear();
    for (int frame = 0; frame < 50; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Counts references taken, not those still held, so a reference taken and given back
        // within the same frame is seen too. The balance is checked by holdsExactly at the end.
        int taken = standin_references_taken();
        ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK));
        // The frame's resource, its texture and the staging surface.
        EXPECT_EQ(taken + 3, standin_references_taken());
        EXPECT_EQ(objects, standin_objects_created());
        // Reads back just the bottom right pixel, at byte offset (640 x 480 - 1) x 4 = 1,228,796,
        // which shows cheaply that the copy of this frame reached the end. The whole frame is
        // compared once, after the loop. The memcpy reads the four bytes without assuming anything
        // about alignment.
        UINT last;
        std::memcpy(&last, buffer.data() + (kWidth * kHeight - 1) * 4, 4);
        EXPECT_EQ(standin_pixel(kWidth - 1, kHeight - 1, standin_frame_sequence()), last);
    }
    EXPECT_TRUE(holdsFrame(buffer, kWidth, kHeight, standin_frame_sequence()));
    EXPECT_TRUE(callsOf(SI_OP_CREATE_TEXTURE2D).empty());
    // Index 1 would be a second staging texture, and an id of 0 means there is none.
    EXPECT_EQ(0, standin_find_entry(SI_STAGING_TEXTURE, 1)) << "one staging texture throughout";
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

// What each row of kResizeCases does before its call, named for its row.
void nextFrameLarger(ProbedBuild &, int *width, int *height)
{
    *width = 800;
    *height = 600;
    // Queues a single frame of another size, while the rows that call standin_set_desktop change
    // the monitor's own size.
    standin_queue_frame(800, 600);
}

void desktopShrinks(ProbedBuild &, int *width, int *height)
{
    *width = 333;
    *height = 222;
    standin_set_desktop(0, 333, 222);
}

void onlyHeightChanges(ProbedBuild &, int *width, int *height)
{
    *width = kWidth;
    *height = kHeight + 1;
    // The width stays at 640, so a library that compared widths alone would keep the old texture
    // and fail this row.
    standin_set_desktop(0, kWidth, kHeight + 1);
}

void monitorOfAnotherSizeSelected(ProbedBuild &l, int *width, int *height)
{
    // The second output must exist before it is selected. Its size is taken from the rectangle
    // that the init fills in, not from a constant, so the row works as a caller would: right minus
    // left is the width, bottom minus top the height.
    standin_set_outputs(2);
    RECT rect = {-1, -1, -1, -1};
    ASSERT_TRUE(selects(l, 1, &rect));
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
}

struct ResizeCase {
    const char *name;
    // Makes the next frame another size and returns it.
    void (*change)(ProbedBuild &, int *width, int *height);
};
std::ostream &operator<<(std::ostream &os, const ResizeCase &row) { return os << row.name; }

const ResizeCase kResizeCases[] = {
    // clang-format off
    {"NextFrameLarger",              nextFrameLarger},
    {"DesktopShrinks",               desktopShrinks},
    {"OnlyHeightChanges",            onlyHeightChanges},
    {"MonitorOfAnotherSizeSelected", monitorOfAnotherSizeSelected},
    // clang-format on
};

class StagingResize : public Version2Test, public ::testing::WithParamInterface<ResizeCase> {};

// A caller that already knows the new size gets the frame from its first call, without a -4 in
// between. The old staging texture must be gone completely and a single one of the new size must
// stand in its place.
TEST_P(StagingResize, NewFrameSizePassedAtOnceReplacesTheStagingTexture)
{
    ASSERT_NO_FATAL_FAILURE(primed(vitrine));
    int width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(GetParam().change(vitrine, &width, &height));
    // Stops a row that forgot to change the size, which would otherwise compare the capture with
    // the wrong expectation.
    ASSERT_FALSE(width == kWidth && height == kHeight);
    standin_log_clear();

    // The cast comes first so that the product is computed as size_t and not as int.
    GuardedBuffer buffer(static_cast<size_t>(width) * height * 4);
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK, width, height));
    EXPECT_TRUE(holdsFrame(buffer, width, height, standin_frame_sequence()));
    // Expecting 0 rather than -1 matters: the first staging texture has to be found and to have no
    // references left.
    EXPECT_EQ(0, entryRefs(SI_STAGING_TEXTURE, 0)) << "the staging texture of the old size";
    int replacement = standin_find_entry(SI_STAGING_TEXTURE, 1);
    ASSERT_NE(0, replacement);
    EXPECT_EQ(static_cast<UINT>(width), standin_texture_width(replacement));
    EXPECT_EQ(static_cast<UINT>(height), standin_texture_height(replacement));
    EXPECT_EQ(1u, callsOf(SI_OP_CREATE_TEXTURE2D).size());
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

INSTANTIATE_TEST_SUITE_P(Cases, StagingResize, ::testing::ValuesIn(kResizeCases),
                         rowName<ResizeCase>);

// Follows a lost duplication through several refused attempts to recovery. Each capture tries
// DuplicateOutput once and reports the failure, keeping the staging texture, so the caller can
// simply call again later.
TEST_F(Version2Test, LostDuplicationIsCreatedAnewOnceDuplicatingWorksAgain)
{
    ASSERT_NO_FATAL_FAILURE(primed(vitrine));
    GuardedBuffer buffer(kWidth * kHeight * 4);
    standin_queue_wait(DXGI_ERROR_ACCESS_LOST, 0);
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_CAPTURE_WAIT_FAILED));
    const HRESULT refusals[] = {E_ACCESSDENIED, DXGI_ERROR_UNSUPPORTED,
                                DXGI_ERROR_NOT_CURRENTLY_AVAILABLE};
    // The numbers count calls from here, so failures 1, 2 and 3 meet the next three captures in
    // turn. That works because a capture makes one attempt; a retry inside the same call would use
    // up two refusals and upset the sequence check.
    for (int i = 0; i < 3; ++i)
        standin_fail(SI_OP_DUPLICATE_OUTPUT, i + 1, refusals[i]);
    for (HRESULT refusal : refusals) {
        SCOPED_TRACE("DuplicateOutput fails with " + std::to_string(refusal));
        standin_log_clear();
        EXPECT_TRUE(captures(vitrine, buffer, VITRINE_CAPTURE_NO_DUPLICATION));
        EXPECT_EQ(opNames({SI_OP_DUPLICATE_OUTPUT}), opNames(opSequence())) << describeLog();
        EXPECT_TRUE(holdsExactly(captureHeld(2, false, true)));
    }
    // Covers all four failed captures, the one that lost the duplication and the three refused
    // ones, since the same buffer was passed to each.
    EXPECT_TRUE(buffer.untouched());

    standin_log_clear();
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK));
    EXPECT_TRUE(holdsFrame(buffer, kWidth, kHeight, standin_frame_sequence()));
    EXPECT_TRUE(callsOf(SI_OP_CREATE_TEXTURE2D).empty()) << "the staging texture survived";
    EXPECT_EQ(0, entryRefs(SI_DUPLICATION, 0)) << "the lost duplication";
    EXPECT_EQ(1, entryRefs(SI_DUPLICATION, 1)) << "its successor";
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

// --- A held frame ends with its duplication -----------------------------------------------------

// What each row of kEndCases does before its call, named for its row.
void pause(ProbedBuild &l) { l.pause(); }

void pauseTwice(ProbedBuild &l)
{
    // The second pause finds no duplication. The test expects one logged release for this row, as
    // for a single pause, so the second must make no platform call.
    l.pause();
    l.pause();
}

struct EndCase {
    const char *name;
    void (*end)(ProbedBuild &);
    // Decides whether the next capture has to duplicate: after a pause it does, after a new init
    // it finds the duplication that the init made.
    bool duplicationLeft; // DXGI_Init starts a new one at once
};
std::ostream &operator<<(std::ostream &os, const EndCase &row) { return os << row.name; }

// NewInit reuses the arrangement selected as its action, so output 0 is initialised again while a
// frame from the first selection is held.
const EndCase kEndCases[] = {
    // clang-format off
    {"Pause",      pause,      false},
    {"PauseTwice", pauseTwice, false},
    {"NewInit",    selected,   true},
    // clang-format on
};

class FrameHolding : public Version2Test, public ::testing::WithParamInterface<EndCase> {};

// The library gives up a held frame by releasing its duplication, without calling ReleaseFrame
// first. The second half shows that the frame didn't linger: the next capture works on a new
// duplication, whose first ReleaseFrame reports that nothing is held.
TEST_P(FrameHolding, HeldFrameEndsWithItsDuplicationNotBeforeIt)
{
    const EndCase &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(primed(vitrine));
    standin_log_clear();
    ASSERT_NO_FATAL_FAILURE(row.end(vitrine));
    EXPECT_TRUE(callsOf(SI_OP_RELEASE_FRAME).empty()) << describeLog();
    EXPECT_EQ(0, entryRefs(SI_DUPLICATION, 0));
    // A new init makes many other platform calls, so the exact log is compared for the pause rows
    // alone.
    if (!row.duplicationLeft) {
        EXPECT_EQ(named({Call(SI_OP_RELEASE, SI_DUPLICATION)}), named(loggedCalls(false)))
            << describeLog();
    }
    EXPECT_TRUE(holdsExactly(captureHeld(2, row.duplicationLeft, true)));

    standin_log_clear();
    GuardedBuffer buffer(kWidth * kHeight * 4);
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK));
    EXPECT_TRUE(holdsFrame(buffer, kWidth, kHeight, standin_frame_sequence()));
    // The flags come from the row: after a pause the capture starts with DuplicateOutput, after a
    // new init it starts with ReleaseFrame. No row expects a new staging texture, since it
    // outlives the duplication and the size is unchanged.
    EXPECT_EQ(named(successfulCapture(!row.duplicationLeft, false)), named(loggedCalls(true)))
        << describeLog();
    std::vector<StandInCall> releases = callsOf(SI_OP_RELEASE_FRAME);
    ASSERT_EQ(1u, releases.size());
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, releases[0].result) << "a new duplication holds nothing";
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameHolding, ::testing::ValuesIn(kEndCases), rowName<EndCase>);

// --- Pixels
// ---------------------------------------------------------------------------------------

struct PixelCase {
    const char *name;
    UINT width, height;
    UINT pitchAlign, pitchExtra; // the stand-in's staging pitch
};
std::ostream &operator<<(std::ostream &os, const PixelCase &row) { return os << row.name; }

// Rounds the row's bytes up to a multiple of pitchAlign, then adds pitchExtra. A width of 33 gives
// 132 bytes: with an alignment of 4 the pitch stays 132, with 256 it becomes 256, and 256 extra
// bytes make it 512.
UINT pitchOf(const PixelCase &row)
{
    return (row.width * 4 + row.pitchAlign - 1) / row.pitchAlign * row.pitchAlign + row.pitchExtra;
}

// Widths that aren't a multiple of four pixels leave a partial 16-byte block at the end of a row.
// FullHdTight is tight despite its alignment of 256, because 1920 x 4 = 7680 is 30 x 256. In
// LargeExtraPadding, 5132 bytes round up to 5184 and the extra 60 make 5244, which is no multiple
// of 16, so successive source rows start at different offsets within a 16-byte block.
const PixelCase kPixelCases[] = {
    // clang-format off
    {"OnePixelTight",        1,    1,    4,   0},
    {"OnePixelPadded",       1,    1,    256, 0},
    {"OddWidthTight",        33,   7,    4,   0},
    {"OddWidthPadded",       33,   7,    256, 0},
    {"OddWidthExtraPadding", 33,   7,    256, 256},
    {"WidePadded",           641,  5,    256, 0},
    {"MonitorTight",         640,  480,  4,   0},
    {"FullHdTight",          1920, 1080, 256, 0},
    {"LargePadded",          1921, 600,  256, 0},
    {"LargeExtraPadding",    1283, 1024, 64,  60},
    // clang-format on
};

// Two frames of the row's size through its pitch: the second overwrites the first exactly.
AssertionResult capturesPixels(ProbedBuild &library, const PixelCase &row)
{
    // Pitch and desktop size are set before the first capture and stay in force after the function
    // returns. Later captures in the same test therefore still see frames of the row's size.
    standin_set_pitch(row.pitchAlign, row.pitchExtra);
    standin_set_desktop(0, row.width, row.height);
    GuardedBuffer buffer(static_cast<size_t>(row.width) * row.height * 4);
    int w = static_cast<int>(row.width), h = static_cast<int>(row.height);
    // Two captures must acquire exactly two frames. The expected number is fixed beforehand, so an
    // extra frame acquired and thrown away would be noticed even if the last pixels were right.
    UINT second = standin_frame_sequence() + 2;
    for (int frame = 0; frame < 2; ++frame) {
        AssertionResult captured = captures(library, buffer, VITRINE_OK, w, h);
        if (!captured)
            return captured << "(frame " << frame + 1 << ")";
    }
    if (standin_frame_sequence() != second)
        return AssertionFailure() << "frame " << standin_frame_sequence() << " acquired, not "
                                  << second;
    AssertionResult copied = holdsFrame(buffer, row.width, row.height, second);
    if (!copied)
        return copied;
    UINT pitch = 0;
    if (!standin_staging_bits(newestEntry(SI_STAGING_TEXTURE), &pitch))
        return AssertionFailure() << "no staging texture";
    if (pitch != pitchOf(row))
        return AssertionFailure() << "copied through a pitch of " << pitch << ", the case names "
                                  << pitchOf(row);
    return AssertionSuccess();
}

class CapturePixels : public Version2Test, public ::testing::WithParamInterface<PixelCase> {};

// The caller's buffer has no padding: row y starts at y x width x 4 bytes whatever the staging
// pitch is. Copying the mapped memory as one block would be right for the tight rows and wrong for
// the padded ones.
TEST_P(CapturePixels, RowsLieBackToBackWhateverThePitch)
{
    ASSERT_TRUE(selects(vitrine));
    EXPECT_TRUE(capturesPixels(vitrine, GetParam()));
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

INSTANTIATE_TEST_SUITE_P(Cases, CapturePixels, ::testing::ValuesIn(kPixelCases),
                         rowName<PixelCase>);

// The library streams frames from a size that depends on the processor's cache; its own row copy,
// linked in here, says where that is on this one. Rows that end inside a 16-byte store (a width
// of 4n + 3 pixels), wide enough that the frame's height stays within Direct3D 11's 16384.
TEST_F(Version2Test, FramesOnEitherSideOfTheStreamingThresholdArriveExact)
{
    // Threshold in pixels divided by 16384, rounded up: the narrowest width at which a frame of at
    // most 16384 rows still reaches the threshold. For a threshold of 8 MiB that is 2,097,152 /
    // 16384 = 128 pixels.
    const size_t fewestPixelsARow = (vitrine::streamingThreshold() / 4 + 16383) / 16384;
    // Setting the two lowest bits rounds up to a width of the form 4n + 3, so 128 becomes 131. The
    // minimum of 1283 has that form too, being 4 x 320 + 3, so the result does in either case.
    const UINT width = static_cast<UINT>(std::max<size_t>(1283, fewestPixelsARow | 3));
    const UINT rowBytes = width * 4;
    // The smallest height at which the frame's bytes reach the threshold. With 8 MiB and 1283
    // pixels a row has 5132 bytes, giving 1635 rows or 8,390,820 bytes; one row fewer gives
    // 8,385,688 and stays below 8,388,608.
    const UINT firstStreamed =
        static_cast<UINT>((vitrine::streamingThreshold() + rowBytes - 1) / rowBytes);
    // Two heights around the threshold, each with a tight and a padded pitch. The padding of 60
    // bytes on top of an alignment of 64 leaves a pitch that isn't a multiple of 16, so the
    // alignment of the source changes from row to row.
    const PixelCase rows[] = {
        {"LastCachedTight", width, firstStreamed - 1, 4, 0},
        {"FirstStreamedTight", width, firstStreamed, 4, 0},
        {"LastCachedPadded", width, firstStreamed - 1, 64, 60},
        {"FirstStreamedPadded", width, firstStreamed, 64, 60},
    };
    ASSERT_TRUE(selects(vitrine));
    // EXPECT rather than ASSERT, so a mismatch in one row doesn't hide the outcome of the others.
    for (const PixelCase &row : rows)
        EXPECT_TRUE(capturesPixels(vitrine, row)) << row.name;
    EXPECT_TRUE(holdsExactly(captureHeld(2, true, true)));
}

// --- The version 1 build shares capture and pause -----------------------------------------------

TEST_F(Version1Test, CaptureNegotiatesCopiesAndPausesAsVersion2)
{
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    int width = 0, height = 0;
    // The two-step use that a caller without a known size needs: the first call passes 0 x 0 and
    // no buffer, and learns the frame's size from the values written back. No staging texture is
    // left by it.
    ASSERT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, vitrine.capture(&width, &height, nullptr));
    EXPECT_EQ(kWidth, width);
    EXPECT_EQ(kHeight, height);
    EXPECT_TRUE(holdsExactly(captureHeld(1, true, false)));

    // Besides checking the pixels, this changes the desktop to 33 x 7, the size that the captures
    // further down pass.
    EXPECT_TRUE(capturesPixels(vitrine, {"OddWidthPadded", 33, 7, 256, 0}));
    EXPECT_TRUE(holdsExactly(captureHeld(1, true, true)));

    standin_log_clear();
    vitrine.pause();
    EXPECT_EQ(named({Call(SI_OP_RELEASE, SI_DUPLICATION)}), named(loggedCalls(false)))
        << describeLog();
    EXPECT_TRUE(holdsExactly(captureHeld(1, false, true)));

    // A new DXGI_Init gives up the held frame with the duplication, and the staging texture too.
    GuardedBuffer buffer(33 * 7 * 4);
    // The pause dropped the duplication, so this capture makes a new one and leaves a frame held
    // for the second init to deal with.
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK, 33, 7));
    standin_log_clear();
    ASSERT_EQ(VITRINE_OK, vitrine.initV1()) << describeLog();
    EXPECT_TRUE(callsOf(SI_OP_RELEASE_FRAME).empty()) << describeLog();
    // Here the builds differ: a new init of version 2 keeps the staging texture, as the
    // FrameHolding test expects, while version 1 releases it. The next capture must therefore
    // create one although the frame size hasn't changed.
    EXPECT_EQ(0, standin_held(SI_STAGING_TEXTURE));
    standin_log_clear();
    ASSERT_TRUE(captures(vitrine, buffer, VITRINE_OK, 33, 7));
    EXPECT_TRUE(holdsFrame(buffer, 33, 7, standin_frame_sequence()));
    EXPECT_EQ(1u, callsOf(SI_OP_CREATE_TEXTURE2D).size());
    EXPECT_TRUE(holdsExactly(captureHeld(1, true, true)));
}

} // namespace
