// Scripted results of a double's operations, by operation number: the nth call from now, the
// next call not yet scripted, or every call.
#pragma once

#include <windows.h>

#include <map>
#include <utility>
#include <vector>

namespace platform {

class FaultScript {
public:
    // Operations are numbered 1 to operations - 1; others are ignored.
    explicit FaultScript(int operations);

    // A call of op begins: the call whose scripted result result(op) gives.
    void count(int op);
    // The scripted result of the call of op that began last, S_OK when none applies; a result
    // scripted for that one call is used up.
    HRESULT result(int op);

    // The nth call of op from now on (1: the next one) returns hr.
    void failNth(int op, int nth, HRESULT hr);
    // The first call of op from now on that nothing scripts yet returns hr.
    void failNext(int op, HRESULT hr);
    // Every call of op from now on returns hr, until cleared.
    void failAlways(int op, HRESULT hr);

    // Results scripted for single calls not yet reached.
    int pending() const;
    // No results scripted; the calls counted so far stay counted.
    void clear();
    // No results scripted and no call counted.
    void reset();

private:
    bool known(int op) const { return op > 0 && op < static_cast<int>(counts_.size()); }

    std::vector<int> counts_;
    std::vector<HRESULT> always_;                // where not S_OK
    std::map<std::pair<int, int>, HRESULT> nth_; // (op, call number) -> result
};

} // namespace platform
