// How vitrine-bench stops when it cannot measure: a message and exit status 1.
#pragma once

namespace bench {

// Prints "vitrine-bench: what (code)" to stderr and ends the program with status 1.
[[noreturn]] void fail(const char *what, long code = 0);

} // namespace bench
