// A report of a test program's crash: a fault ends the process before GoogleTest can say which
// case it was in, and Wine would wait in its debugger.
#pragma once

namespace harness {

// Makes a fault end the process at once with status 3, having written to stderr the exception,
// the module it happened in and then, if `context` is given, what it writes there (the model's
// running step, say). Process-wide; the last call's `context` holds.
void reportCrashes(void (*context)() = nullptr);

} // namespace harness
