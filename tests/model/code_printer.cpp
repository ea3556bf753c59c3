// A sequence printed as a row of the model test's table of fixed cases.
#include "names.h"

#include <sstream>

namespace model {

std::string describe(const Step &step)
{
    std::ostringstream text;
    text << "{" << kindName(step.kind);
    bool library = step.kind == Init || step.kind == Capture || step.kind == Pause;
    int fields = !step.faults.empty() || !step.drivers.empty() ? 3
                 : step.c                                      ? 3
                 : step.b                                      ? 2
                 : step.a                                      ? 1
                                                               : 0;
    const int values[] = {step.a, step.b, step.c};
    for (int i = 0; i < fields; ++i)
        text << ", "
             << (step.kind == QueueWait && i == 0 ? hrName(values[i]) : intLiteral(values[i]));
    if (library && (!step.faults.empty() || !step.drivers.empty())) {
        text << ", {";
        for (size_t i = 0; i < step.faults.size(); ++i)
            text << (i ? ", " : "") << "{" << opIdentifier(step.faults[i].op) << ", "
                 << step.faults[i].nth << ", " << hrName(step.faults[i].hr) << "}";
        text << "}";
        if (!step.drivers.empty()) {
            text << ", {";
            for (size_t i = 0; i < step.drivers.size(); ++i)
                text << (i ? ", " : "") << "{" << driverName(step.drivers[i].type) << ", "
                     << hrName(step.drivers[i].hr) << "}";
            text << "}";
        }
    }
    text << "}";
    return text.str();
}

std::string asCode(int version, const Sequence &steps, const std::string &name)
{
    std::ostringstream text;
    text << "    {\"" << name << "\", " << version << ", {\n";
    for (const Step &step : steps)
        text << "        " << describe(step) << ",\n";
    text << "    }},\n";
    return text.str();
}

} // namespace model
