// The scripted results: a map from (operation, call number) and one result per operation for
// every call.
#include "fault_script.h"

namespace platform {

// Slot 0 exists but known() rejects it: operations = 4 accepts 1 to 3, and zero or less accepts
// none.
FaultScript::FaultScript(int operations)
    : counts_(operations > 0 ? operations : 0), always_(counts_.size(), S_OK)
{
}

void FaultScript::count(int op)
{
    if (known(op))
        ++counts_[op];
}

HRESULT FaultScript::result(int op)
{
    if (!known(op))
        return S_OK;
    // The key is the current count, so count(op) must run before result(op). A single-call result
    // wins over always_.
    auto fault = nth_.find({op, counts_[op]});
    if (fault == nth_.end())
        return always_[op];
    HRESULT hr = fault->second;
    nth_.erase(fault);
    return hr;
}

void FaultScript::failNth(int op, int nth, HRESULT hr)
{
    // With 3 calls counted, nth = 2 scripts call 5; scripting the same call again replaces its
    // result.
    if (known(op) && nth > 0)
        nth_[{op, counts_[op] + nth}] = hr;
}

void FaultScript::failNext(int op, HRESULT hr)
{
    if (!known(op))
        return;
    int call = counts_[op] + 1;
    // With 3 calls counted and call 4 scripted, the result goes to call 5, so repeated calls queue
    // up.
    while (nth_.count({op, call}))
        ++call;
    nth_[{op, call}] = hr;
}

void FaultScript::failAlways(int op, HRESULT hr)
{
    if (known(op))
        always_[op] = hr;
}

int FaultScript::pending() const { return static_cast<int>(nth_.size()); }

void FaultScript::clear()
{
    nth_.clear();
    always_.assign(always_.size(), S_OK);
}

void FaultScript::reset()
{
    clear();
    counts_.assign(counts_.size(), 0);
}

} // namespace platform
