#!/bin/sh
# Runs a program as a normal user who may upgrade devices: nobody, a member of the group
# nerovia (created when missing, as an install does), without any capability, in a network
# namespace of its own. The program's effective capabilities are checked to be empty first.
#   run-as-group-member.sh <program> [args...]
# Needs root; run as another user it is skipped (exit 77), except where such tests must run.
set -eu
if [ "$(id -u)" -ne 0 ]; then
    echo "run-as-group-member.sh: needs root (setpriv, network namespaces)" >&2
    [ "${NEROVIA_REQUIRE_NETNS:-}" = 1 ] && exit 1
    exit 77
fi
getent group nerovia >/dev/null || groupadd --system nerovia
gid=$(getent group nerovia | cut -d: -f3)
# nobody may not reach the checkout or the build tree (a clone below a folder of mode 0700):
# the programs and scripts named on the command line run from copies in a folder it can enter.
copies=$(mktemp -d "${TMPDIR:-/tmp}/nerovia-member.XXXXXX")
trap 'rm -rf "$copies"' EXIT INT TERM
chmod 755 "$copies"
n=0
for arg in "$@"; do
    if [ -f "$arg" ]; then
        n=$((n + 1))
        mkdir "$copies/$n"
        chmod 755 "$copies/$n"
        cp "$arg" "$copies/$n/"
        chmod a+rX "$copies/$n/$(basename "$arg")"
        arg="$copies/$n/$(basename "$arg")"
    fi
    set -- "$@" "$arg"
    shift
done
unshare --net -- setpriv --reuid=65534 --regid=65534 --groups="$gid" --inh-caps=-all -- \
    sh -c 'caps=$(sed -n "s/^CapEff:[[:space:]]*//p" /proc/self/status)
        echo "running as $(id -un), groups $(id -Gn), CapEff $caps"
        if [ "$caps" != 0000000000000000 ]; then
            echo "run-as-group-member.sh: the program would hold capabilities" >&2
            exit 1
        fi
        exec "$@"' sh "$@"
