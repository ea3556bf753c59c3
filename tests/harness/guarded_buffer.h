// A buffer as the tests hand it to a copy (DXGI_Capture's pixels, the row copy's rows): guard
// bytes on both sides and every byte preset to a value of its place, so that a write outside
// the frame, or any write where none may be, shows whatever value it writes. It needs neither
// the stand-in nor the provider: each caller says what the pixels must be.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace harness {

class GuardedBuffer {
public:
    static constexpr size_t kGuard = 64;
    static constexpr size_t kAlignment = 64;

    // Room for `bytes` bytes starting `misalignment` bytes (below kAlignment) past a kAlignment
    // boundary, with at least kGuard guard bytes before them and `after` (at least kGuard)
    // after: room for a frame larger than the buffer to land in, should a copy write one. The
    // two kAlignment more leave that room whatever the alignment takes.
    explicit GuardedBuffer(size_t bytes, unsigned misalignment = 0, size_t after = kGuard)
        : bytes_(bytes),
          storage_(kGuard + 2 * kAlignment + bytes + (after > kGuard ? after : kGuard))
    {
        for (size_t i = 0; i < storage_.size(); ++i)
            storage_[i] = preset(i);
        const uintptr_t guarded = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
        offset_ = kGuard + (kAlignment - guarded % kAlignment) % kAlignment + misalignment;
    }
    GuardedBuffer(const GuardedBuffer &) = delete; // a copy would lose the alignment
    GuardedBuffer(GuardedBuffer &&) = default;
    // Room for a width x height frame of 4-byte pixels; a negative side counts as 0.
    static GuardedBuffer forFrame(int width, int height)
    {
        return GuardedBuffer(static_cast<size_t>(width > 0 ? width : 0) *
                             static_cast<size_t>(height > 0 ? height : 0) * 4);
    }

    unsigned char *data() { return storage_.data() + offset_; }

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
        const unsigned char *pixels = storage_.data() + offset_;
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
    // A byte's preset, from its place: no one value written over a run of them leaves it as it was.
    static unsigned char preset(size_t place)
    {
        return static_cast<unsigned char>(place * 31 + 0x5A);
    }

    // Every byte but data()[0, end) still holds its preset, guards included.
    ::testing::AssertionResult presetOutside(size_t end) const
    {
        for (size_t i = 0; i < storage_.size(); ++i) {
            const bool inside = i >= offset_ && i < offset_ + end;
            if (!inside && storage_[i] != preset(i))
                return ::testing::AssertionFailure()
                       << "byte " << static_cast<long long>(i) - static_cast<long long>(offset_)
                       << " of the buffer was written";
        }
        return ::testing::AssertionSuccess();
    }

    size_t bytes_;
    std::vector<unsigned char> storage_;
    size_t offset_;
};

} // namespace harness
