#include "harness.h"

#include <sstream>

namespace harness {

bool loadOnStandIn(ProbedBuild &build, int version)
{
    if (!build.load(version))
        return false;
    if (version == 2)
        standin_interpose_monitor_info(build.module);
    return true;
}

::testing::AssertionResult holdsExactly(const Held &expected)
{
    std::ostringstream problems;
    // Walks every interface rather than the expected ones, so a reference held on an interface
    // missing from the map is reported too; an empty map demands zero everywhere.
    for (int iface = 1; iface < SI_IFACE_COUNT; ++iface) {
        auto wanted = expected.find(iface);
        int want = wanted == expected.end() ? 0 : wanted->second;
        int held = standin_held(iface);
        if (held != want)
            problems << standin_iface_name(iface) << ": " << held << " held, expected " << want
                     << "\n";
    }
    // Totals alone can hide a doubled reference: two expected on an interface also match one entry
    // holding 2 beside another holding 0.
    for (int id = 1; id <= standin_entry_count(); ++id)
        if (standin_entry_refs(id) > 1)
            problems << standin_iface_name(standin_entry_iface(id)) << " #" << id << " holds "
                     << standin_entry_refs(id) << " references\n";
    if (problems.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems.str();
}

::testing::AssertionResult noViolations()
{
    if (standin_violation_count() == 0)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (int i = 0; i < standin_violation_count(); ++i)
        failure << standin_violation(i) << "\n";
    return failure;
}

int newestEntry(int iface)
{
    int newest = 0;
    // A result of 0 ends the walk, so newest keeps the last id found: with entries #2 and #5 it
    // ends at 5.
    for (int nth = 0; standin_find_entry(iface, nth); ++nth)
        newest = standin_find_entry(iface, nth);
    return newest;
}

std::string entryName(int id)
{
    if (!id)
        return "none";
    return std::string(standin_iface_name(standin_entry_iface(id))) + " #" + std::to_string(id);
}

std::string callName(int op, int target)
{
    std::string name = standin_op_name(op);
    return target ? name + " on " + entryName(target) : name;
}

std::vector<std::string> ifaceNames(const std::vector<int> &ifaces)
{
    std::vector<std::string> names;
    for (int iface : ifaces)
        names.push_back(standin_iface_name(iface));
    return names;
}

std::vector<std::string> opNames(const std::vector<int> &ops)
{
    std::vector<std::string> names;
    for (int op : ops)
        names.push_back(standin_op_name(op));
    return names;
}

std::vector<std::string> loggedCallNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < standin_log_count(); ++i)
        names.push_back(callName(standin_log(i)->op, standin_log(i)->target));
    return names;
}

std::vector<StandInCall> callsOf(int op)
{
    std::vector<StandInCall> calls;
    for (int i = 0; i < standin_log_count(); ++i)
        if (standin_log(i)->op == op)
            calls.push_back(*standin_log(i));
    return calls;
}

std::vector<int> opSequence(const std::vector<int> &skip)
{
    std::vector<int> ops;
    for (int i = 0; i < standin_log_count(); ++i) {
        int op = standin_log(i)->op;
        bool skipped = false;
        for (int s : skip)
            skipped = skipped || s == op;
        if (!skipped)
            ops.push_back(op);
    }
    return ops;
}

std::string describeLog()
{
    std::ostringstream text;
    for (int i = 0; i < standin_log_count(); ++i) {
        const StandInCall *call = standin_log(i);
        // std::hex stays in force on the stream; without std::dec the index 10 of a later line
        // would print as "a".
        text << i << ": " << callName(call->op, call->target) << " -> 0x" << std::hex
             << static_cast<unsigned long>(call->result) << std::dec << "\n";
    }
    return text.str();
}

void StandInTest::SetUp()
{
    // The reset comes before the load, so whatever loading causes is counted against this test. If
    // the assertion fails, the test body is skipped but TearDown still runs.
    standin_reset();
    ASSERT_TRUE(loadOnStandIn(vitrine, version_))
        << "cannot load " << vitrine.path << ": " << vitrine.problem;
}

void StandInTest::TearDown()
{
    // EXPECT rather than ASSERT, so that the build is unloaded even after a violation.
    EXPECT_TRUE(noViolations());
    vitrine.unload();
}

} // namespace harness
