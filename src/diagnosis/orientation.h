// The display settings' orientation of a monitor, which the diagnosis reports beside DXGI's
// rotation and the tool turns its frames by.
#pragma once

#include <windows.h>

#include <string>

// The orientation in degrees (0, 90, 180 or 270) by which the desktop is turned on the monitor
// whose rectangle is given, read from its display settings. *device is set to the display's
// name, or to why no orientation could be read, in which case the result is 0.
int monitorOrientation(const RECT &monitor, std::string *device);
