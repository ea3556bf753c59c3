// vitrine-grab's picture run: one monitor captured as the library gives it, or the picture
// source's picture (--all, --region, --cursor), turned upright and written as a PNG; after a
// failure, why it failed, and after a capture of an HDR monitor, that the picture is converted.
#pragma once

#include "options.h"

#include <loaded_build.h>

// Captures through the loaded build and writes options.out. Returns the exit status: kWritten,
// kFailed with the reason printed, or the stop's status; on any but kWritten the target is as
// it was.
int writePicture(const host::LoadedBuild &build, const Options &options);
