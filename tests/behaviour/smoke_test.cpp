/*
 * Runs one session from initialisation through a capture without a buffer and one with a buffer,
 * then checks which objects are held.
 */
#include <harness.h>

using namespace harness;

TEST_F(Version2Test, InitThenCaptureDeliversAFrame)
{
    int index = 0;
    RECT rect = {};
    ASSERT_EQ(VITRINE_OK, vitrine.initV2(&index, &rect)) << describeLog();
    int width = 0, height = 0;
    // With no buffer this is the sizing call: width and height go in as 0 and then size the
    // buffer, four bytes a pixel.
    EXPECT_EQ(VITRINE_CAPTURE_SIZE_CHANGED, vitrine.capture(&width, &height, nullptr));
    std::vector<unsigned char> buffer(width * height * 4);
    EXPECT_EQ(VITRINE_OK, vitrine.capture(&width, &height, buffer.data())) << describeLog();
    EXPECT_TRUE(holdsExactly({{SI_DEVICE, 1},
                              {SI_CONTEXT, 1},
                              {SI_DXGI_DEVICE, 1},
                              {SI_ADAPTER, 1},
                              {SI_OUTPUT, 1},
                              {SI_OUTPUT1, 1},
                              {SI_DUPLICATION, 1},
                              {SI_STAGING_TEXTURE, 1}}));
}
