// The diagnosis as VitrineDiagnose answers it: the repeat of the library's steps, its verdict and
// the machine's facts as one JSON text, schema VITRINE_DIAGNOSIS_SCHEMA (docs/diagnosis.md).
#pragma once

#include "platform.h"

#include <string>

// Probes output (output 0 for the version 1 build, which knows no other) and writes everything
// found; nothing is kept once it returns.
std::string diagnosisJson(int output, int version);
// The same with the adapters a run read already.
std::string diagnosisJson(int output, int version, const Platform &platform);
