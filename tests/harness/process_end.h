// How a test program ends once gtest has reported.
#pragma once

namespace harness {

// Ends the process with `status` once gtest has reported, skipping the exit handlers of every
// loaded module, Windows and Unix alike. The library releases nothing at unload, so each copy
// the cases unloaded leaves its device behind, and with it, on Wine's own Direct3D 11, a worker
// thread that holds GL state. At an ordinary exit Wine stops those threads while the main thread
// runs the GL library's destructor, and both free the same per-thread records, which can crash
// the run with "double free or corruption" after every case passed; the programs against the
// stand-in can crash the same way on x86 at exit. Nothing is lost by skipping the handlers:
// each case releases what it made and unloads the library again. Returns only if the process
// could not be ended, and then the ordinary exit follows.
void endWithoutExitHandlers(int status);

} // namespace harness
