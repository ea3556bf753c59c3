// vitrine-grab --list: every adapter and output the platform reports, as UTF-8 text.
#pragma once

#include "platform.h"

#include <cstdio>

// Writes the adapters and outputs, one adapter line with an indented block per output, and
// what could not be read.
void printPlatform(const Platform &platform, std::FILE *to);
