#!/usr/bin/env bash
# Installs every tool the build, the tests and the host tool need, from Debian's packages.
# Idempotent: a machine that already has them is left as it is. Runs as root or through sudo.
set -euo pipefail

# Both trees: the 32-bit one (i686 compiler, wine32 and Mesa's i386 libraries) and the 64-bit one
# (x86-64 compiler, wine64 and the amd64 libraries, which wine64 only recommends: without GL,
# Direct3D 11 creates no device; without XRandR, Wine sees one monitor; Xinerama is Wine's
# fallback). Each library is named with its architecture, since a name without one is satisfied
# by the other architecture's. Xorg's core with its dummy driver and xrandr make the tests' X
# server of two monitors (scripts/wine/xvfb.sh: Xvfb's screens joined by Xinerama are not read
# right by Wine 10).
# python3 writes and reads the release's zip (scripts/package.sh, its test), unzip unpacks it as
# a user would (the release test), procps' pgrep finds processes in the e2e test; a minimal
# Debian has none of them. clang-format and shfmt are the sources' layout (scripts/format.sh);
# clang, and clang 19 beside Debian 12's clang 14, compile the host header's claims for clang
# users (tests/header: clang 16 and 19 changed what the cast warnings refuse); ffmpeg and ffprobe
# read vitrine-grab's raw stream in its test, jq the diagnosis's JSON in its test; shellcheck
# checks the shell scripts in CI (.ci/run); golang-go builds the Go package's Windows test
# programs (GOOS=windows).
# scripts/fresh-debian.sh proves this list on a minimal Debian 12 and 13.
packages=(cmake make googletest golang-go xvfb xauth x11-utils x11-apps imagemagick python3 unzip
  procps wine xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  clang-format shfmt clang clang-19 ffmpeg jq shellcheck
  g++-mingw-w64-i686-posix mingw-w64-i686-dev wine32:i386
  libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libxinerama1:i386 libxrandr2:i386
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64
  libgl1:amd64 libgl1-mesa-dri:amd64 libglx-mesa0:amd64 libxinerama1:amd64 libxrandr2:amd64)
# DXVK, a second Direct3D 11 (over Vulkan), and lavapipe, Mesa's software Vulkan, for the dxvk
# layer, in both architectures, where the release's contrib has DXVK 2.6 or later: Debian 13 on
# (Debian 12's has not; the layer says so and skips). contrib is added to Debian's deb822
# sources (below); one-line sources get DXVK only where they name contrib already.
dxvk_packages=(dxvk dxvk-wine32:i386 dxvk-wine64 mesa-vulkan-drivers:i386 mesa-vulkan-drivers:amd64
  libvulkan1:i386 libvulkan1:amd64)
debian_release=$(. /etc/os-release && echo "${VERSION_ID:-}")
dxvk_offered=""
if [ "${debian_release%%.*}" -ge 13 ] 2>/dev/null && { [ -e /etc/apt/sources.list.d/debian.sources ] ||
  grep -qsE '^deb .* contrib' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; }; then
  dxvk_offered=1
fi
[ -z "$dxvk_offered" ] || packages+=("${dxvk_packages[@]}")
# npm fetches the Node.js package's pinned dependencies and Windows Node.js (scripts/setup-node.sh),
# and Windows .NET (scripts/setup-dotnet.sh); a host that has its own Node.js and npm keeps them.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Then the npm steps, as the calling user: Node.js, then .NET.
npm_steps() {
  "$(dirname "${BASH_SOURCE[0]}")/setup-node.sh" && "$(dirname "${BASH_SOURCE[0]}")/setup-dotnet.sh"
}
if [ ${#missing[@]} -eq 0 ]; then
  npm_steps
  exit
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
# contrib_sources: Debian's deb822 sources (debian.sources, as Debian 13 and fresh-debian.sh's root
# have them) again with contrib for every entry whose components lack it; nothing when all have it.
contrib_sources() {
  awk -v RS= -v ORS='\n\n' '/(^|\n)Components:/ && !/(^|\n)Components:[^\n]*contrib/ {
    sub(/(^|\n)Components:[^\n]*/, "\nComponents: contrib"); sub(/^\n/, ""); print }' \
    /etc/apt/sources.list.d/debian.sources 2>/dev/null
}
if [ -n "$dxvk_offered" ] && [ -n "$(contrib_sources)" ]; then
  contrib_sources | $sudo tee /etc/apt/sources.list.d/debian-contrib.sources >/dev/null
fi
# sudo resets the environment, so the front end is set on the command line, where it reaches
# apt-get and debconf through sudo too: no package question may wait on a terminal.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
npm_steps
