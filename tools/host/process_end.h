// How our programs end when their modules' exit handlers must not run.
#pragma once

namespace host {

// Flushes stdout and stderr, then ends the process with `status` without running the exit
// handlers of any loaded module, Windows and Unix alike. For a program whose work is done and
// written: the library releases nothing at unload, so each copy it loaded leaves its device
// behind, and with it, on Wine's own Direct3D 11, a worker thread that holds GL state. At an
// ordinary exit Wine stops those threads while the main thread runs the GL library's destructor,
// and both free the same per-thread records, which can end a finished run in "double free or
// corruption" instead of its status. Returns only if the process could not be ended.
void endWithoutExitHandlers(int status);

} // namespace host
