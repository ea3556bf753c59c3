// The call log: every platform call with its arguments and result, and the names of the
// operations and interfaces it is read by.
#include "internal.h"

namespace standin {
namespace {

std::deque<StandInCall> callLog; // a deque: a call being filled in stays where it is

#define STANDIN_OP_NAME(enumerator, name) name,
const char *const opNames[SI_OP_COUNT] = {"?", STANDIN_OPS(STANDIN_OP_NAME)};
#define STANDIN_IFACE_NAME(enumerator, platform, name) name,
const char *const ifaceNames[SI_IFACE_COUNT] = {"?", STANDIN_IFACES(STANDIN_IFACE_NAME)};

} // namespace

StandInCall &logCall(int op, const void *target)
{
    if (config.unwindCheck)
        checkUnwind(op);
    countCall(op);
    StandInCall call = {};
    call.op = op;
    call.target = target ? entryOf(target)->id : 0;
    callLog.push_back(call);
    return callLog.back();
}

void clearCallLog() { callLog.clear(); }

} // namespace standin

using namespace standin;

extern "C" {

int standin_log_count(void) { return static_cast<int>(callLog.size()); }
const StandInCall *standin_log(int i)
{
    return i >= 0 && i < static_cast<int>(callLog.size()) ? &callLog[i] : nullptr;
}
void standin_log_clear(void) { callLog.clear(); }
const char *standin_op_name(int op) { return op > 0 && op < SI_OP_COUNT ? opNames[op] : "?"; }
const char *standin_iface_name(int iface)
{
    return iface > 0 && iface < SI_IFACE_COUNT ? ifaceNames[iface] : "?";
}

} // extern "C"
