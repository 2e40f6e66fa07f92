#!/usr/bin/env bash
# Builds the Debian packages from the install rules: a release build for the prefix /usr,
# without tests, hardened, packed by CPack: nerovia-upgrade-wizard and nerovia-devsim. Prints
# the path of each package, one a line.
# Usage: scripts/build-deb.sh [BUILD_DIR]   (default build-deb)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-deb}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DNEROVIA_BUILD_TESTS=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/*.deb
