#!/usr/bin/env bash
# Proves the README's two commands on a brand-new minimal Debian 13 (trixie, the default) or 12
# (bookworm): makes a root with `debootstrap --variant=minbase` from this machine's Debian mirror, adds only git and
# ca-certificates (and this machine's own certificate authorities, so that the package registries
# are reached as they are here), clones the committed HEAD of this repository into it with
# ../shared beside it, and runs scripts/grab.sh, then scripts/test.sh, there with no standard
# input and a bare environment: as root, or with --user as a user with sudo rights (sudo added,
# the clone in that user's home folder). Prints each command's status and time, and the lines in
# which a missing program was named; exits 0 only when both passed and the picture was written.
#
# Everything happens in a temporary folder, removed at the end, and in a mount namespace of its
# own, so that no mount made for the root outlives the run or is seen by the host. Needs root
# (debootstrap, chroot, mount) and debootstrap itself (apt-get install debootstrap); takes about
# fifteen minutes and, at its peak, the disk that disk_needed names below (the root, two build
# trees, the Wine prefix template and the tests' own trees), which it checks for first. Run it
# before every release and after changing scripts/setup.sh.
#
#   scripts/fresh-debian.sh [--suite trixie|bookworm] [--user] [--keep]
#   # --keep: leave the root for a look, and say where
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$top/scripts/disk.sh"
keep="" user="" suite=trixie
usage() {
  echo "usage: scripts/fresh-debian.sh [--suite trixie|bookworm] [--user] [--keep]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1 ;;
    --user) user=builder ;;
    --suite)
      [ $# -ge 2 ] || usage
      suite=$2
      shift
      ;;
    *) usage ;;
  esac
  shift
done
case $suite in
  trixie) release="Debian 13" ;;
  bookworm) release="Debian 12" ;;
  *) usage ;;
esac
[ "$(id -u)" -eq 0 ] || {
  echo "fresh-debian.sh: run as root (debootstrap, chroot and mount need it)" >&2
  exit 2
}
command -v debootstrap >/dev/null || {
  echo "fresh-debian.sh: debootstrap is missing: apt-get install debootstrap" >&2
  exit 2
}

# mirror: the first Debian mirror of this machine's apt sources (deb822 or one-line form).
mirror() {
  local uri
  uri=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)\/\{0,1\}$/\1/p' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ {print $2; exit}' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
  echo "${uri:-http://deb.debian.org/debian}"
}

disk_needed "$disk_fresh_debian" "fresh-debian.sh (a minimal $release, both commands run there)" \
  "${TMPDIR:-/tmp}" || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/vitrine-fresh-debian.XXXXXX")
root=$work/root
# shellcheck disable=SC2317 # called by a trap
cleanup() {
  if [ -n "$keep" ]; then
    echo "fresh-debian.sh: the root is kept in $root (logs in $work); remove it with rm -rf '$work'"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# step NAME COMMAND...: runs COMMAND with its output in $work/NAME.log, then prints its status
# and time; returns its status.
step() {
  local name=$1 start status=0
  shift
  start=$(date +%s)
  "$@" >"$work/$name.log" 2>&1 </dev/null || status=$?
  printf '%-12s status %3d  %4d s\n' "$name" "$status" $(($(date +%s) - start))
  return $status
}

source_mirror=$(mirror)
added=git,ca-certificates
[ -z "$user" ] || added+=,sudo
echo "fresh-debian.sh: a minimal $release ($suite) from $source_mirror in $root, with $added"
if ! step debootstrap debootstrap --variant=minbase --include="$added" "$suite" "$root" \
  "$source_mirror"; then
  tail -n 20 "$work/debootstrap.log"
  exit 1
fi

# This machine's apt sources (updates and security too, as a fresh install has them) and its
# certificate authorities; nothing else of the host goes in. The sources name this machine's
# release (its suites, updates and security): each name becomes the root's.
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -e /etc/apt/sources.list.d/debian.sources ]; then
  rm -f "$root/etc/apt/sources.list"
  sed -E "${host_suite:+s/\\b$host_suite(-|\\b)/$suite\\1/g}" /etc/apt/sources.list.d/debian.sources \
    >"$root/etc/apt/sources.list.d/debian.sources"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi

# The user, if any: sudo without a password, as no terminal is there to type one.
home=/work
if [ -n "$user" ]; then
  home=/home/$user
  chroot "$root" useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chmod 440 "$root/etc/sudoers.d/$user"
fi
# A clone of what is committed, as CI takes it, with the shared folder beside it, the user's.
mkdir -p "$root$home"
git clone -q "$top" "$root$home/vitrine"
[ ! -d "$top/../shared" ] || cp -r "$top/../shared" "$root$home/shared"
[ -z "$user" ] || chroot "$root" chown -R "$user:$user" "$home"

# inside AS COMMAND...: COMMAND in the root, as AS (root or the user), in the clone, with the
# environment of a fresh login and the mounts a Linux system has (/proc, /sys, /dev, /dev/pts,
# /dev/shm), made in a mount namespace that ends with it. /tmp is the root's own folder, on disk:
# the tests' temporary trees and Wine prefixes take gigabytes.
# shellcheck disable=SC2317 # run by step, as its command
inside() {
  local as=$1 as_home=/root
  shift
  [ "$as" = root ] || as_home=/home/$as
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  unshare --mount --propagation private -- sh -c '
    root=$1 as=$2 as_home=$3 clone=$4; shift 4
    mount -t proc proc "$root/proc" && mount -t sysfs sysfs "$root/sys" &&
      mount --rbind /dev "$root/dev" && mount -t tmpfs tmpfs "$root/dev/shm" || exit 125
    exec chroot "$root" runuser -u "$as" -- env -i HOME="$as_home" USER="$as" LANG=C.UTF-8 \
      TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      sh -c "cd \"\$0\" && exec \"\$@\"" "$clone" "$@"' \
    sh "$root" "$as" "$as_home" "$home/vitrine" "$@"
}

status=0
step certificates inside root update-ca-certificates || status=1
step grab inside "${user:-root}" scripts/grab.sh || status=1
picture=$root$home/vitrine/build/x86/grab/vitrine-grab.png
if [ -s "$picture" ]; then
  echo "picture      written, $(stat -c %s "$picture") bytes"
else
  echo "picture      NOT written"
  status=1
fi
# The packages grab.sh downloaded are installed: their files go, as they are not needed again.
step apt-clean inside root apt-get clean || status=1
step test inside "${user:-root}" scripts/test.sh || status=1

# What a failing run said of programs it lacked, and the end of each failing log.
if [ $status -ne 0 ]; then
  grep -hE 'command not found|not found in PATH|No such file or directory' "$work"/*.log |
    sort -u | sed 's/^/missing: /' | head -n 20 || true
  for log in grab test; do
    grep -qE 'FAIL|failed|Error' "$work/$log.log" 2>/dev/null || continue
    echo "--- the end of $log's output:"
    tail -n 30 "$work/$log.log"
  done
fi
as="as ${user:-root}"
[ $status -eq 0 ] && echo "fresh-debian.sh: both commands passed on a minimal $release, $as" ||
  echo "fresh-debian.sh: FAILED on a minimal $release, $as" >&2
exit $status
