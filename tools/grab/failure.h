// vitrine-grab's last words on a capture: why a failed one failed and, after one that worked,
// whether the monitor is HDR; both from the diagnosis that VitrineDiagnosis.dll answers too,
// and from the platform as the run read it before the capture.
#pragma once

#include <platform.h>

// Probes and prints what was found, the cause and what to do.
void explainFailure(int output, const Platform &platform);

// Says when the output's colour space is HDR, as the picture is then Windows' conversion to SDR.
void noteColourSpace(int output, const Platform &platform);
