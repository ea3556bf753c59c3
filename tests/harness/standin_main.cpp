// The entry of every program against the stand-in: GoogleTest's, a crash reported at once
// (crash_report.h), the cases run, and the process ended with their result without exit handlers
// (host::endWithoutExitHandlers; an ordinary exit has crashed on x86 after every case passed, and
// each case has released what it made), on a thread whose stack, like every block the program's
// operator new hands out, lies above 4 GiB on x64.
#include "crash_report.h"

#include <high_memory.h>
#include <process_end.h>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    harness::reportCrashes();
    ::testing::InitGoogleTest(&argc, argv);
    return high_memory::runAbove([] { return RUN_ALL_TESTS(); }, host::endWithoutExitHandlers);
}
