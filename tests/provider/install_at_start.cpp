// Linked into a host program that is to capture on Wine's own Direct3D 11: installs the
// provider with frames from the X screen before main, and so before the program can load the
// library. A refusal ends the program with status 1 and says why; a capture on an unpatched
// Wine would only report that no duplication exists.
#include "provider.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct InstallAtStart {
    InstallAtStart()
    {
        provider::setSource(provider::Source::Screen);
        std::string refusal = provider::install();
        if (refusal.empty())
            return;
        std::fprintf(stderr, "duplication provider for Wine: %s\n", refusal.c_str());
        std::exit(1);
    }
} installAtStart;

} // namespace
