#!/usr/bin/env bash
# Builds the Debian package build-deb/quorix_<version>_<arch>.deb with debhelper and judges it
# with lintian as Debian would: an error fails the build, and so does any warning. The last line
# on standard output is the package's path; everything else goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh --package >&2

# dpkg-buildpackage writes next to the source tree, so it builds a copy of the project's files as
# they stand, without build folders, inside build-deb/.
out=build-deb
version=$(dpkg-parsechangelog -S Version)
source_dir="$out/quorix-$version"
rm -rf "$out"
mkdir -p "$source_dir"
tar --exclude='./build*' --exclude=./.git --exclude=./.cache -cf - . | tar -xf - -C "$source_dir"
(cd "$source_dir" && dpkg-buildpackage --build=binary --no-sign -j"$(nproc)" >../build.log 2>&1) \
    || { tail -40 "$out/build.log" >&2; echo "dpkg-buildpackage failed, see $out/build.log" >&2; exit 1; }

deb=$(ls "$out"/quorix_"$version"_*.deb)
lintian --info --display-info --fail-on error,warning "$deb" >&2
echo "$deb"
