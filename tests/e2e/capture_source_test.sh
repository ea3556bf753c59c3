#!/usr/bin/env bash
# vitrine-grab as a capture source, on a private two-head Xvfb: its raw stream read by Debian's
# ffprobe and ffmpeg through a pipe, frame for frame equal to the X screen, paced, with repeats
# when captures cannot keep the rate, and ended by Ctrl-C after a whole frame; every monitor in
# one picture, on Wine's own Direct3D 11 against xwd's screenshot placed at the X server's
# heads, and on the stand-in's moved and turned monitors against the frames placed by hand; a
# region of one monitor and across two; the pointer drawn by the tool's own code
# (pointer_test.exe).
#
# Arguments: the build's grab folder, its grab-wine folder, pointer_test.exe, the version 1
# Vitrine.dll, scripts/wine/wine-run.sh. WINEPREFIX is this test's own.
set -uo pipefail
export WINEDEBUG=fixme-all,err-vulkan
grab=$1 grab_wine=$2 pointer_test=$3 version1=$4 wine_run=$5
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
source "$top/tests/e2e/two_heads.sh"
# The tool's messages are on its standard error (err.txt), its stream or report on standard
# output: on_wine ARGS... runs it on Wine's own Direct3D 11 with the provider's duplication,
# on_standin ENV... -- ARGS... on the stand-in's screen mode.
said_in=$scratch/err.txt shown=("$scratch/out.txt" "$scratch/err.txt")
on_wine() { streaming "$grab_wine" WINEDLLOVERRIDES=d3d11,dxgi=b -- "$@"; }
on_standin() { streaming "$grab/screen" "$@"; }
frames_of() { # stream-file: ffprobe's count of frames, as WxH,N
  ffprobe -v error -f rawvideo -pixel_format bgra -video_size "$2" -i "$1" -count_frames \
    -show_entries stream=width,height,nb_read_frames -of csv=p=0 | tr , x | sed 's/x\([^x]*\)$/,\1/'
}
all_frames_are() { # reference folder: every frame ffmpeg decoded in the folder equals it
  local frame n=0
  for frame in "$2"/*.ppm; do
    same_picture "$frame" "$1" || return 1
    n=$((n + 1))
  done
  [ $n -gt 0 ]
}

# --- The raw stream through a pipe, on Wine's own Direct3D 11 ---
on_wine --raw - --frames 5 | ffprobe -v error -f rawvideo -pixel_format bgra -video_size 1000x700 \
  -i - -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 >probe.txt
verdict "stream to ffprobe: the tool exits 0" test "${PIPESTATUS[0]}" -eq 0
check "stream to ffprobe: 5 frames of 1000 x 700 arrive" test "$(cat probe.txt)" = 1000,700,5
verdict "stream: frame size and pixel format on standard error" \
  said "^stream: 5 frames of 1000 x 700, pixel format bgra (bytes B, G, R, A; 2800000 bytes a frame"
verdict "stream: the tool's messages on standard error" said "^loaded .*(version 2 build)"
check "stream: nothing but the frames' bytes on standard output" \
  test "$(on_wine --raw - --frames 2 | wc -c)" = 5600000
command=$(sed -n 's/^read it with: \(.*\) out\.mp4$/\1/p' err.txt)
verdict "stream: the ffmpeg command line printed" \
  test "$command" = "ffmpeg -f rawvideo -pix_fmt bgra -video_size 1000x700 -framerate 30 -i -"
# The printed command line itself reads the stream; each frame is the X screen.
mkdir decoded
on_wine --raw - --frames 4 --fps 10 | $command -v error decoded/%d.ppm
verdict "stream at 10 frames/s into the printed ffmpeg command: the tool exits 0" \
  test "${PIPESTATUS[0]}" -eq 0
check "stream into ffmpeg: 4 frames decoded" test "$(find decoded -name '*.ppm' | wc -l)" = 4
check "stream into ffmpeg: each frame equals xwd's screenshot" all_frames_are reference.ppm decoded
# Four frames at 10 a second span 0.3 s at least, however fast the captures.
seconds=$(sed -n 's/^streamed 4 frames in \([0-9.]*\) s .*asked 10.*/\1/p' err.txt)
verdict "stream at 10 frames/s: paced, the four frames spanning 0.3 s or more ($seconds s)" \
  awk -v s="${seconds:-0}" 'BEGIN { exit !(s >= 0.3) }'
# At 1000 frames a second no capture keeps up: frames whose time passed repeat the last one,
# and the stream still has exactly the frames asked for.
on_wine --raw "$scratch/fast.bgra" --frames 20 --fps 1000 >/dev/null
verdict "stream at 1000 frames/s to a file: exit 0" test $? -eq 0
check "stream at 1000 frames/s: 20 frames of 1000 x 700" test "$(frames_of fast.bgra 1000x700)" = 1000x700,20
counts=$(sed -n 's/^streamed 20 frames .*: \([0-9]*\) captured, \([0-9]*\) repeated, \([0-9]*\) late;.*/\1 \2 \3/p' err.txt)
read -r captured repeated late <<<"${counts:-0 0 0}"
verdict "stream at 1000 frames/s: captured and repeated make 20, some repeated and late ($counts)" \
  test $((captured + repeated)) -eq 20 -a "$repeated" -gt 0 -a "$late" -gt 0
ffmpeg -v error -f rawvideo -pixel_format bgra -video_size 1000x700 -i fast.bgra -frames:v 1 first.ppm
check "stream at 1000 frames/s: the first frame equals xwd's screenshot" same_picture first.ppm reference.ppm
same_frames() { # file frame-bytes count: every frame's bytes are the first's
  local k
  for ((k = 1; k < $3; k++)); do cmp -s -n "$2" -i "0:$((k * $2))" "$1" "$1" || return 1; done
}
check "stream at 1000 frames/s: every frame, repeated or not, the same picture" \
  same_frames fast.bgra 2800000 20

# Ctrl-C (SIGINT) ends the stream after a whole frame, with 130. Started directly, so that the
# signal reaches the tool; job control, so that it gets SIGINT as from a terminal.
set -m
WINEDLLOVERRIDES=d3d11,dxgi=b "$wine_run" "$grab_wine/vitrine-grab.exe" \
  --raw "$scratch/stopped.bgra" --frames 1000000 --fps 5 >/dev/null 2>err.txt &
pid=$!
set +m
wait_for 120 "stream, SIGINT: the first frame written" test -s stopped.bgra
sleep 1
kill -INT "$pid"
wait "$pid"
status=$?
sed -i 's/\r$//' err.txt
verdict "stream, SIGINT: exit 130" test $status -eq 130
frames=$(sed -n 's/.*stopped by Ctrl-C after \([0-9]*\) whole frames$/\1/p' err.txt)
verdict "stream, SIGINT: says after how many whole frames ($frames)" test -n "$frames"
check "stream, SIGINT: the file holds exactly those whole frames" \
  test "$(stat -c %s stopped.bgra)" = $((${frames:-0} * 2800000))

# --- Every monitor on Wine's own Direct3D 11: xwd's screen placed at the X server's heads ---
on_wine --all --out "$scratch/all.png" >out.txt
verdict "--all on Wine's Direct3D 11: exit 0" test $? -eq 0
heads=$(xdpyinfo -ext XINERAMA | sed -n 's/^ *head #[0-9]*: \([0-9]*\)x\([0-9]*\) @ \([0-9-]*\),\([0-9-]*\)$/\1 \2 \3 \4/p')
read -r left top right bottom <<<"$(awk 'NR == 1 {l = $3; t = $4; r = $3 + $1; b = $4 + $2}
  { if ($3 < l) l = $3; if ($4 < t) t = $4; if ($3 + $1 > r) r = $3 + $1; if ($4 + $2 > b) b = $4 + $2 }
  END { print l, t, r, b }' <<<"$heads")"
placing=(-size "$((right - left))x$((bottom - top))" xc:black)
while read -r w h x y; do
  placing+=(\( reference.ppm -crop "${w}x${h}+${x}+${y}" +repage \) -geometry "+$((x - left))+$((y - top))" -composite)
done <<<"$heads"
convert "${placing[@]}" ppm:heads.ppm
check "--all on Wine's Direct3D 11: both heads placed ($(tr '\n' ' ' <<<"$heads"))" test "$(wc -l <<<"$heads")" = 2
check "--all on Wine's Direct3D 11: equals xwd's screenshot placed at the heads" same_picture all.png heads.ppm
check "--all on Wine's Direct3D 11: says where it placed output 1" \
  grep -q "^placed output 1, monitor (0, 0)-(640, 480), at (0, 0) of the desktop's 1000 x 700 picture" out.txt

# --- Moved and turned monitors of the stand-in: the frames placed by hand ---
# Output 1 at (-640, -200): the desktop spans (-640, -200)-(1000, 700), 1640 x 900. Each
# output's frames are read where it lies on X, at (0, 0).
convert reference.ppm -crop 640x480+0+0 +repage ppm:corner.ppm
convert -size 1640x900 xc:black reference.ppm -geometry +640+200 -composite \
  corner.ppm -geometry +0+0 -composite ppm:desktop.ppm
moved=VITRINE_STANDIN_ORIGIN=1:-640,-200
for degrees in 0 90; do
  on_standin $moved VITRINE_STANDIN_ORIENTATION=$degrees -- --all --out "$scratch/all.png" >out.txt
  verdict "--all, output 1 at (-640, -200), turned by $degrees: exit 0" test $? -eq 0
  check "--all, turned by $degrees: equals the frames placed by hand" same_picture all.png desktop.ppm
  check "--all, turned by $degrees: says where it placed each output" \
    grep -q "^placed output 1, monitor (-640, -200)-(0, 280), at (0, 0) of the desktop's 1640 x 900 picture, turned upright by $degrees degrees" out.txt
done

# --- Regions: the same crop of the whole picture ---
# name|arguments|crop of reference.ppm (one monitor) or desktop.ppm (--all)
regions=(
  "of output 0|--region 30,20,300,200|reference.ppm|300x200+30+20"
  "of output 1 at a negative origin|--output 1 --region -600,-150,100,50|desktop.ppm|100x50+40+50"
  "across two monitors|--all --region -100,100,300,200|desktop.ppm|300x200+540+300"
  "across a monitor and black|--all --region -640,300,700,100|desktop.ppm|700x100+0+500"
)
for row in "${regions[@]}"; do
  IFS='|' read -r name arguments whole crop <<<"$row"
  # shellcheck disable=SC2086
  on_standin $moved -- $arguments --out "$scratch/region.png" >out.txt
  verdict "region $name: exit 0" test $? -eq 0
  convert "$whole" -crop "$crop" +repage ppm:crop.ppm
  check "region $name: the crop $crop of the whole picture" same_picture region.png crop.ppm
done
# The region applies to each frame of a stream, with --all.
on_standin $moved -- --raw - --frames 3 --all --region -100,100,300,200 >region.bgra
verdict "stream of a region across two monitors: exit 0" test $? -eq 0
check "stream of a region: 3 frames of 300 x 200" test "$(frames_of region.bgra 300x200)" = 300x200,3
rm -rf decoded && mkdir decoded &&
  ffmpeg -v error -f rawvideo -pixel_format bgra -video_size 300x200 -i region.bgra decoded/%d.ppm
convert desktop.ppm -crop 300x200+540+300 +repage ppm:crop.ppm
check "stream of a region: each frame the crop" all_frames_are crop.ppm decoded

# Refusals. status|text|environment|arguments; the arguments are split at spaces, then
# {version1} in them stands for that path, within one argument whatever the path holds.
refusals=(
  "1|the region (2000, 0)-(2010, 10), 10 x 10 lies outside every monitor; the monitors are (0, 0)-(1000, 700), 1000 x 700; (-640, -200)-(0, 280), 640 x 480|$moved|--all --region 2000,0,10,10"
  "1|the region (900, 600)-(1100, 800), 200 x 200 reaches beyond the picture (0, 0)-(1000, 700), 1000 x 700; the monitor is (0, 0)-(1000, 700), 1000 x 700|$moved|--region 900,600,200,200"
  "1|--all, --region and --cursor need the version 2 build|$moved|--dll {version1} --all"
  "2|--region: 1,2,3 is not X,Y,W,H|$moved|--region 1,2,3"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r status text environment arguments <<<"$row"
  read -r -a args <<<"$arguments"
  args=("${args[@]//\{version1\}/"$version1"}")
  # shellcheck disable=SC2086
  on_standin $environment -- "${args[@]}" --out "$scratch/refused.png" >out.txt
  actual=$?
  cat out.txt >>err.txt
  verdict "refused ($arguments): exit $status" test $actual -eq "$status"
  verdict "refused ($arguments): says why" said "$text"
done
check "refused: no picture written" test ! -e refused.png

# --- The pointer ---
# The tool's drawing on Wine's own pointer calls, with a pointer of that program's window.
"$wine_run" "$pointer_test" >pointer.txt 2>&1
status=$?
cat pointer.txt
check "pointer_test: exit 0" test $status -eq 0
# The tool itself reports what it did with the pointer and writes its picture.
on_wine --cursor --out "$scratch/cursor.png" >out.txt
verdict "--cursor: exit 0" test $? -eq 0
check "--cursor: says what it did with the pointer" grep -q "^drew the pointer\|^no pointer drawn: " out.txt
cat out.txt

checks_done
