#!/usr/bin/env bash
# The wizard's window as a desktop sees it: under Xvfb, its WM_CLASS is what the menu entry's
# StartupWMClass names, so that docks match the window with its launcher and icon. Runs the
# built wizard in GUI test mode in a network namespace of its own (it sends nothing).
# Usage: check-window-identity.sh BUILD_DIR DESKTOP_FILE
set -euo pipefail
build=$1
desktop=$2
[ "$(id -u)" -eq 0 ] || { echo "needs root for the namespace"; exit 77; }
for tool in Xvfb xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done
wizard=$build/bin/nerovia-upgrade-wizard
expected=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$expected" ] || { echo "FAIL: $desktop has no StartupWMClass"; exit 1; }

ns=nvid$$
work=$(mktemp -d)
chmod 700 "$work"
display=$((300 + $$ % 200))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
cleanup() {
    [ -n "${wizard_pid:-}" ] && { kill "$wizard_pid" 2>/dev/null || true; wait "$wizard_pid" 2>/dev/null || true; }
    [ -n "${xvfb_pid:-}" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
ip netns exec "$ns" Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
DISPLAY=:$display QT_QPA_PLATFORM=xcb HOME=$work XDG_RUNTIME_DIR=$work \
    ip netns exec "$ns" "$wizard" -guitest >"$work/wizard.log" 2>&1 &
wizard_pid=$!
window=
for _ in $(seq 300); do
    window=$(DISPLAY=:$display timeout 10 xdotool search --name "Upgrade Wizard - GuiTest" 2>/dev/null \
        | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$wizard_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/wizard.log"; echo "FAIL: no window"; exit 1; }
class=$(DISPLAY=:$display xprop -id "$window" WM_CLASS)
echo "$class"
# WM_CLASS(STRING) = "instance", "class": both are the program's name.
if [ "$class" = "WM_CLASS(STRING) = \"$expected\", \"$expected\"" ]; then
    echo "ok: WM_CLASS matches StartupWMClass=$expected"
else
    echo "FAIL: WM_CLASS does not match StartupWMClass=$expected"
    exit 1
fi
