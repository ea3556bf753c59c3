#include "failure.h"

#include <messages.h>
#include <probe.h>

#include <cstdio>

using host::fromUtf8;

void explainFailure(int output, const Platform &platform)
{
    const Verdict verdict = diagnose(probe(output, platform));
    std::fprintf(stderr,
                 "vitrine-grab: repeated on the tool's own device: %s\n"
                 "vitrine-grab: likely cause (%s): %s\n"
                 "vitrine-grab: what to do: %s\n",
                 fromUtf8(verdict.found).c_str(), verdict.id.c_str(),
                 fromUtf8(verdict.cause).c_str(), fromUtf8(verdict.remedy).c_str());
}

void noteColourSpace(int output, const Platform &platform)
{
    const AdapterFacts *adapter = platform.defaultAdapter();
    if (!adapter || output >= static_cast<int>(adapter->outputs.size()) ||
        !adapter->outputs[output].hdr)
        return;
    std::printf("output %d is in colour space %s: the picture is Windows' conversion of it to "
                "SDR, whose colours may look washed out\n",
                output, adapter->outputs[output].colourSpace.c_str());
}
