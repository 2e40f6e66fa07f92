#!/bin/sh
# Runs a test program against a real GNOME Keyring in a private D-Bus session, with a
# throw-away home directory, so that nothing touches the user's own secrets or settings.
#   run-with-keyring.sh <program> [args...]
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nerovia-keyring.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT INT TERM
export HOME="$tmp/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
export NEROVIA_TEST_SECRETS=keyring
export NEROVIA_TEST_HOME="$HOME"
dbus-run-session -- sh -c \
    'echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "$@"' \
    sh "$@"
