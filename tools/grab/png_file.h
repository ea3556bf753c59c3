// vitrine-grab's picture: the frame encoded as PNG by Windows Imaging Component, 32bpp BGRA
// with every alpha byte set to 255 (desktop frames carry no meaningful alpha, and an opaque
// picture shows as the screen did), and written so that the target is replaced only once the
// new file is complete.
#pragma once

#include "capture.h"

#include <string>

// Encodes the frame (setting its alpha bytes) and writes it over target. False, with the
// reason printed naming the file, when either fails or a stop came while writing; the target
// is then as it was, and no temporary file is left.
bool writePng(const std::wstring &target, Frame &frame);

// The size of a file in bytes, -1 when there is none.
long long fileSize(const std::wstring &path);
