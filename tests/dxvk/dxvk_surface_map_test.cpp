// DXVK's IDXGISurface::Map, the one call of the library's that DXVK gets wrong, with and without
// the provider's mend, on the staging texture the library reads frames from: created for CPU
// reads only, filled by CopyResource from a texture written with UpdateSubresource, mapped
// through its IDXGISurface for reading. run-on-dxvk.sh runs it with DXVK's d3d11 and dxgi.
#include <case_table.h>
#include <gtest/gtest.h>
#include <provider.h>
#include <wine_host.h>

#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

std::vector<RECT> heads; // unused: the entry wants the X server's, as every such program

// Byte i of row y of a test picture: differs between neighbours and between rows.
unsigned char pictureByte(UINT y, UINT i) { return static_cast<unsigned char>(i * 7 + y * 13 + 1); }

// A staging texture as the library makes it, `width` x `rows`, holding the test picture, and
// its surface.
class StagedPicture {
public:
    StagedPicture(UINT width, UINT rows) : width_(width), rows_(rows) {}

    // The device, both textures, the copy; a failing step's result.
    HRESULT make()
    {
        HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                       D3D11_SDK_VERSION, &device_, nullptr, &context_);
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = width_;
        desc.Height = rows_;
        desc.MipLevels = desc.ArraySize = desc.SampleDesc.Count = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.Usage = D3D11_USAGE_DEFAULT;
        ComPtr<ID3D11Texture2D> source;
        if (SUCCEEDED(hr))
            hr = device_->CreateTexture2D(&desc, nullptr, &source);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (SUCCEEDED(hr))
            hr = device_->CreateTexture2D(&desc, nullptr, &staging_);
        if (SUCCEEDED(hr))
            hr = staging_.As(&surface_);
        if (FAILED(hr))
            return hr;
        std::vector<unsigned char> picture(static_cast<size_t>(width_) * 4 * rows_);
        for (UINT y = 0; y < rows_; ++y)
            for (UINT i = 0; i < width_ * 4; ++i)
                picture[y * width_ * 4 + i] = pictureByte(y, i);
        context_->UpdateSubresource(source.Get(), 0, nullptr, picture.data(), width_ * 4, 0);
        context_->CopyResource(staging_.Get(), source.Get());
        return S_OK;
    }

    IDXGISurface *surface() const { return surface_.Get(); }

    // The mapped rectangle shows every row of the picture at its pitch.
    ::testing::AssertionResult shows(const DXGI_MAPPED_RECT &mapped) const
    {
        if (!mapped.pBits || mapped.Pitch < static_cast<INT>(width_ * 4))
            return ::testing::AssertionFailure()
                   << "mapped at " << static_cast<void *>(mapped.pBits) << " with pitch "
                   << mapped.Pitch << " for rows of " << width_ * 4 << " bytes";
        for (UINT y = 0; y < rows_; ++y)
            for (UINT i = 0; i < width_ * 4; ++i)
                if (mapped.pBits[y * static_cast<UINT>(mapped.Pitch) + i] != pictureByte(y, i))
                    return ::testing::AssertionFailure()
                           << "row " << y << ", byte " << i << " of " << width_ * 4 << " reads "
                           << int(mapped.pBits[y * static_cast<UINT>(mapped.Pitch) + i]) << ", not "
                           << int(pictureByte(y, i)) << " (pitch " << mapped.Pitch << ")";
        return ::testing::AssertionSuccess();
    }

private:
    UINT width_, rows_;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D11Texture2D> staging_;
    ComPtr<IDXGISurface> surface_;
};

// DXVK's own Map refuses the map for reading. The day this fails, DXVK maps such a surface as
// Windows does and the mend in doubles/provider/dxvk.cpp is to go.
TEST(UnmendedMap, RefusesToMapAStagingTextureForReading)
{
    const provider::SurfaceMap dxvkMap = provider::unmendedSurfaceMap();
    ASSERT_NE(nullptr, dxvkMap) << "the provider mended nothing";
    StagedPicture picture(64, 2);
    ASSERT_EQ(S_OK, picture.make());
    DXGI_MAPPED_RECT mapped = {};
    const HRESULT hr = dxvkMap(picture.surface(), &mapped, DXGI_MAP_READ);
    EXPECT_EQ(E_INVALIDARG, hr) << "DXVK's IDXGISurface::Map for reading no longer answers "
                                   "E_INVALIDARG: if it maps, the mend can go";
    if (SUCCEEDED(hr))
        picture.surface()->Unmap();
}

// The mend takes only the map for reading: a map that also asks to write, which this texture
// does not allow, is still DXVK's to refuse.
TEST(MendedMap, LeavesEveryOtherMapToDxvk)
{
    StagedPicture picture(64, 2);
    ASSERT_EQ(S_OK, picture.make());
    DXGI_MAPPED_RECT mapped = {};
    EXPECT_EQ(
        provider::unmendedSurfaceMap()(picture.surface(), &mapped, DXGI_MAP_READ | DXGI_MAP_WRITE),
        picture.surface()->Map(&mapped, DXGI_MAP_READ | DXGI_MAP_WRITE));
}

// Mended, the map for reading shows the picture at DXVK's pitch, and DXVK's Unmap ends it: one
// pixel, a width whose rows pad to no alignment, and one past 4096.
struct MapCase {
    const char *name;
    UINT width;
    UINT rows;
};
std::ostream &operator<<(std::ostream &out, const MapCase &row) { return out << row.name; }
// clang-format off
const MapCase kMapCases[] = {
    {"OnePixel",      1,    1},
    {"Width1366",     1366, 3},
    {"Width4097",     4097, 2},
};
// clang-format on

class MendedMapWidths : public ::testing::TestWithParam<MapCase> {};

TEST_P(MendedMapWidths, ReadsWhatWasCopiedAndUnmaps)
{
    StagedPicture picture(GetParam().width, GetParam().rows);
    ASSERT_EQ(S_OK, picture.make());
    DXGI_MAPPED_RECT mapped = {};
    ASSERT_EQ(S_OK, picture.surface()->Map(&mapped, DXGI_MAP_READ));
    EXPECT_TRUE(picture.shows(mapped));
    EXPECT_EQ(S_OK, picture.surface()->Unmap());
    // Unmapped, it maps again: DXVK's state of the subresource was ended, not left mapped.
    ASSERT_EQ(S_OK, picture.surface()->Map(&mapped, DXGI_MAP_READ));
    EXPECT_TRUE(picture.shows(mapped));
    EXPECT_EQ(S_OK, picture.surface()->Unmap());
}

INSTANTIATE_TEST_SUITE_P(Cases, MendedMapWidths, ::testing::ValuesIn(kMapCases),
                         harness::rowName<MapCase>);

} // namespace

int main(int argc, char **argv)
{
    // The provider, installed as for the captures, must have found DXVK beneath it.
    return harness::runOnHeads(argc, argv, &heads, [] {
        std::string why;
        if (provider::install(&why) != provider::Installation::Done) {
            std::fprintf(stderr, "duplication provider: %s\n", why.c_str());
            return false;
        }
        if (!provider::onDxvk())
            std::fprintf(stderr, "the DuplicateOutput the provider replaced was not DXVK's\n");
        return provider::onDxvk();
    });
}
