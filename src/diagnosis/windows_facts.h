// What Windows says of itself and of this program, for the diagnosis: its version by number and
// by the name users know (22H2, 24H2), and the GPU preference stored for a program.
#pragma once

#include <string>

struct WindowsVersion {
    unsigned major = 0, minor = 0, build = 0; // RtlGetVersion's; 0 when it cannot be called
    std::string product;                      // "Windows 11", from the version and build
    std::string release;                      // "23H2", "1809"; empty when not known
};

WindowsVersion windowsVersion();

// The value stored for the program (a full path) in the key UserGpuPreferences of
// HKCU\Software\Microsoft\DirectX, as "GpuPreference=2;"; empty when none is.
std::string gpuPreference(const std::wstring &program);
