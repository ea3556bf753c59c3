// What the diagnosis learns of a capture by itself: the platform's answer to each of the
// library's steps repeated on a device of its own, with the session, the adapters and the
// Windows version.
#pragma once

#include "diagnosis.h"
#include "platform.h"

// The session's facts (remote, its id, the input desktop), Wine's version when on Wine, this
// program's path and Windows' build; the platform's steps are left at Step::None.
Facts sessionFacts();

// Repeats the library's steps for the output on a device of its own on the default adapter:
// device, output (output 0 when that one is not listed, as DXGI_Init falls back), DuplicateOutput
// and one AcquireNextFrame; stops at the first that fails. The library must hold no duplication
// of the output (DXGI_Pause), as a process may hold one only.
Facts probe(int output);
// The same with the adapters a run read already.
Facts probe(int output, const Platform &platform);
