#!/bin/sh
# Runs scripts/demo.sh as a test: it needs root for its namespaces; run as another user it is
# skipped (exit 77), except where such tests must run.
#   run-demo.sh <demo.sh> [demo options...]
set -eu
if [ "$(id -u)" -ne 0 ]; then
    echo "run-demo.sh: needs root (network namespaces)" >&2
    [ "${NEROVIA_REQUIRE_NETNS:-}" = 1 ] && exit 1
    exit 77
fi
exec sh "$@"
