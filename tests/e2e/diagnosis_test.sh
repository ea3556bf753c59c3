#!/usr/bin/env bash
# The diagnosis of a failed capture, through VitrineDiagnosis.dll as any host calls it and through
# vitrine-grab's --list, --report and failure messages, run as a user runs them. On Wine's own
# Direct3D 11 with a two-head X server: the list shows Wine's adapter and the X server's
# monitors with their rectangles, a capture fails because Wine cannot duplicate and is named so
# (E_NOTIMPL, no-duplication-here), and the report has every section. On the stand-in's screen
# mode, what Wine cannot show: a second adapter that drives the monitors, DuplicateOutput and
# AcquireNextFrame failing with each result users meet, an output not attached to the desktop
# and an HDR one; each with its cause id and the JSON's members, and the tool's exact finding,
# cause and remedy.
#
# Arguments: the build's grab folder, its grab-wine folder, the version 1 Vitrine.dll,
# scripts/wine/wine-run.sh, the folder of VitrineDiagnosis.dll and diagnose-json.exe, the example
# host (VitrineDiagnosis.dll beside it). WINEPREFIX is e2e_desktop's, which no other test uses
# meanwhile.
set -uo pipefail
export WINEDEBUG=fixme-all,err-vulkan
grab=$1 grab_wine=$2 version1=$3 wine_run=$4 diagnosis=$5 example=$6
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
own_prefix
# The X server has no window: the black root is all its monitors show.
start_two_heads || exit 1
install_standin || exit 1
hold_session || exit 1

# The release package's layout: both builds beside the tool.
mkdir -p release/version2 release/version1
cp "$grab/vitrine-grab.exe" release/ && cp "$grab/Vitrine.dll" release/version2/ &&
  cp "$version1" release/version1/

