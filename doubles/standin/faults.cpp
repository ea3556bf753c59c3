// The scripted failures of the stand-in's operations, counted by the call log.
#include "internal.h"
#include "platform/fault_script.h"

namespace standin {
namespace {

platform::FaultScript faults(SI_OP_COUNT);

} // namespace

void countCall(int op) { faults.count(op); }
HRESULT scriptedResult(int op) { return faults.result(op); }
void resetFaults() { faults.reset(); }

} // namespace standin

using namespace standin;

extern "C" {

void standin_fail(int op, int nth, HRESULT hr) { faults.failNth(op, nth, hr); }
void standin_fail_always(int op, HRESULT hr) { faults.failAlways(op, hr); }
int standin_faults_pending(void) { return faults.pending(); }

void standin_clear_faults(void)
{
    faults.clear();
    for (HRESULT &hr : config.driverFailure)
        hr = S_OK;
}

} // extern "C"
