// What a double saw its caller do that the platform forbids or the library is not to do: a
// Release past zero, a call on a released object, a method it must not call, ...
#pragma once

#include <string>
#include <vector>

namespace platform {

class ViolationLog {
public:
    // `echo`: the prefix each violation is also written to stderr with, as it happens; null to
    // keep them for the tests alone.
    explicit ViolationLog(const char *echo) : echo_(echo) {}

    void add(const char *format, ...) __attribute__((format(printf, 2, 3)));
    const std::vector<std::string> &all() const { return violations_; }
    void clear() { violations_.clear(); }

private:
    const char *echo_;
    std::vector<std::string> violations_;
};

} // namespace platform
