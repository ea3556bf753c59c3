// The entry of every program against the stand-in: GoogleTest's, with the cases run, and the
// process ended with their result without exit handlers (process_end.h), on a thread whose
// stack, like every block the program's operator new hands out, lies above 4 GiB on x64.
#include "process_end.h"

#include <high_memory.h>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return high_memory::runAbove([] { return RUN_ALL_TESTS(); }, harness::endWithoutExitHandlers);
}