text_of() { windows_text <"$1" >out.txt; } # a file of the tool's, as its output is read
# diagnose OVERRIDES VARIABLE=VALUE... -- OUTPUT: VitrineDiagnose's JSON in out.json
diagnose() {
  local overrides=$1
  shift
  run_program "$diagnosis/diagnose-json.exe" WINEDLLOVERRIDES="$overrides" "$@" 2 >out.json 2>diagnose.err
}
json() { jq -e "$@" out.json >/dev/null; }    # the JSON of the last diagnose holds the filter
has() { grep -q -- "$1" "${2:-out.txt}"; }    # a line matching the pattern
line() { grep -qFx -- "$1" "${2:-out.txt}"; } # exactly this line
not_has() { ! has "$@"; }
ends() { # start end: a line that begins with start and ends with end, both taken as they are
  START=$1 END=$2 awk 'index($0, ENVIRON["START"]) == 1 &&
    substr($0, length($0) - length(ENVIRON["END"]) + 1) == ENVIRON["END"] { found = 1 }
    END { exit !found }' out.txt
}
json_verdict() { # label filter...: a verdict on the JSON, which it shows when it fails
  { jq . out.json 2>/dev/null || cat out.json; } >json.txt
  local shown=("$scratch/json.txt" "$scratch/diagnose.err")
  verdict "$@"
}
windows_path() {
  local p=${1//\//\\}
  echo "Z:$p"
}

# --- Wine's own Direct3D 11 ---
grabbing "$grab" WINEDLLOVERRIDES=d3d11,dxgi=b -- --list
verdict "Wine, --list: exit 0" test $? -eq 0
verdict "Wine, --list: Wine's adapter is the default one" has "^adapter 0: .*, the default adapter: the library's device (hardware) is on it$"
verdict "Wine, --list: output 0 with DXGI_Init's index" line '  output 0, DXGI_Init index 0: \\.\DISPLAY1'
verdict "Wine, --list: output 0 has the X server's rectangle" line "    desktop (0, 0)-(1000, 700), 1000 x 700, attached to the desktop"
verdict "Wine, --list: output 1 with DXGI_Init's index" line '  output 1, DXGI_Init index 1: \\.\DISPLAY2'
verdict "Wine, --list: output 1 has the X server's rectangle" line "    desktop (0, 0)-(640, 480), 640 x 480, attached to the desktop"
verdict "Wine, --list: the GDI monitor of output 0, primary" line '    GDI monitor \\.\DISPLAY1 (0, 0)-(1000, 700), primary'
verdict "Wine, --list: Wine's outputs are SDR" has "^    colour space DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 (SDR)$"

grabbing "$grab" WINEDLLOVERRIDES=d3d11,dxgi=b -- --out "$scratch/none.png"
verdict "Wine, a capture: exit 1" test $? -eq 1
verdict "Wine, a capture: DuplicateOutput's answer named" \
  line "vitrine-grab: repeated on the tool's own device: DuplicateOutput of output 0 answers E_NOTIMPL (0x80004001)"
verdict "Wine, a capture: Wine named as the cause" \
  has "^vitrine-grab: likely cause (no-duplication-here): Wine [0-9.]*'s own Direct3D 11 has no desktop duplication: its IDXGIOutput1::DuplicateOutput answers E_NOTIMPL$"
verdict "Wine, a capture: what to do" \
  line "vitrine-grab: what to do: capture on Windows: no setting of Wine's gives it desktop duplication"

diagnose d3d11=b -- 1
json_verdict "Wine, VitrineDiagnose: its JSON" test $? -eq 0
json_verdict "Wine, VitrineDiagnose: no-duplication-here, which cannot work here" \
  json '.schema == 1 and .cause == "no-duplication-here" and .canWorkHere == false'
json_verdict "Wine, VitrineDiagnose: DuplicateOutput of output 1 answers E_NOTIMPL" \
  json '.output == 1 and .probedOutput == 1 and .failedStep == "duplicate" and .hresult == -2147467263 and .hex == "0x80004001" and .symbol == "E_NOTIMPL"'
json_verdict "Wine, VitrineDiagnose: each step with its answer" \
  json '[.steps[] | .call + "=" + .hex] == ["D3D11CreateDevice=0x00000000", "EnumOutputs(1)=0x00000000", "QueryInterface(IDXGIOutput1)=0x00000000", "DuplicateOutput=0x80004001"]'
json_verdict "Wine, VitrineDiagnose: Wine, Windows' build and the session" \
  json '(.windows.wine | test("^[0-9.]+$")) and .windows.build > 0 and (.windows.product | startswith("Windows ")) and .session.id > 0 and .session.remote == false and .session.inputDesktop == "Default"'
json_verdict "Wine, VitrineDiagnose: the program and its (absent) GPU preference" \
  json '(.program | endswith("\\diagnose-json.exe")) and .gpuPreference == null'
json_verdict "Wine, VitrineDiagnose: the X server's monitors on the default adapter" \
  json '.adapters[0].default and ([.adapters[0].outputs[] | [.libraryIndex, .desktop.right, .desktop.bottom, .attached, .rotation, .hdr]] == [[0, 1000, 700, true, 0, false], [1, 640, 480, true, 0, false]])'
json_verdict "Wine, VitrineDiagnose: colour space and the driver's version" \
  json '(.adapters[0].outputs[0].colourSpace | startswith("DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709")) and (.adapters[0].driverVersion | test("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$"))'

# The example host gives up at once, with the diagnosis's cause and remedy.
run_program "$example" WINEDLLOVERRIDES=d3d11=b -- >out.raw 2>&1
status=$?
windows_text <out.raw >out.txt
verdict "Wine, the example host: exit $status, expected 1" test $status -eq 1
verdict "Wine, the example host: gives up on -2" \
  has "^only 0 frames: gave up on -2 VITRINE_CAPTURE_NO_DUPLICATION after [0-9]* ms without a frame$"
verdict "Wine, the example host: the cause" line "cause: no-duplication-here"
verdict "Wine, the example host: what to do" \
  line "what to do: capture on Windows: no setting of Wine's gives it desktop duplication"

grabbing "$scratch/release" WINEDLLOVERRIDES=d3d11,dxgi=b -- --report report.txt
verdict "Wine, --report: exit 0" test $? -eq 0
verdict "Wine, --report: says where" line "wrote the report to $(windows_path "$scratch/report.txt")"
text_of report.txt
for pattern in "^== machine ==" "^tool: vitrine-grab [0-9.]* (x[86][64]*), .*release.vitrine-grab.exe" \
  "^process: " "^Windows: Windows [0-9.]* .*, [0-9]*\.[0-9]* build [0-9]" "^Wine: [0-9.]* (ntdll's wine_get_version)" \
  "^GPU preference stored for this program (UserGpuPreferences): none$" \
  "^session: local session [0-9]* .*; input desktop \"Default\"; \(not \)\?elevated" "^DPI awareness: per-monitor" \
  "^== adapters and outputs" "^    desktop (0, 0)-(1000, 700)" "^    desktop (0, 0)-(640, 480)" \
  "^== DXGI_Init of each build" "release.version2.Vitrine.dll: version 2 build, file version [0-9.]*" \
  "^  DXGI_Init output 0: 0 VITRINE_OK in [0-9.]* ms, output 0, (0, 0)-(1000, 700)" \
  "^  DXGI_Init output 1: 0 VITRINE_OK in [0-9.]* ms, output 1, (0, 0)-(640, 480)" \
  "release.version1.Vitrine.dll: version 1 build" "^  DXGI_Init (output 0): 0 VITRINE_OK in [0-9.]* ms" \
  "^output 0: no frame in 3 s" "other results, the last -2 VITRINE_CAPTURE_NO_DUPLICATION" \
  "^== repeated on the tool's own device" "^DuplicateOutput of output 0 answers E_NOTIMPL" \
  "^  DuplicateOutput: E_NOTIMPL (0x80004001)$" "^verdict (no-duplication-here): Wine" \
  "^== VitrineDiagnose's answer (JSON)"; do
  verdict "Wine, --report: has '$pattern'" has "$pattern"
done
# The release layout holds no Vitrine.dll beside the tool: no build is missing.
verdict "Wine, --report: names no missing build" not_has "cannot load"
sed -n '/^== VitrineDiagnose/{n;p;}' out.txt >out.json
json_verdict "Wine, --report: the diagnosis's JSON, as VitrineDiagnose answers it" \
  json '.cause == "no-duplication-here" and .symbol == "E_NOTIMPL"'
# With the provider's duplication the capture probe gets frames: of one colour on output 1,
# where the black root shows, and not on output 0 once a window shows there.
grabbing "$grab_wine" WINEDLLOVERRIDES=d3d11,dxgi=b -- --report "$scratch/frames.txt" --output 1
verdict "Wine with the provider, --report: exit 0" test $? -eq 0
text_of frames.txt
verdict "Wine with the provider, --report: a first frame of output 1" \
  has "^output 1: first frame after [0-9]* ms, 640 x 480$"
verdict "Wine with the provider, --report: every frame of the black screen is of one colour" \
  has "^\([1-9][0-9]*\) frames, [0-9]* time-outs in [0-9.]* s; \1 frames of one colour only$"
xlogo -geometry 200x200+700+300 2>/dev/null &
logo=$!
logo_shown() { xwininfo -root -tree | grep -qi xlogo; }
wait_for 60 "the X logo shown" logo_shown
sleep 1
grabbing "$grab_wine" WINEDLLOVERRIDES=d3d11,dxgi=b -- --report "$scratch/logo.txt"
kill "$logo"
text_of logo.txt
verdict "Wine with the provider, --report: frames with a window are not of one colour" \
  has "^[1-9][0-9]* frames, [0-9]* time-outs in [0-9.]* s; 0 frames of one colour only$"
text_of frames.txt
verdict "Wine with the provider, --report: every step succeeds" has "all succeed now$"
grabbing "$grab" WINEDLLOVERRIDES=d3d11,dxgi=b -- --report "$scratch/missing/report.txt"
verdict "--report into a missing folder: exit 1" test $? -eq 1
verdict "--report into a missing folder: says why" has "^vitrine-grab: cannot write the report to .*missing.report.txt: error 3, "

# --- What Wine cannot show, on the stand-in's screen mode ---
tool=$(windows_path "$grab/screen/vitrine-grab.exe")
# The settings' page is this Windows version's: the start of the remedy is not looked at.
graphics=", add $tool and choose \"Power saving\" (Stand-in adapter 1), then start it again"
driven="the monitor is driven by Stand-in adapter 1, not by Stand-in adapter 0, the adapter Windows gives this program's Direct3D device (its graphics preference): a machine with two GPUs"
page="Microsoft's reference page \"IDXGIOutput1::DuplicateOutput method (dxgi1_2.h)\""
mode="the platform ended the duplication (DXGI_ERROR_ACCESS_LOST): the desktop changed while it was duplicated|capture again once the display has settled: the library makes a new duplication by itself"
# name|environment|arguments|the step repeated and its answer|cause id|can work here|the cause|
# the end of what to do
cases=(
  "second adapter, none on the default|VITRINE_STANDIN_ADAPTERS=2:1||EnumOutputs(0) of the default adapter (Stand-in adapter 0) answers DXGI_ERROR_NOT_FOUND (0x887A0002)|other-adapter|false|$driven|$graphics"
  "second adapter, listed on the default too|VITRINE_STANDIN_ADAPTERS=2:1:mirrored||DuplicateOutput of output 0 answers DXGI_ERROR_UNSUPPORTED (0x887A0004)|other-adapter|false|$driven|$graphics"
  "unsupported, one adapter|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x887A0004||DuplicateOutput of output 0 answers DXGI_ERROR_UNSUPPORTED (0x887A0004)|no-duplication-here|false|Stand-in adapter 0, the machine's only adapter, cannot duplicate output 0: $page gives DXGI_ERROR_UNSUPPORTED when the interface does not support the current video mode or output|update the graphics driver, or try another display mode (resolution, colour depth, refresh rate)"
  "access denied on the user's desktop|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x80070005||DuplicateOutput of output 0 answers E_ACCESSDENIED (0x80070005)|access-denied|true|the platform answered E_ACCESSDENIED (0x80070005) while the user's own desktop has the input: $page gives E_ACCESSDENIED when the application has no access to the current desktop image|start the program as the logged-on user, from the user's own desktop (not from a service or a task set to run whether the user is logged on or not); if it goes on, attach this diagnosis to a bug report of the program"
  "session disconnected|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x887A0028||DuplicateOutput of output 0 answers DXGI_ERROR_SESSION_DISCONNECTED (0x887A0028)|session-disconnected|true|this program's session is disconnected: $page gives DXGI_ERROR_SESSION_DISCONNECTED when the session is currently disconnected|connect to the session again, or run the program in the session at the console"
  "another program duplicates|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x887A0022|1|DuplicateOutput of output 1 answers DXGI_ERROR_NOT_CURRENTLY_AVAILABLE (0x887A0022)|duplication-busy|true|output 1 cannot be duplicated now: $page gives DXGI_ERROR_NOT_CURRENTLY_AVAILABLE when the most applications that may duplicate at once (four by default) already do|close the other capture program (a screen recorder, a streaming, remote-support or screen-sharing tool), then capture again"
  "mode change|VITRINE_STANDIN_FAULTS=DuplicateOutput:*:0x887A0026||DuplicateOutput of output 0 answers DXGI_ERROR_ACCESS_LOST (0x887A0026)|mode-change|true|$mode"
  "wait fails|VITRINE_STANDIN_FAULTS=AcquireNextFrame:*:0x887A0026||AcquireNextFrame on output 0 answers DXGI_ERROR_ACCESS_LOST (0x887A0026)|mode-change|true|$mode"
  "not attached|VITRINE_STANDIN_DETACHED=1|1|DuplicateOutput of output 1 answers DXGI_ERROR_UNSUPPORTED (0x887A0004)|output-detached|true|output 1 is not attached to the desktop: the display is turned off or disconnected in the display settings|extend the desktop to it (Settings > System > Display > Multiple displays), or capture another output"
  "no device|VITRINE_STANDIN_FAULTS=D3D11CreateDevice:*:0x887A0004||D3D11CreateDevice on the default adapter answers DXGI_ERROR_UNSUPPORTED (0x887A0004)|no-device|true|no Direct3D 11 device can be made on this machine|install the graphics driver of the adapter's maker; in a virtual machine, turn on its 3D acceleration"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name environment output found id works cause remedy <<<"$entry"
  args=()
  [ -z "$output" ] || args=(--output "$output")
  grabbing "$grab/screen" "$environment" -- "${args[@]}" --out "$scratch/none.png"
  verdict "stand-in, $name: exit 1" test $? -eq 1
  verdict "stand-in, $name: the step and its answer" line "vitrine-grab: repeated on the tool's own device: $found"
  verdict "stand-in, $name: the cause" line "vitrine-grab: likely cause ($id): $cause"
  verdict "stand-in, $name: what to do" ends "vitrine-grab: what to do: " "$remedy"
  verdict "stand-in, $name: Wine is not the cause" not_has "Wine [0-9.]*'s own"
  diagnose d3d11=n VITRINE_STANDIN_SCREEN=1 "$environment" -- "${output:-0}"
  json_verdict "stand-in, $name: VitrineDiagnose's JSON" test $? -eq 0
  hex=${found##*(} hex=${hex%)}
  # The remedy names the program that asked, here diagnose-json.exe.
  # shellcheck disable=SC2016 # jq's variables, not the shell's
  json_verdict "stand-in, $name: VitrineDiagnose's cause id, finding, explanation and HRESULT" \
    json --arg id "$id" --argjson works "$works" --arg found "$found" --arg cause "$cause" \
    --arg hex "$hex" --argjson hr $((16#${hex#0x} - 4294967296)) \
    --arg remedy "${remedy//"$tool"/"$(windows_path "$diagnosis/diagnose-json.exe")"}" \
    '.cause == $id and .canWorkHere == $works and .found == $found and .explanation == $cause and
      .hex == $hex and .hresult == $hr and .steps[-1].hex == $hex and (.remedy | endswith($remedy))'
done
check "no picture after a failure" test ! -e none.png

# The second adapter's case as a maintainer receives it: version 2's DXGI_Init says -14 once on
# the console and in the report, whose JSON names the adapter that drives the monitor.
grabbing "$grab/screen" VITRINE_STANDIN_ADAPTERS=2:1 -- --out "$scratch/none.png"
verdict "stand-in, second adapter: DXGI_Init's -14 said once" test "$(grep -c "DXGI_Init returned -14 " out.txt)" -eq 1
mkdir -p release-screen/version2 && cp "$grab/screen/vitrine-grab.exe" release-screen/ &&
  cp "$grab/screen/Vitrine.dll" release-screen/version2/
grabbing "$scratch/release-screen" VITRINE_STANDIN_ADAPTERS=2:1 -- --report second.txt
verdict "stand-in, second adapter, --report: exit 0" test $? -eq 0
text_of second.txt
cp out.txt "$scratch/second-adapter-report.txt"
verdict "stand-in, second adapter, --report: version 2's DXGI_Init on output 0" \
  has "^  DXGI_Init output 0: -14 VITRINE_INIT_NO_OUTPUT in [0-9.]* ms"
verdict "stand-in, second adapter, --report: the verdict" has "^verdict (other-adapter): the monitor is driven by Stand-in adapter 1"
verdict "stand-in, second adapter, --report: the driver's version" has '"driverVersion":"31.0.101.5000"'
[ -z "${VITRINE_SHOW_REPORT-}" ] || cat "$scratch/second-adapter-report.txt"

# Every device after the first refused: the capture and its note need the library's device only.
refused=0x887A0004
grabbing "$grab/screen" VITRINE_STANDIN_HDR=0 \
  VITRINE_STANDIN_FAULTS=D3D11CreateDevice:2:$refused,D3D11CreateDevice:3:$refused,D3D11CreateDevice:4:$refused \
  -- --out "$scratch/hdr.png"
verdict "stand-in, HDR, no device after the library's: exit 0" test $? -eq 0
verdict "stand-in, HDR: the library's device the first made, its DXGI_Init never refused" \
  not_has "DXGI_Init returned"
verdict "stand-in, HDR: the picture is named Windows' conversion" \
  line "output 0 is in colour space DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 (HDR10): the picture is Windows' conversion of it to SDR, whose colours may look washed out"
grabbing "$grab/screen" -- --out "$scratch/sdr.png"
verdict "stand-in, SDR: no word of colour" not_has "colour space"

grabbing "$grab/screen" VITRINE_STANDIN_ADAPTERS=2:1 \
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
