#!/usr/bin/env bash
# vitrine-grab's --list, --report and its diagnosis of a failed capture, run as a user runs it.
# On Wine's own Direct3D 11 with a two-head X server: the list shows Wine's adapter and the X
# server's monitors with their rectangles, a capture fails because Wine cannot duplicate and is
# named so (E_NOTIMPL), and the report has every section. On the stand-in's screen mode, what
# Wine cannot show: a second adapter that drives the monitors, DuplicateOutput and
# AcquireNextFrame failing with each result users meet, an output not attached to the desktop
# and an HDR one; each with its exact finding, cause and remedy.
#
# Arguments: the build's grab folder, its grab-wine folder, the version 1 Vitrine.dll,
# scripts/wine/wine-run.sh. WINEPREFIX is e2e_desktop's, which no other test uses meanwhile.
set -uo pipefail
export WINEDEBUG=fixme-all,err-vulkan
grab=$1 grab_wine=$2 version1=$3 wine_run=$4
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$top/scripts/wine/xvfb.sh"
source "$top/scripts/wine/wine-session.sh"
scratch=$(mktemp -d)
cleanup() {
  [ ! -d "$WINEPREFIX" ] || wine_session_end
  xvfb_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch" || exit 1
mkdir -p "$(dirname "$WINEPREFIX")"
source "$top/tests/checks.sh"

# Two monitors, both at (0, 0) on X: output 0 1000 x 700, output 1 640 x 480.
x_heads_start 1000x700+0+0 640x480+0+0 -br -nolisten tcp || {
  echo "FAIL the two-monitor X server did not start"
  exit 1
}
"$top/scripts/wine/install-standin.sh" "$wine_run" "$grab/standin/d3d11.dll" || {
  echo "FAIL installing the stand-in"
  exit 1
}
"$wine_run" --hold-session || {
  echo "FAIL holding the prefix's Wine session"
  exit 1
}

# The release package's layout: both builds beside the tool.
mkdir -p release/version2 release/version1
cp "$grab/vitrine-grab.exe" release/ && cp "$grab/Vitrine.dll" release/version2/ &&
  cp "$version1" release/version1/

run() { # folder overrides environment... -- arguments...: the tool, its output in out.txt
  local folder=$1 overrides=$2 variables=() status
  shift 2
  while [ "$1" != -- ]; do
    variables+=("$1")
    shift
  done
  shift
  env "${variables[@]}" WINEDLLOVERRIDES="$overrides" "$wine_run" "$folder/vitrine-grab.exe" \
    "$@" >out.raw 2>&1
  status=$?
  windows_text <out.raw >out.txt
  return $status
}
text_of() { windows_text <"$1" >out.txt; }    # a file of the tool's, as its output is read
has() { grep -q -- "$1" "${2:-out.txt}"; }    # a line matching the pattern
line() { grep -qFx -- "$1" "${2:-out.txt}"; } # exactly this line
not_has() { ! has "$@"; }
verdict() { # label condition...: a check that shows what the tool said when it fails
  local before=$failures
  check "$@"
  [ "$failures" -eq "$before" ] || sed 's/^/    | /' out.txt
}
windows_path() {
  local p=${1//\//\\}
  echo "Z:$p"
}

# --- Wine's own Direct3D 11 ---
run "$grab" d3d11=b -- --list
verdict "Wine, --list: exit 0" test $? -eq 0
verdict "Wine, --list: Wine's adapter is the default one" has "^adapter 0: .*, the default adapter: the library's device (hardware) is on it$"
verdict "Wine, --list: output 0 with DXGI_Init's index" line '  output 0, DXGI_Init index 0: \\.\DISPLAY1'
verdict "Wine, --list: output 0 has the X server's rectangle" line "    desktop (0, 0)-(1000, 700), 1000 x 700, attached to the desktop"
verdict "Wine, --list: output 1 with DXGI_Init's index" line '  output 1, DXGI_Init index 1: \\.\DISPLAY2'
verdict "Wine, --list: output 1 has the X server's rectangle" line "    desktop (0, 0)-(640, 480), 640 x 480, attached to the desktop"
verdict "Wine, --list: the GDI monitor of output 0, primary" line '    GDI monitor \\.\DISPLAY1 (0, 0)-(1000, 700), primary'
verdict "Wine, --list: Wine's outputs are SDR" has "^    colour space DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 (SDR)$"

run "$grab" d3d11=b -- --out "$scratch/none.png"
verdict "Wine, a capture: exit 1" test $? -eq 1
verdict "Wine, a capture: DuplicateOutput's answer named" \
  line "vitrine-grab: repeated on the tool's own device: DuplicateOutput of output 0 answers E_NOTIMPL (0x80004001)"
verdict "Wine, a capture: Wine named as the cause" \
  has "^vitrine-grab: likely cause: Wine [0-9.]*'s own Direct3D 11 has no desktop duplication: its IDXGIOutput1::DuplicateOutput answers E_NOTIMPL$"
verdict "Wine, a capture: what to do" \
  line "vitrine-grab: what to do: capture on Windows; on Wine, scripts/grab.sh runs a build of this tool that supplies the duplication"

run "$scratch/release" d3d11=b -- --report report.txt
verdict "Wine, --report: exit 0" test $? -eq 0
verdict "Wine, --report: says where" line "wrote the report to $(windows_path "$scratch/report.txt")"
text_of report.txt
for pattern in "^== machine ==" "^tool: vitrine-grab [0-9.]* (x[86][64]*), .*release.vitrine-grab.exe" \
  "^process: " "^Windows: [0-9]*\.[0-9]* build [0-9]" "^Wine: [0-9.]* (ntdll's wine_get_version)" \
  "^session: local session [0-9]* .*; input desktop \"Default\"; \(not \)\?elevated" "^DPI awareness: per-monitor" \
  "^== adapters and outputs" "^    desktop (0, 0)-(1000, 700)" "^    desktop (0, 0)-(640, 480)" \
  "^== DXGI_Init of each build" "release.version2.Vitrine.dll: version 2 build, file version [0-9.]*" \
  "^  DXGI_Init output 0: 0 VITRINE_OK in [0-9.]* ms, output 0, (0, 0)-(1000, 700)" \
  "^  DXGI_Init output 1: 0 VITRINE_OK in [0-9.]* ms, output 1, (0, 0)-(640, 480)" \
  "release.version1.Vitrine.dll: version 1 build" "^  DXGI_Init (output 0): 0 VITRINE_OK in [0-9.]* ms" \
  "^output 0: no frame in 3 s" "other results, the last -2 VITRINE_CAPTURE_NO_DUPLICATION" \
  "^== repeated on the tool's own device" "^DuplicateOutput of output 0 answers E_NOTIMPL" \
  "^likely cause: Wine"; do
  verdict "Wine, --report: has '$pattern'" has "$pattern"
done
# With the provider's duplication the capture probe gets frames: of one colour on output 1,
# where the black root shows, and not on output 0 once a window shows there.
run "$grab_wine" d3d11,dxgi=b -- --report "$scratch/frames.txt" --output 1
verdict "Wine with the provider, --report: exit 0" test $? -eq 0
text_of frames.txt
verdict "Wine with the provider, --report: a first frame of output 1" \
  has "^output 1: first frame after [0-9]* ms, 640 x 480$"
verdict "Wine with the provider, --report: every frame of the black screen is of one colour" \
  has "^\([1-9][0-9]*\) frames, [0-9]* time-outs in [0-9.]* s; \1 frames of one colour only$"
xlogo -geometry 200x200+700+300 2>/dev/null &
logo=$!
for ((i = 0; i < 600; i++)); do
  xwininfo -root -tree | grep -qi xlogo && break
  sleep 0.1
done
sleep 1
run "$grab_wine" d3d11,dxgi=b -- --report "$scratch/logo.txt"
kill "$logo"
text_of logo.txt
verdict "Wine with the provider, --report: frames with a window are not of one colour" \
  has "^[1-9][0-9]* frames, [0-9]* time-outs in [0-9.]* s; 0 frames of one colour only$"
text_of frames.txt
verdict "Wine with the provider, --report: every step succeeds" has "all succeed now$"
run "$grab" d3d11=b -- --report "$scratch/missing/report.txt"
verdict "--report into a missing folder: exit 1" test $? -eq 1
verdict "--report into a missing folder: says why" has "^vitrine-grab: cannot write the report to .*missing.report.txt: error 3, "

# --- What Wine cannot show, on the stand-in's screen mode ---
tool=$(windows_path "$grab/screen/vitrine-grab.exe")
graphics="in Settings > System > Display > Graphics, add $tool and choose \"Power saving\" (Stand-in adapter 1), then start it again"
driven="the monitor is driven by Stand-in adapter 1, not by Stand-in adapter 0, the adapter Windows gives this program's Direct3D device (its graphics preference): a machine with two GPUs"
again="capture again; if it goes on, attach the report of vitrine-grab --report FILE to a bug report"
# name|environment|arguments|the step repeated and its answer|the cause|what to do
cases=(
  "second adapter, none on the default|VITRINE_STANDIN_ADAPTERS=2:1||EnumOutputs(0) of the default adapter (Stand-in adapter 0) answers DXGI_ERROR_NOT_FOUND (0x887A0002)|$driven|$graphics"
  "second adapter, listed on the default too|VITRINE_STANDIN_ADAPTERS=2:1:mirrored||DuplicateOutput of output 0 answers DXGI_ERROR_UNSUPPORTED (0x887A0004)|$driven|$graphics"
  "unsupported, one adapter|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x887A0004||DuplicateOutput of output 0 answers DXGI_ERROR_UNSUPPORTED (0x887A0004)|Stand-in adapter 0 cannot duplicate output 0: on a machine with two GPUs the monitor is driven by the other one, or the driver does not support duplication in this display mode|in Settings > System > Display > Graphics, set this program's preference to the GPU that drives the monitor (try \"Power saving\" first), or update the graphics driver"
  "access denied|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x80070005||DuplicateOutput of output 0 answers E_ACCESSDENIED (0x80070005)|the desktop refused duplication (access denied), as it does while the secure desktop (a UAC prompt, the lock screen) shows; it shows no longer|$again"
  "session disconnected|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x887A0028||DuplicateOutput of output 0 answers DXGI_ERROR_SESSION_DISCONNECTED (0x887A0028)|this program's session is disconnected: its desktop is on no screen|connect to the session again, or run the program in the session at the console"
  "another program duplicates|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x887A0022|--output 1|DuplicateOutput of output 1 answers DXGI_ERROR_NOT_CURRENTLY_AVAILABLE (0x887A0022)|another program is duplicating output 1 already, and Windows allows only a few duplications of one monitor|close the other capture program (a screen recorder, a streaming, remote-support or screen-sharing tool), then capture again"
  "mode change|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x887A0026||DuplicateOutput of output 0 answers DXGI_ERROR_ACCESS_LOST (0x887A0026)|the desktop changed while it was duplicated: a display mode or resolution change, a full-screen program switching, or a switch of desktops|capture again once the display has settled: the library makes a new duplication by itself"
  "wait fails|VITRINE_STANDIN_FAULTS=AcquireNextFrame:*:0x887A0026||AcquireNextFrame on output 0 answers DXGI_ERROR_ACCESS_LOST (0x887A0026)|the desktop changed while it was duplicated: a display mode or resolution change, a full-screen program switching, or a switch of desktops|capture again once the display has settled: the library makes a new duplication by itself"
  "not attached|VITRINE_STANDIN_DETACHED=1|--output 1|DuplicateOutput of output 1 answers DXGI_ERROR_UNSUPPORTED (0x887A0004)|output 1 is not attached to the desktop: the display is turned off or disconnected in the display settings|extend the desktop to it (Settings > System > Display > Multiple displays), or capture another output (vitrine-grab --list)"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name environment arguments found cause remedy <<<"$entry"
  read -r -a args <<<"$arguments"
  run "$grab/screen" d3d11=n VITRINE_STANDIN_SCREEN=1 "$environment" -- "${args[@]}" --out "$scratch/none.png"
  verdict "stand-in, $name: exit 1" test $? -eq 1
  verdict "stand-in, $name: the step and its answer" line "vitrine-grab: repeated on the tool's own device: $found"
  verdict "stand-in, $name: the cause" line "vitrine-grab: likely cause: $cause"
  verdict "stand-in, $name: what to do" line "vitrine-grab: what to do: $remedy"
  verdict "stand-in, $name: Wine is not the cause" not_has "likely cause: Wine"
done
check "no picture after a failure" test ! -e none.png

run "$grab/screen" d3d11=n VITRINE_STANDIN_SCREEN=1 VITRINE_STANDIN_HDR=0 -- --out "$scratch/hdr.png"
verdict "stand-in, HDR: exit 0" test $? -eq 0
verdict "stand-in, HDR: the picture is named Windows' conversion" \
  line "output 0 is in colour space DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 (HDR10): the picture is Windows' conversion of it to SDR, whose colours may look washed out"
run "$grab/screen" d3d11=n VITRINE_STANDIN_SCREEN=1 -- --out "$scratch/sdr.png"
verdict "stand-in, SDR: no word of colour" not_has "colour space"

run "$grab/screen" d3d11=n VITRINE_STANDIN_SCREEN=1 VITRINE_STANDIN_ADAPTERS=2:1 \
  VITRINE_STANDIN_DETACHED=1 VITRINE_STANDIN_HDR=0 -- --list
verdict "stand-in, --list: exit 0" test $? -eq 0
verdict "stand-in, --list: the default adapter lists nothing" \
  has "^adapter 0: Stand-in adapter 0 (vendor 0x1414, device 0x5100, 2048 MiB dedicated), the default adapter"
verdict "stand-in, --list: the second adapter" line "adapter 1: Stand-in adapter 1 (vendor 0x1414, device 0x5101, 128 MiB dedicated)"
verdict "stand-in, --list: its outputs have no DXGI_Init index" \
  line '  output 0, no DXGI_Init index (not the default adapter'"'"'s): \\.\DISPLAY1'
verdict "stand-in, --list: output 1 not attached" has "^    desktop .*, 640 x 480, not attached to the desktop$"
verdict "stand-in, --list: output 0 HDR" line "    colour space DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 (HDR10)"

checks_done
