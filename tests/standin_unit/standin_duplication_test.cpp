// The stand-in's duplication against the platform's documented rules, called directly, as the
// provider's is in wine_with_provider: what the library's tests rely on the platform to refuse.
#include <harness.h>

#include <d3d11.h>
#include <dxgi1_2.h>
#include <gtest/gtest.h>

#include <wrl/client.h>

namespace {

using Microsoft::WRL::ComPtr;

// Every test gets a new object of this class, so each starts with its own device, output 0 and a
// live duplication of it, whatever the test before did to them.
class StandInDuplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the first platform call: the device, output and duplication below
        // then belong to the state that the test itself goes on with.
        standin_reset();
        ComPtr<IDXGIDevice> dxgiDevice;
        ComPtr<IDXGIAdapter> adapter;
        ComPtr<IDXGIOutput> output;
        ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                          D3D11_SDK_VERSION, &device, nullptr, nullptr));
        ASSERT_EQ(S_OK, device.As(&dxgiDevice));
        // The adapter is asked of the device and not enumerated apart, so the output found on it
        // is one this device may duplicate: DuplicateOutput wants a device made on the adapter
        // that drives the output.
        ASSERT_EQ(S_OK, dxgiDevice->GetParent(IID_PPV_ARGS(&adapter)));
        ASSERT_EQ(S_OK, adapter->EnumOutputs(0, &output));
        ASSERT_EQ(S_OK, output.As(&output1));
        ASSERT_EQ(S_OK, output1->DuplicateOutput(device.Get(), &duplication));
    }
    // Runs while the members below still hold their references, which go only with the fixture's
    // destructor. So it asks for broken rules, and cannot ask for an empty ledger as the probe's
    // tests do.
    void TearDown() override { EXPECT_TRUE(harness::noViolations()); }

    // Destroyed in reverse order of declaration: the duplication goes first, then the output, then
    // the device both were used with.
    ComPtr<ID3D11Device> device;
    ComPtr<IDXGIOutput1> output1;
    ComPtr<IDXGIOutputDuplication> duplication;
    DXGI_OUTDUPL_FRAME_INFO info = {};
};

TEST_F(StandInDuplication, RefusesASecondDuplicationAndNullDestinations)
{
    // Starts as null, so that the check after the call shows the refusal handed nothing out.
    IDXGIOutputDuplication *second = nullptr;
    // The first duplication is the one SetUp made, still held by the fixture for the same output
    // and device.
    EXPECT_EQ(E_INVALIDARG, output1->DuplicateOutput(device.Get(), &second)) << "one per output";
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(E_INVALIDARG, output1->DuplicateOutput(device.Get(), nullptr));
    ComPtr<IDXGIResource> resource;
    EXPECT_EQ(E_INVALIDARG, duplication->AcquireNextFrame(40, nullptr, &resource))
        << "no frame info";
    EXPECT_EQ(nullptr, resource);
    EXPECT_EQ(E_INVALIDARG, duplication->AcquireNextFrame(40, &info, nullptr)) << "no resource";
    // ReleaseFrame serves as the question "is a frame held?": had either refused call above taken
    // one, this would answer S_OK.
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, duplication->ReleaseFrame()) << "a refusal holds nothing";
}

TEST_F(StandInDuplication, HoldsOneFrameUntilReleased)
{
    // Two pointers, because taking the address of a ComPtr for an out parameter releases what it
    // holds: passing resource again would drop the held frame's resource before the refusal is
    // seen.
    ComPtr<IDXGIResource> resource, another;
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, duplication->ReleaseFrame()) << "nothing held";
    ASSERT_EQ(S_OK, duplication->AcquireNextFrame(40, &info, &resource));
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, duplication->AcquireNextFrame(40, &info, &another))
        << "a frame is still held";
    EXPECT_EQ(nullptr, another);
    EXPECT_EQ(S_OK, duplication->ReleaseFrame());
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, duplication->ReleaseFrame()) << "released once";
}

TEST_F(StandInDuplication, ATimeOutHoldsNothing)
{
    ComPtr<IDXGIResource> resource;
    // Queued before the call it is meant for, and used up by it: the second AcquireNextFrame below
    // succeeds with nothing more set.
    standin_queue_wait(DXGI_ERROR_WAIT_TIMEOUT, 0);
    EXPECT_EQ(DXGI_ERROR_WAIT_TIMEOUT, duplication->AcquireNextFrame(40, &info, &resource));
    EXPECT_EQ(nullptr, resource);
    EXPECT_EQ(DXGI_ERROR_INVALID_CALL, duplication->ReleaseFrame());
    EXPECT_EQ(S_OK, duplication->AcquireNextFrame(40, &info, &resource)) << "the next one waits";
    EXPECT_EQ(S_OK, duplication->ReleaseFrame());
}

// Lost by a queued wait or by a scripted fault of the call alike.
TEST_F(StandInDuplication, ALostDuplicationStaysLost)
{
    // Both passes share the device and output of the one SetUp; only the duplication is made anew.
    for (bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "scripted fault" : "queued wait");
        ComPtr<IDXGIResource> resource;
        // The output takes one duplication at a time, so SetUp's, or the lost one of the first
        // pass, is given up before the next is asked for.
        duplication.Reset();
        ASSERT_EQ(S_OK, output1->DuplicateOutput(device.Get(), &duplication));
        if (scripted)
            standin_fail(SI_OP_ACQUIRE_NEXT_FRAME, 1, DXGI_ERROR_ACCESS_LOST);
        else
            standin_queue_wait(DXGI_ERROR_ACCESS_LOST, 0);
        EXPECT_EQ(DXGI_ERROR_ACCESS_LOST, duplication->AcquireNextFrame(40, &info, &resource));
        // Nothing is armed between the two calls, so this second answer comes from the
        // duplication's own lost state.
        EXPECT_EQ(DXGI_ERROR_ACCESS_LOST, duplication->AcquireNextFrame(40, &info, &resource));
        // No frame was ever acquired, yet the answer is the loss and not DXGI_ERROR_INVALID_CALL
        // as in the tests above: being lost is looked at first.
        EXPECT_EQ(DXGI_ERROR_ACCESS_LOST, duplication->ReleaseFrame());
    }
}

// The ledger keeps every object to catch late calls, but not a released texture's pixels: a host
// that opens and closes monitors would otherwise hold a frame's size per cycle.
TEST_F(StandInDuplication, AReleasedStagingTextureGivesItsPixelsBack)
{
    // Zeroed, which leaves BindFlags at 0: a staging texture may not be bound to the pipeline.
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = 64;
    desc.Height = 32;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(S_OK, device->CreateTexture2D(&desc, nullptr, &staging));
    ComPtr<IDXGISurface> surface;
    ASSERT_EQ(S_OK, staging.As(&surface));
    // Taken while the texture lives. The id is a plain number and holds no reference, so it can be
    // asked about after the release without keeping the pixels alive.
    const int id = standin_find_entry(SI_STAGING_TEXTURE, 0);
    UINT pitch = 0;
    EXPECT_NE(nullptr, standin_staging_bits(id, &pitch));
    // Gives back one reference of two: surface is another interface of the same object, so the
    // pixels must outlast this line.
    staging.Reset();
    EXPECT_NE(nullptr, standin_staging_bits(id, &pitch)) << "its surface still holds it";
    surface.Reset();
    EXPECT_EQ(nullptr, standin_staging_bits(id, &pitch)) << "released by every interface";
}

} // namespace
