// The library's exports as every test calls them: each call made through the convention probe
// (call_probe.h) and judged, so that a callee-saved register, DF or an MXCSR control bit
// disturbed on any path of any export (a frame copied, a size negotiated, a recovery) fails the
// case that made the call. On x64 every pointer argument must lie above 4 GiB as well
// (high_memory.h), so that a library that keeps one in 32 bits cannot pass by luck.
#pragma once

#include "call_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace harness {

// Where breaches go: by default each is a failure of the running test. While an object of this
// class lives they are collected in it instead, for a caller that judges every call itself and
// reports the step (the model).
class ConventionBreaches {
public:
    ConventionBreaches();
    ~ConventionBreaches();
    ConventionBreaches(const ConventionBreaches &) = delete;
    ConventionBreaches &operator=(const ConventionBreaches &) = delete;
    // Success when no call breached since construction or the previous take; forgets them.
    ::testing::AssertionResult take();

private:
    friend void reportBreach(const std::string &breach);
    std::string found_;
};

// Judges one probed call of the export `name` made with `words`, of which those marked in
// `pointers` are pointers, and reports each breach.
void judgeCall(const char *name, const ProbedCall &call, const std::vector<uintptr_t> &words,
               const std::vector<bool> &pointers);

// One export of a loaded build, called like the function it is.
template <class Result, class... Args> class ProbedExport {
public:
    ProbedExport() = default;
    ProbedExport(const char *name, const void *address) : name_(name), address_(address) {}
    explicit operator bool() const { return address_ != nullptr; }
    const void *address() const { return address_; }

    Result operator()(Args... args) const
    {
        const std::vector<uintptr_t> words = {word(args)...};
        const ProbedCall call = probeCall(address_, words);
        judgeCall(name_, call, words, {std::is_pointer<Args>::value...});
        // The export returns a 32-bit value (long and int are 32 bits on both architectures).
        return static_cast<Result>(call.result);
    }

private:
    template <class T> static uintptr_t word(T value)
    {
        if constexpr (std::is_pointer<T>::value)
            return reinterpret_cast<uintptr_t>(value);
        else
            return static_cast<uintptr_t>(value);
    }

    const char *name_ = nullptr;
    const void *address_ = nullptr;
};

} // namespace harness
