// Both builds of Vitrine.dll on Wine's own Direct3D 11 and DXGI, on an X server with two
// monitors. run-on-xvfb.sh passes the heads the X server reports as "left,top,right,bottom"
// arguments; every rectangle the library reports is compared with them.
//
// Wine enumerates the monitors but cannot duplicate a desktop, so here DXGI_Init succeeds end
// to end and DXGI_Capture can only report that no duplication could be created.
#include <gtest/gtest.h>
#include <rect.h>
#include <vitrine.h>
#include <wine_host.h>

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<RECT> heads; // the X server's monitors, in its order

const unsigned char kUnwrittenByte = 0xA5;

int widthOf(const RECT &r) { return r.right - r.left; }
int heightOf(const RECT &r) { return r.bottom - r.top; }

// Every capture fails with -2 and touches neither the sizes nor the buffer, whether the sizes
// are those of the monitor (a fault would copy) or not (a fault would write the size back).
::testing::AssertionResult cannotDuplicate(harness::ProbedBuild &lib, const RECT &monitor)
{
    struct Row {
        const char *name;
        int width, height;
    } rows[] = {
        {"monitor's size", widthOf(monitor), heightOf(monitor)},
        {"zero size", 0, 0},
        {"negative width", -1, heightOf(monitor)},
    };
    for (const Row &row : rows) {
        const int pixels = widthOf(monitor) * heightOf(monitor);
        std::vector<unsigned char> buffer(pixels * 4 + 64, kUnwrittenByte);
        int width = row.width, height = row.height;
        int result = lib.capture(&width, &height, buffer.data());
        size_t changed = 0;
        while (changed < buffer.size() && buffer[changed] == kUnwrittenByte)
            ++changed;
        if (result != VITRINE_CAPTURE_NO_DUPLICATION || width != row.width ||
            height != row.height || changed != buffer.size())
            return ::testing::AssertionFailure()
                   << row.name << ": DXGI_Capture returned " << result << " with " << width << " x "
                   << height << ", buffer written from byte " << changed;
    }
    return ::testing::AssertionSuccess();
}

// What the library tests take for granted about Wine: if one of these fails, so do they, and
// this says why.
TEST(WinePlatform, EnumeratesTheServersHeadsButCannotDuplicate)
{
    ID3D11Device *device = nullptr;
    ID3D11DeviceContext *context = nullptr;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                   D3D11_SDK_VERSION, &device, nullptr, &context);
    ASSERT_EQ(S_OK, hr) << "no hardware device: is Mesa's GL stack of this architecture installed?";
    IDXGIDevice *dxgiDevice = nullptr;
    ASSERT_EQ(S_OK, device->QueryInterface(__uuidof(IDXGIDevice),
                                           reinterpret_cast<void **>(&dxgiDevice)));
    IDXGIAdapter *adapter = nullptr;
    ASSERT_EQ(S_OK,
              dxgiDevice->GetParent(__uuidof(IDXGIAdapter), reinterpret_cast<void **>(&adapter)));
    for (UINT i = 0; i < heads.size(); ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        IDXGIOutput *output = nullptr;
        ASSERT_EQ(S_OK, adapter->EnumOutputs(i, &output));
        DXGI_OUTPUT_DESC desc;
        EXPECT_EQ(S_OK, output->GetDesc(&desc));
        EXPECT_EQ(heads[i], desc.DesktopCoordinates);
        // Otherwise a work area reported in place of the monitor would pass for it.
        MONITORINFO monitorInfo;
        monitorInfo.cbSize = sizeof monitorInfo;
        ASSERT_TRUE(GetMonitorInfoA(desc.Monitor, &monitorInfo));
        EXPECT_EQ(heads[i], monitorInfo.rcMonitor);
        EXPECT_FALSE(monitorInfo.rcWork == monitorInfo.rcMonitor)
            << "work area equals the monitor; run-on-xvfb.sh sets _NET_WORKAREA to avoid that";
        IDXGIOutput1 *output1 = nullptr;
        EXPECT_EQ(S_OK, output->QueryInterface(__uuidof(IDXGIOutput1),
                                               reinterpret_cast<void **>(&output1)));
        if (output1) {
            IDXGIOutputDuplication *duplication = nullptr;
            EXPECT_EQ(E_NOTIMPL, output1->DuplicateOutput(device, &duplication));
            EXPECT_EQ(nullptr, duplication);
            output1->Release();
        }
        output->Release();
    }
    IDXGIOutput *past = nullptr;
    EXPECT_EQ(DXGI_ERROR_NOT_FOUND, adapter->EnumOutputs(heads.size(), &past));
    adapter->Release();
    dxgiDevice->Release();
    context->Release();
    EXPECT_EQ(0u, device->Release()) << "the device outlives the case";
}

