# shellcheck shell=bash
# Sourced by the scripts: the caller's Wine settings are dropped, so that every Wine program of
# the project runs in a prefix the project makes, with the settings each step chooses, and a
# prefix or Wine of the caller's is neither used nor created nor changed. DISPLAY stays: grab.sh
# captures the caller's display when one is set (the tests drop it themselves).
unset WINEPREFIX WINEDLLOVERRIDES WINEDEBUG WINEARCH WINELOADER WINESERVER
