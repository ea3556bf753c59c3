// A caller's pixel buffer as the tests hand it to DXGI_Capture: guard bytes on both sides and
// every byte preset, so that a write outside the frame, or any write where none may be, shows.
// It needs neither the stand-in nor the provider: each caller says what the pixels must be.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace harness {

class GuardedBuffer {
public:
    static constexpr unsigned char kPreset = 0xA5;
    static constexpr size_t kGuard = 64;

    // Room for `bytes` bytes, with kGuard more on each side.
    explicit GuardedBuffer(size_t bytes) : bytes_(bytes), storage_(kGuard + bytes + kGuard, kPreset)
    {
    }
    // Room for a width x height frame of 4-byte pixels; a negative side counts as 0.
    static GuardedBuffer forFrame(int width, int height)
    {
        return GuardedBuffer(static_cast<size_t>(width > 0 ? width : 0) *
                             static_cast<size_t>(height > 0 ? height : 0) * 4);
    }

    unsigned char *data() { return storage_.data() + kGuard; }

    // Not a byte written, guards included.
    ::testing::AssertionResult untouched() const { return presetOutside(0); }

    // width x height pixels, rows back to back, each the one pixel(x, y) gives, and nothing
    // written around them; `what` names the expected frame in a failure ("frame 3").
    template <class Pixel>
    ::testing::AssertionResult holds(UINT width, UINT height, Pixel pixel,
                                     const std::string &what) const
    {
        const size_t bytes = static_cast<size_t>(width) * height * 4;
        if (bytes > bytes_)
            return ::testing::AssertionFailure()
                   << "buffer of " << bytes_ << " bytes for " << bytes;
        const unsigned char *pixels = storage_.data() + kGuard;
        size_t wrong = 0;
        std::string first;
        for (UINT y = 0; y < height; ++y) {
            for (UINT x = 0; x < width; ++x) {
                UINT got;
                std::memcpy(&got, pixels + (static_cast<size_t>(y) * width + x) * 4, 4);
                const UINT want = pixel(x, y);
                if (got != want && wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                            std::to_string(got) + ", " + what + " has " + std::to_string(want);
            }
        }
        if (wrong)
            return ::testing::AssertionFailure()
                   << wrong << " of " << static_cast<size_t>(width) * height
                   << " pixels are not those of " << what << "; the first, " << first;
        return presetOutside(bytes);
    }

private:
    // Every byte but data()[0, end) still holds the preset, guards included.
    ::testing::AssertionResult presetOutside(size_t end) const
    {
        for (size_t i = 0; i < storage_.size(); ++i) {
            const bool inside = i >= kGuard && i < kGuard + end;
            if (!inside && storage_[i] != kPreset)
                return ::testing::AssertionFailure()
                       << "byte " << static_cast<long long>(i) - static_cast<long long>(kGuard)
                       << " of the buffer was written";
        }
        return ::testing::AssertionSuccess();
    }

    size_t bytes_;
    std::vector<unsigned char> storage_;
};

} // namespace harness