TEST(Version2Real, FirstCallSelectsEachOutputWithTheServersRectangle)
{
    for (int i = 0; i < static_cast<int>(heads.size()); ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        LOAD_BUILD(vitrine, 2);
        EXPECT_TRUE(harness::selects(vitrine, heads, i, i));
    }
}

TEST(Version2Real, SwitchingOutputsReportsEachMonitorInTurn)
{
    LOAD_BUILD(vitrine, 2);
    for (int index : {0, 1, 0, 1, 1})
        EXPECT_TRUE(harness::selects(vitrine, heads, index, index));
}

TEST(Version2Real, IndexTheAdapterLacksFallsBackToOutputZero)
{
    for (int missing : {static_cast<int>(heads.size()), 3, -1}) {
        SCOPED_TRACE("index " + std::to_string(missing));
        LOAD_BUILD(vitrine, 2);
        // On the first call, while the device is made, then away from another monitor.
        EXPECT_TRUE(harness::selects(vitrine, heads, missing, 0));
        EXPECT_TRUE(harness::selects(vitrine, heads, 1, 1));
        EXPECT_TRUE(harness::selects(vitrine, heads, missing, 0));
    }
}

TEST(Version2Real, CaptureCannotDuplicateAndTouchesNothing)
{
    for (int i = 0; i < static_cast<int>(heads.size()); ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        LOAD_BUILD(vitrine, 2);
        EXPECT_TRUE(harness::selects(vitrine, heads, i, i));
        EXPECT_TRUE(cannotDuplicate(vitrine, heads[i]));
        vitrine.pause();
        vitrine.pause();
        EXPECT_TRUE(cannotDuplicate(vitrine, heads[i]));
        const int other = 1 - i;
        EXPECT_TRUE(harness::selects(vitrine, heads, other, other));
        EXPECT_TRUE(cannotDuplicate(vitrine, heads[other]));
    }
}

TEST(Version1Real, InitAndReinitSucceedCaptureCannotDuplicate)
{
    LOAD_BUILD(vitrine, 1);
    EXPECT_EQ(VITRINE_OK, vitrine.initV1());
    EXPECT_TRUE(cannotDuplicate(vitrine, heads[0]));
    vitrine.pause();
    vitrine.pause();
    EXPECT_TRUE(cannotDuplicate(vitrine, heads[0]));
    EXPECT_EQ(VITRINE_OK, vitrine.initV1());
    EXPECT_TRUE(cannotDuplicate(vitrine, heads[0]));
}

// The two builds share a module name: each must really be gone before the other is loaded.
TEST(BothBuildsReal, OneAfterAnotherInOneProcess)
{
    for (int version : {2, 1, 2, 1}) {
        SCOPED_TRACE("version " + std::to_string(version));
        LOAD_BUILD(vitrine, version);
        if (version == 2) {
            EXPECT_TRUE(harness::selects(vitrine, heads, 1, 1));
        } else {
            EXPECT_EQ(VITRINE_OK, vitrine.initV1());
        }
        EXPECT_TRUE(cannotDuplicate(vitrine, heads[version == 2 ? 1 : 0]));
        vitrine.unload();
        EXPECT_EQ(nullptr, GetModuleHandleA(vitrine.path.c_str())) << "still loaded";
    }
}

} // namespace

int main(int argc, char **argv) { return harness::runOnHeads(argc, argv, &heads); }
