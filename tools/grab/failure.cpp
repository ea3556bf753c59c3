/*
 * Prints the closing words of a capture: a failed one's diagnosis to stderr, an HDR note to
 * stdout.
 */
#include "failure.h"

#include <messages.h>
#include <probe.h>

#include <cstdio>

using host::fromUtf8;

void explainFailure(int output, const Platform &platform)
{
    const Verdict verdict = diagnose(probe(output, platform));
    // The converted strings are temporaries that live until fprintf returns, so the conversions
    // belong inside the call.
    std::fprintf(stderr,
                 "vitrine-grab: repeated on the tool's own device: %s\n"
                 "vitrine-grab: likely cause (%s): %s\n"
                 "vitrine-grab: what to do: %s\n",
                 fromUtf8(verdict.found).c_str(), verdict.id.c_str(),
                 fromUtf8(verdict.cause).c_str(), fromUtf8(verdict.remedy).c_str());
}

void noteColourSpace(int output)
{
    // Stays false, and nothing is printed, unless outputColourSpace sets it.
    bool hdr = false;
    const std::string colourSpace = outputColourSpace(output, &hdr);
    if (hdr)
        std::printf("output %d is in colour space %s: the picture is Windows' conversion of it "
                    "to SDR, whose colours may look washed out\n",
                    output, colourSpace.c_str());
}
