// Memory above 4 GiB for the 64-bit test programs and the stand-in, as Windows gives a
// high-entropy-ASLR process: there heaps, stacks and mappings lie above 4 GiB, and a pointer the
// library cut to 32 bits would crash for users only. Under Wine they lie below unless the low
// 4 GiB is taken first. The stand-in compiles this in, the test programs link it as a library of
// its own. In the 32-bit programs all of it does nothing.
#pragma once

#include <cstdint>

namespace high_memory {

// Reserves every free range of the low 4 GiB, so that Wine places every later allocation, heap
// segment, mapping and thread stack above it. Idempotent.
void reserveLow();

// Whether a pointer lies above 4 GiB; always true in a 32-bit program, where none can.
bool above(const void *pointer);

// Runs body on a thread whose stack lies above 4 GiB (x64; x86: on this thread) and hands its
// result to end on that same thread; end is to end the process (exit handlers run or not, as
// the program needs). The process ends on the thread that ran body, not on this one after it:
// a 64-bit process under Wine that ends while its finished thread is still leaving can die of
// SIGSEGV instead of ending with its status. Returns 1, with the reason on
// stderr, when no such thread could be made (or body's result, should end return). Every
// operator new of a module that links high_memory.cpp is served above 4 GiB as well (x64).
int runAbove(int (*body)(), void (*end)(int status));

} // namespace high_memory
