// The stand-in's violations and what the tests read of them.
#include "internal.h"

namespace standin {

platform::ViolationLog &violationLog()
{
    static platform::ViolationLog log("stand-in violation: ");
    return log;
}

} // namespace standin

extern "C" {

int standin_violation_count(void) { return static_cast<int>(standin::violationLog().all().size()); }
const char *standin_violation(int i)
{
    const std::vector<std::string> &violations = standin::violationLog().all();
    return i >= 0 && i < static_cast<int>(violations.size()) ? violations[i].c_str() : "";
}

} // extern "C"
