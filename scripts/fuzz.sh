#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a given time, several at
# once, from the corpus kept in tests/fuzz/corpus. New inputs go to the build tree; a crash,
# leak or undefined behaviour leaves its input as build-fuzz/findings/<target>/crash-* and
# the report in build-fuzz/findings/<target>.log.
#
#   scripts/fuzz.sh [--seconds N] [--jobs J] [--build DIR] [TARGET...]
#
# Defaults: 600 s each, 4 at a time, every target. Targets are named without "fuzz_"
# (mdapreply, base64, bootp, tftppacket, tftptxn, bootloaderimage, configuration,
# deviceinfo, simrequest). Keep a finding as tests/fuzz/corpus/<target>/found-<what> once it
# is fixed, so that the test suite replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=600
jobs=4
build=$here/build-fuzz
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
    esac
done
if [ ${#targets[@]} -eq 0 ]; then
    targets=(mdapreply base64 bootp tftppacket tftptxn bootloaderimage configuration deviceinfo
        simrequest)
fi
command -v clang++ >/dev/null || {
    echo "fuzz.sh: clang++ is needed (apt-get install clang libclang-rt-14-dev)" >&2
    exit 1
}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DNEROVIA_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

findings=$build/findings
mkdir -p "$findings"
run() {
    local t=$1 work=$build/corpus/$1
    mkdir -p "$work" "$findings/$t"
    local start=$SECONDS rc=0
    QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$t/" \
        "$work" "$here/tests/fuzz/corpus/$t" >"$findings/$t.log" 2>&1 || rc=$?
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$findings/$t.log" | grep -o '[0-9]*$' || echo "?")
    printf '%-16s %5ss  %12s runs  corpus %5s  %s\n' "$t" "$((SECONDS - start))" "$runs" \
        "$(ls "$work" | wc -l)" "$([ $rc -eq 0 ] && echo ok || echo "FOUND (exit $rc, see $findings/$t.log)")"
    return $rc
}
status=0
pids=()
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || status=1
    done
    run "$t" &
    pids+=($!)
done
for p in "${pids[@]}"; do
    wait "$p" || status=1
done
exit $status
