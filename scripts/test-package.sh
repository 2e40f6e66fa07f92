#!/usr/bin/env bash
# Installs the Debian package on this machine, checks what its post-install step set up,
# starts the installed wizard under Xvfb (in a network namespace of its own, so that it sends
# nothing on the machine's networks) and removes the package again. Needs root.
# Usage: scripts/test-package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "test-package.sh needs root" >&2; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
app=nerovia-upgrade-wizard
helper=/usr/libexec/$app/nerovia-socket-helper

control=$(dpkg-deb -I "$deb")
grep -q "Depends:.*libqt6widgets6" <<<"$control" && pass "declares its libraries" \
    || fail "no library dependencies declared"
if dpkg -l $app 2>/dev/null | grep '^ii' >/dev/null; then
    echo "$app is already installed; not touching it" >&2
    exit 1
fi

start=$(date +%s%N)
# A fresh machine lacks some dependencies: apt resolves them as dpkg -i would ask for.
if ! dpkg -i "$deb" >/tmp/test-package.dpkg.log 2>&1; then
    apt-get install -y -f >>/tmp/test-package.dpkg.log 2>&1 || { cat /tmp/test-package.dpkg.log; exit 1; }
fi
dpkg -l $app 2>/dev/null | grep '^ii' >/dev/null && pass "dpkg -i ($(( ($(date +%s%N) - start) / 1000000 )) ms)" \
    || fail "dpkg -i: $(tail -5 /tmp/test-package.dpkg.log)"

for f in /usr/bin/$app /usr/bin/nerovia-cli /usr/share/$app/${app}_de.qm \
    /usr/share/applications/com.nerovia.UpgradeWizard.desktop \
    /usr/share/metainfo/com.nerovia.UpgradeWizard.metainfo.xml /usr/share/man/man1/$app.1; do
    [ -e "$f" ] && pass "$f" || fail "$f missing"
done
getent group nerovia >/dev/null && pass "group nerovia" || fail "postinst made no group nerovia"
for program in /usr/bin/$app /usr/bin/nerovia-cli; do
    caps=$(getcap "$program" 2>/dev/null || true)
    [ -z "$caps" ] && pass "no capabilities on $program" || fail "$program has $caps"
done
if [ -e "$helper" ]; then
    mode=$(stat -c '%U:%G %a' "$helper")
    [ "$mode" = "root:nerovia 750" ] && pass "helper $mode" || fail "helper is $mode"
    getcap "$helper" | grep -q "cap_net_bind_service,cap_net_admin,cap_net_raw=ep" && pass "helper capabilities" \
        || fail "helper capabilities: $(getcap "$helper")"
else
    echo "note: the package has no socket helper ($helper)"
fi
policy=/usr/share/polkit-1/actions/com.nerovia.upgradewizard.socket-helper.policy
grep -q ">$helper</annotate>" "$policy" 2>/dev/null && pass "polkit action for $helper" \
    || fail "no polkit action for $helper ($policy)"
man -w $app >/dev/null 2>&1 && pass "man $app" || fail "man does not find $app"

# The installed wizard under Xvfb: its window appears with the caption of GUI test mode.
ns=nvpkg$$
display=$((200 + $$ % 100))
work=$(mktemp -d)
chmod 700 "$work"
ip netns add $ns
ip -n $ns link set lo up
cleanup() {
    if [ -n "${wizard_pid:-}" ]; then kill "$wizard_pid" 2>/dev/null || true; wait "$wizard_pid" 2>/dev/null || true; fi
    if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    ip netns del $ns 2>/dev/null || true
    rm -rf "$work"
    return 0
}
trap cleanup EXIT
ip netns exec $ns Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
start=$(date +%s%N)
DISPLAY=:$display HOME=$work XDG_RUNTIME_DIR=$work ip netns exec $ns /usr/bin/$app -guitest \
    >"$work/wizard.log" 2>&1 &
wizard_pid=$!
window=
for _ in $(seq 300); do
    window=$(DISPLAY=:$display ip netns exec $ns xdotool search --name "Upgrade Wizard - GuiTest" \
        2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$wizard_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -n "$window" ]; then
    pass "installed wizard shows its window under Xvfb ($(( ($(date +%s%N) - start) / 1000000 )) ms)"
else
    cat "$work/wizard.log"; fail "installed wizard showed no window"
fi
cleanup
wizard_pid= xvfb_pid=
trap - EXIT

dpkg -r $app >/tmp/test-package.dpkg.log 2>&1 && pass "dpkg -r" || { cat /tmp/test-package.dpkg.log; fail "dpkg -r"; }
left=$(ls -d /usr/bin/$app /usr/bin/nerovia-cli /usr/share/$app /usr/libexec/$app \
    /usr/share/applications/com.nerovia.UpgradeWizard.desktop 2>/dev/null || true)
[ -z "$left" ] && pass "nothing left after dpkg -r" || fail "left after dpkg -r: $left"
if dpkg -l $app 2>/dev/null | grep '^ii' >/dev/null; then fail "still installed"; fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
