// The entry of every program against the stand-in: GoogleTest's, with the cases run, and the
// process ended with their result, on a thread whose stack, like every block the program's
// operator new hands out, lies above 4 GiB on x64.
#include <high_memory.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return high_memory::runAbove([] { return RUN_ALL_TESTS(); },
                                 [](int status) { std::exit(status); });
}
