# Cross-compiles for 64-bit x86-64 Windows with mingw-w64 and runs what it builds under Wine's
# 64-bit side, so that ctest runs the Windows test programs directly. The prefix it runs in must
# be a 64-bit one (a new prefix is, with wine64 installed).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The instruction set's baseline is x86-64's own, which includes SSE2; anything newer is chosen
# at run time by CPUID.

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# ctest and custom commands run every Windows program of the build through Wine.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine/wine-run.sh ABSOLUTE)
