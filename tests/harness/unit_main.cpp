// The entry of the unit programs: GoogleTest's, with a crash reported as a failure
// (crash_report.h): without it, Wine's debugger ends such a program that crashed in a case with
// status 0, a pass.
#include "crash_report.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    harness::reportCrashes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
