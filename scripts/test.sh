#!/usr/bin/env bash
# Installs what the build needs, checks the formatting of every C++ file, builds, checks the
# files the change touches with clang-tidy, and runs every test: once in a normal build and once
# with AddressSanitizer and UndefinedBehaviorSanitizer. Tests that build network namespaces
# need root; as another user they are skipped.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
jobs=$(nproc)

build_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    cmake --build "$dir" -j "$jobs"
}

run_suite() {
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

# Cheap checks first: a file out of format or a clang-tidy finding fails the run before the
# tests take their minutes.
scripts/check-format.sh
mkdir -p build-tests
build_suite build-tests/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
scripts/check-tidy.sh build-tests/release
run_suite build-tests/release
if [ "${NEROVIA_SKIP_SANITIZE:-0}" != 1 ]; then
    build_suite build-tests/sanitize -DCMAKE_BUILD_TYPE=Debug -DNEROVIA_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-tests/sanitize
fi

# The Debian packages: built from the install rules, checked by lintian, installed, started
# under Xvfb and purged. It changes the machine's installed packages, so it runs as root in CI
# (or when asked for).
if [ "$(id -u)" -eq 0 ] && { [ "${CI:-}" = true ] || [ "${NEROVIA_TEST_PACKAGE:-0}" = 1 ]; }; then
    mapfile -t debs < <(scripts/build-deb.sh build-tests/package)
    scripts/test-package.sh "${debs[@]}"
fi
