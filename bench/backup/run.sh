#!/bin/bash
# What a device that lists many large files costs the host: peak memory, time and disk of
# "nerovia-cli backup", then of "nerovia-cli backups" listing that backup.
#
#     bench/backup/run.sh BUILD [FILES] [MEGABYTES]     (root: network namespaces)
#
# Two namespaces joined by a veth pair; the emulator lists FILES configuration files of
# MEGABYTES MB each (default 40 x 4), all text.
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD [FILES] [MEGABYTES]}")
files=${2:-40}
megabytes=${3:-4}
[ "$(id -u)" = 0 ] || exec sudo "$0" "$@"

work=$(mktemp -d)
host=nvb$$host
dev=nvb$$dev
cleanup() {
    [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null || true
    ip netns del "$host" 2>/dev/null || true
    ip netns del "$dev" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$host"
ip netns add "$dev"
ip -n "$host" link set lo up
ip -n "$dev" link set lo up
ip -n "$host" link add h0 type veth peer name d0 netns "$dev"
ip -n "$host" addr add 10.77.0.1/24 dev h0
ip -n "$dev" addr add 10.77.0.2/24 dev d0
ip -n "$host" link set h0 up
ip -n "$dev" link set d0 up

args=()
for i in $(seq 1 "$files"); do
    # Printable text, as a configuration file is.
    head -c $((megabytes * 1000000 * 3 / 4)) /dev/urandom | base64 -w 76 > "$work/big$i.ini"
    truncate -s $((megabytes * 1000000)) "$work/big$i.ini"
    args+=(--file "big$i.ini=$work/big$i.ini")
done
ip netns exec "$dev" "$build/tools/devsim/nerovia-devsim" --interface d0 \
    --log "$work/sim.jsonl" "${args[@]}" &
sim=$!
for _ in $(seq 1 100); do
    grep -q '"ready"' "$work/sim.jsonl" 2>/dev/null && break
    sleep 0.1
done
id=$(grep -o '"ids":\["[^"]*' "$work/sim.jsonl" | head -1 | cut -d'"' -f4)

cli=$build/tools/cli/nerovia-cli
export XDG_DATA_HOME=$work/data
run() {
    /usr/bin/time -f "%M %e" -o "$work/time" ip netns exec "$host" "$cli" "$@" \
        > "$work/out" 2> "$work/err" || true
    read -r kib seconds < <(tail -1 "$work/time")
    echo "$((kib / 1024)) MiB peak, $seconds s: nerovia-cli $* -> $(tail -c 300 "$work/err" | tr '\n' ' ')$(head -c 200 "$work/out" | tr '\n' ' ')"
}
echo "device $id lists $files files of $megabytes MB"
run backup "$id" --timeout 20
echo "on disk: $(du -sm "$XDG_DATA_HOME" 2>/dev/null | cut -f1) MiB"
run backups
