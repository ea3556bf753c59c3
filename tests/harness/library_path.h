// Where a test program finds the built libraries, without the stand-in: the real Direct3D tests
// use this too.
#pragma once

#include <string>

namespace harness {

// The built library of a version, by full path, from the test program's own folder.
std::string libraryPath(int version);

} // namespace harness
