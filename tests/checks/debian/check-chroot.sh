#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opt-in (TAZEL_DEBIAN_CHROOT=1): tests/checks/debian/check-install.sh in a
# clean Debian root made by debootstrap --variant=minbase for the host's
# release, so that the packages install, serve both consumers and purge on a
# system that has nothing else of a build machine.  The root gets the consumers'
# tools (gcc, cmake, pkg-config, ninja) from the mirror first; the packages
# themselves go in with dpkg -i.  Needs root and the Debian mirror
# (TAZEL_DEBIAN_MIRROR, default http://deb.debian.org/debian); the
# packages debootstrap downloads are kept in WORKDIR/cache for the next
# run; the root is removed at the end.
#   tests/checks/debian/check-chroot.sh DEBDIR [WORKDIR]  (default $TAZEL_BINARY_DIR/debian-chroot)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
debs=$(cd "${1:?usage: $0 DEBDIR [WORKDIR]}" && pwd)
if [ "${TAZEL_DEBIAN_CHROOT:-0}" != 1 ]; then
  echo "debian-chroot: skipped: opt-in, set TAZEL_DEBIAN_CHROOT=1 (debootstrap and the mirror take minutes)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "debian-chroot: skipped: debootstrap and chroot need root"
  exit 77
fi
: "${TAZEL_VERSION:?TAZEL_VERSION is not set}" "${TAZEL_SONAME:?TAZEL_SONAME is not set}"
: "${TAZEL_SOVERSION:?TAZEL_SOVERSION is not set}" "${TAZEL_HEADER_LIST:?TAZEL_HEADER_LIST is not set}"
work=${2:-${TAZEL_BINARY_DIR:?TAZEL_BINARY_DIR is not set}/debian-chroot}
mirror=${TAZEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
root=$work/root
start=$SECONDS

unmount() { if mountpoint -q "$root/proc"; then umount "$root/proc"; fi; }
# The root is rebuilt each run; never delete through a mounted /proc.
remove_root() {
  unmount
  if awk -v r="$root/" 'index($2, r) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
    echo "debian-chroot: something is mounted under $root: left in place" >&2
  else
    rm -rf "$root"
  fi
}
trap remove_root EXIT
remove_root
mkdir -p "$work/cache" "$root"
echo "-- debootstrap --variant=minbase $suite $root $mirror"
debootstrap --variant=minbase --cache-dir="$work/cache" "$suite" "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log"; echo "debian-chroot: debootstrap failed" >&2; exit 1; }
echo "   $(chroot "$root" dpkg-query -W -f '.\n' | wc -l) packages in the clean root"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
echo "-- the consumers' tools: apt-get install gcc libc6-dev cmake pkg-config ninja-build"
if ! { in_root apt-get update && in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y \
         --no-install-recommends gcc libc6-dev cmake pkg-config ninja-build; } > "$work/apt.log" 2>&1; then
  tail -n 30 "$work/apt.log"
  echo "debian-chroot: apt-get failed" >&2
  exit 1
fi
mkdir -p "$root/tazel-check/debs"
cp "$debs"/libtazel"$TAZEL_SOVERSION"_*.deb "$debs"/libtazel-dev_*.deb "$root/tazel-check/debs/"
cp -r "$here/../install/consumer" "$root/tazel-check/consumer"
cp "$here/check-install.sh" "$TAZEL_HEADER_LIST" "$root/tazel-check/"
in_root TAZEL_VERSION="$TAZEL_VERSION" TAZEL_SONAME="$TAZEL_SONAME" TAZEL_SOVERSION="$TAZEL_SOVERSION" \
  TAZEL_HEADER_LIST="/tazel-check/$(basename "$TAZEL_HEADER_LIST")" \
  bash /tazel-check/check-install.sh /tazel-check/debs /tazel-check/consumer
echo "debian-chroot: the packages installed, served and purged in a clean $suite root ($((SECONDS - start)) s)"
