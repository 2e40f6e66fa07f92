#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every test: once in a normal build and once
# with AddressSanitizer and UndefinedBehaviorSanitizer. Tests that build network namespaces
# need root; as another user they are skipped.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    cmake --build "$dir" -j "$jobs"
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

mkdir -p build-tests
run_suite build-tests/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${NEROVIA_SKIP_SANITIZE:-0}" != 1 ]; then
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        run_suite build-tests/sanitize -DCMAKE_BUILD_TYPE=Debug -DNEROVIA_SANITIZE=ON
fi

# The Debian packages: built from the install rules, checked by lintian, installed, started
# under Xvfb and purged. It changes the machine's installed packages, so it runs as root in CI
# (or when asked for).
if [ "$(id -u)" -eq 0 ] && { [ "${CI:-}" = true ] || [ "${NEROVIA_TEST_PACKAGE:-0}" = 1 ]; }; then
    mapfile -t debs < <(scripts/build-deb.sh build-tests/package)
    scripts/test-package.sh "${debs[@]}"
fi
