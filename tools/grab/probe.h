// What the tool learns of a capture by itself: when it fails, the platform's answer to each step
// repeated on the tool's own device, with the session and the adapters, and what that means;
// when it succeeds, whether the monitor is HDR.
#pragma once

#include "diagnosis.h"

// The session's facts (remote, its id, the input desktop), Wine's version when on Wine, and
// this program's path; the platform's steps are left at Step::None.
Facts sessionFacts();

// Repeats the library's steps for the output on the tool's own device of the default adapter:
// device, output (output 0 when that one is not listed, as DXGI_Init falls back), DuplicateOutput
// and one AcquireNextFrame; stops at the first that fails. The library must hold no duplication
// of the output (DXGI_Pause), as a process may hold one only.
Facts probe(int output);

// Probes and prints what was found, the cause and what to do, as the tool's last words on a
// failed capture.
void explainFailure(int output);

// After a capture: says when the output's colour space is HDR, as the picture is then Windows'
// conversion to SDR.
void noteColourSpace(int output);
