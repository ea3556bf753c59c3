// Linked into a host program that is to capture on Wine's own Direct3D 11: installs the
// provider with frames from the X screen before main, and so before the program can load the
// library. A refused slot ends the program with status 1 and says why, since a capture would
// only report that no duplication exists. Without an output to patch (no X display, as for
// --help) the program goes on: the library cannot reach an output either and says so itself.
#include "provider.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct InstallAtStart {
    InstallAtStart()
    {
        provider::setSource(provider::Source::Screen);
        std::string why;
        if (provider::install(&why) != provider::Installation::Refused)
            return;
        std::fprintf(stderr, "duplication provider for Wine: %s\n", why.c_str());
        std::exit(1);
    }
} installAtStart;

} // namespace
