# Included by ctest before it runs any test of the tree: the tests choose their own Wine
# prefixes, DLL overrides and Wine messages, and start their own X servers. Settings of the
# caller's (a Wine prefix of its own, another Wine, a live display) must not reach them: a test
# would run in, create or change what the caller keeps there, and its results would depend on it.
foreach(variable WINEPREFIX WINEDLLOVERRIDES WINEDEBUG WINEARCH WINELOADER WINESERVER DISPLAY
    XAUTHORITY)
  unset(ENV{${variable}})
endforeach()
# One locale for all: the tests compare what programs print, and Wine needs a UTF-8 locale for
# paths beyond ASCII (scripts/wine/wine-run.sh). C.UTF-8 is always installed.
set(ENV{LC_ALL} C.UTF-8)
