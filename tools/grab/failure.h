// vitrine-grab's last words on a capture: why a failed one failed, from the diagnosis that
// VitrineDiagnosis.dll answers too; after one that worked, whether the monitor is HDR, read on a
// factory, so that a capture that worked makes no device but the library's.
#pragma once

#include <platform.h>

// Probes and prints what was found, the cause and what to do.
void explainFailure(int output, const Platform &platform);

// Says when the output's colour space is HDR, as the picture is then Windows' conversion to SDR.
void noteColourSpace(int output);
