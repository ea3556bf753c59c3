// What every test against the stand-in shares: loading a fresh copy of either build onto it, and
// reading the stand-in's ledger and call log. What needs no stand-in is in probed_build.h,
// case_table.h, rect.h and guarded_buffer.h.
#pragma once

#include "case_table.h"
#include "probed_build.h"
#include "rect.h"

#include <gtest/gtest.h>
#include <standin.h>
#include <vitrine.h>

#include <map>
#include <string>
#include <vector>

namespace harness {

// Loads a fresh copy of that version's build into `build` for a case against the stand-in: for
// version 2 its GetMonitorInfoA is then the stand-in's, whose monitors are scripted. True when
// it bound as that version.
bool loadOnStandIn(ProbedBuild &build, int version);

// References held now, per interface; interfaces not named must hold none.
using Held = std::map<int, int>;
// Checks that exactly these references are held, no entry more than once (one member each).
::testing::AssertionResult holdsExactly(const Held &expected);
// Violations the stand-in recorded (Release past zero, calls on released interfaces, ...).
::testing::AssertionResult noViolations();

// The ledger id of the newest entry of an interface, 0 if there is none.
int newestEntry(int iface);

// Names for failure messages, from the stand-in's lists: an entry as "IDXGIOutput #5" ("none"
// for 0), a call as "EnumOutputs on IDXGIAdapter #4" (a free function by its name alone), and
// lists of interfaces or operations, so that a mismatch prints names rather than numbers.
std::string entryName(int id);
std::string callName(int op, int target);
std::vector<std::string> ifaceNames(const std::vector<int> &ifaces);
std::vector<std::string> opNames(const std::vector<int> &ops);
// Every logged call, named as callName does.
std::vector<std::string> loggedCallNames();

// The logged calls of one operation, in order.
std::vector<StandInCall> callsOf(int op);
// The logged operations in order, leaving out those named in `skip`.
std::vector<int> opSequence(const std::vector<int> &skip = {});
std::string describeLog();

// Fresh stand-in and a freshly loaded build for every test; the stand-in's violations are
// checked after each.
class StandInTest : public ::testing::Test {
protected:
    explicit StandInTest(int version) : version_(version) {}
    void SetUp() override;
    void TearDown() override;
    ProbedBuild vitrine;

private:
    int version_;
};

class Version2Test : public StandInTest {
protected:
    Version2Test() : StandInTest(2) {}
};

class Version1Test : public StandInTest {
protected:
    Version1Test() : StandInTest(1) {}
};

} // namespace harness
