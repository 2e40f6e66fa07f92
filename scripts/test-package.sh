#!/usr/bin/env bash
# Checks the Debian packages as Debian and a desktop user meet them: lintian (any error or
# warning fails), the hardening of the programs, then installs them on this machine and checks
# what the post-install step set up, the manual pages (apropos), the configuration as a
# conffile that an edit survives a reinstall in, the installed wizard under Xvfb (in a network
# namespace of its own, so that it sends nothing on the machine's networks) reading that
# configuration, its WM_CLASS, a post-install step whose setcap fails (a file system without
# extended attributes), and removes and purges the packages again. Needs root.
# Usage: scripts/test-package.sh PACKAGE.deb...   (the wizard's and nerovia-devsim's)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "test-package.sh needs root" >&2; exit 1; }
[ $# -ge 1 ] || { echo "usage: $0 PACKAGE.deb..." >&2; exit 2; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
app=nerovia-upgrade-wizard
helper=/usr/libexec/$app/nerovia-socket-helper
conffile=/etc/$app/$app.config
log=/tmp/test-package.$$.log
deb=
debs=()
for file in "$@"; do
    file=$(realpath "$file")
    debs+=("$file")
    [ "$(dpkg-deb -f "$file" Package)" = "$app" ] && deb=$file
done
[ -n "$deb" ] || { echo "no $app package among $*" >&2; exit 2; }
packages=()
for file in "${debs[@]}"; do packages+=("$(dpkg-deb -f "$file" Package)"); done
for package in "${packages[@]}"; do
    if dpkg -l "$package" 2>/dev/null | grep '^ii' >/dev/null; then
        echo "$package is already installed; not touching it" >&2
        exit 1
    fi
done

# Debian's own checker: no error, no warning (intended exceptions carry an explained override).
if command -v lintian >/dev/null; then
    for file in "${debs[@]}"; do
        report=$(lintian --fail-on none "$file" 2>&1 | grep -E '^(E|W):' || true)
        [ -z "$report" ] && pass "lintian $(basename "$file")" || fail "lintian: $report"
    done
else
    fail "lintian is missing (package lintian)"
fi
control=$(dpkg-deb -I "$deb")
grep -q "Depends:.*libqt6widgets6" <<<"$control" && pass "declares its libraries" \
    || fail "no library dependencies declared"

# Hardening, read from the programs themselves: bound at start, read-only relocations,
# position-independent, fortified libc calls, stack protector.
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
for elf in "$unpacked"/usr/bin/* "$unpacked$helper" "$unpacked"/usr/lib/*/$app/*.so; do
    name=${elf#"$unpacked"}
    missing=
    dynamic=$(readelf -d "$elf")
    symbols=$(readelf --dyn-syms -W "$elf")
    grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || missing="$missing bindnow"
    readelf -l "$elf" | grep -c GNU_RELRO >/dev/null || missing="$missing relro"
    readelf -h "$elf" | grep -c 'Type:.*DYN' >/dev/null || missing="$missing pie"
    grep -q '_chk@' <<<"$symbols" || missing="$missing fortify"
    grep -q '__stack_chk_fail' <<<"$symbols" || missing="$missing stack-protector"
    [ -z "$missing" ] && pass "hardened $name" || fail "$name lacks:$missing"
done
rm -rf "$unpacked"

install_packages() {
    # A fresh machine lacks some dependencies: apt resolves them as dpkg -i would ask for.
    if ! dpkg -i "${debs[@]}" </dev/null >"$log" 2>&1; then
        apt-get install -y -f >>"$log" 2>&1 || { cat "$log"; return 1; }
    fi
}
installed() { dpkg -l "$1" 2>/dev/null | grep '^ii' >/dev/null; }
# A run that stops half-way leaves nothing installed either.
purge_packages() {
    for package in "${packages[@]}"; do
        if dpkg -l "$package" 2>/dev/null | grep -E '^(ii|rc|iU|iF)' >/dev/null; then
            dpkg -P "$package" >/dev/null 2>&1 || true
        fi
    done
}
trap purge_packages EXIT

start=$(date +%s%N)
install_packages || true
for package in "${packages[@]}"; do
    installed "$package" && pass "dpkg -i $package ($(( ($(date +%s%N) - start) / 1000000 )) ms)" \
        || fail "dpkg -i $package: $(tail -5 "$log")"
done

for f in /usr/bin/$app /usr/bin/nerovia-cli /usr/share/$app/${app}_de.qm \
    /usr/share/applications/com.nerovia.UpgradeWizard.desktop \
    /usr/share/metainfo/com.nerovia.UpgradeWizard.metainfo.xml /usr/share/man/man1/$app.1.gz \
    /usr/share/doc/$app/copyright /usr/share/doc/$app/changelog.gz "$conffile"; do
    [ -e "$f" ] && pass "$f" || fail "$f missing"
done
if installed nerovia-devsim; then
    [ -x /usr/bin/nerovia-devsim ] && [ -e /usr/share/man/man1/nerovia-devsim.1.gz ] \
        && pass "nerovia-devsim with its manual page" || fail "nerovia-devsim incomplete"
    dpkg -L $app | grep -q nerovia-devsim && fail "$app ships nerovia-devsim" \
        || pass "the emulator is not in $app"
fi
dpkg-query --showformat='${Conffiles}\n' --show $app | grep -q " $conffile " \
    && pass "$conffile is a conffile" || fail "$conffile is no conffile"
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
# The manual pages' names say what the programs are for.
mandb -q >/dev/null 2>&1 || true
found=$(apropos firmware 2>/dev/null || true)
for page in "${packages[@]}" nerovia-cli; do
    grep -q "^$page " <<<"$found" && pass "apropos firmware finds $page" \
        || fail "apropos firmware does not find $page: $found"
done

# The conffile: an edit survives a reinstall of the package.
printf '<configuration>\n    <language>locale</language>\n    <UsbDevices>1a2b:3c4d</UsbDevices>\n    <apptitle>Edited Wizard</apptitle>\n</configuration>\n' \
    >"$conffile"
install_packages || true
grep -q "<UsbDevices>1a2b:3c4d</UsbDevices>" "$conffile" && pass "conffile edit kept over dpkg -i" \
    || fail "dpkg -i lost the edit of $conffile"

# The installed wizard under Xvfb: its window appears with the caption of GUI test mode and
# the title of the administrator's configuration; a user's own file comes first.
ns=nvpkg$$
display=$((200 + $$ % 100))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
work=$(mktemp -d)
chmod 700 "$work"
ip netns add $ns
ip -n $ns link set lo up
cleanup() {
    if [ -n "${wizard_pid:-}" ]; then kill "$wizard_pid" 2>/dev/null || true; wait "$wizard_pid" 2>/dev/null || true; fi
    if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    ip netns del $ns 2>/dev/null || true
    rm -rf "$work"
    if mountpoint -q "/usr/libexec/$app" 2>/dev/null; then umount "/usr/libexec/$app" || true; fi
    return 0
}
trap 'cleanup; purge_packages' EXIT
ip netns exec $ns Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# Starts the installed wizard and waits for a window named $1; its id goes to $window.
wizard_pid=
xvfb_pid=
show_wizard() {
    DISPLAY=:$display QT_QPA_PLATFORM=xcb HOME=$work XDG_RUNTIME_DIR=$work \
        ip netns exec $ns /usr/bin/$app -guitest >"$work/wizard.log" 2>&1 &
    wizard_pid=$!
    window=
    for _ in $(seq 300); do
        window=$(DISPLAY=:$display ip netns exec $ns xdotool search --name "^$1\$" \
            2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$wizard_pid" 2>/dev/null || break
        sleep 0.1
    done
}
stop_wizard() {
    kill "$wizard_pid" 2>/dev/null || true
    wait "$wizard_pid" 2>/dev/null || true
    wizard_pid=
}
start=$(date +%s%N)
show_wizard "Edited Wizard - GuiTest"
if [ -n "$window" ]; then
    pass "installed wizard shows its window under Xvfb, titled by $conffile ($(( ($(date +%s%N) - start) / 1000000 )) ms)"
    class=$(DISPLAY=:$display xprop -id "$window" WM_CLASS)
    wmclass=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/com.nerovia.UpgradeWizard.desktop)
    [ "$class" = "WM_CLASS(STRING) = \"$wmclass\", \"$wmclass\"" ] \
        && pass "WM_CLASS is the menu entry's StartupWMClass ($wmclass)" || fail "$class, StartupWMClass=$wmclass"
else
    cat "$work/wizard.log"; fail "installed wizard showed no window titled by $conffile"
fi
stop_wizard
mkdir -p "$work/.config/$app"
printf '<configuration><apptitle>Own Wizard</apptitle></configuration>\n' >"$work/.config/$app/$app.config"
show_wizard "Own Wizard - GuiTest"
[ -n "$window" ] && pass "the user's ~/.config/$app/$app.config comes first" \
    || { cat "$work/wizard.log"; fail "the user's configuration was not read"; }
stop_wizard

# setcap fails where the file system keeps no extended attributes (ramfs here): the package
# is installed all the same, with a warning, and check names what is missing.
dpkg -r "${packages[@]}" >"$log" 2>&1 || { cat "$log"; fail "dpkg -r before the setcap run"; }
mkdir -p "/usr/libexec/$app"
if mount -t ramfs ramfs "/usr/libexec/$app"; then
    if dpkg -i "$deb" </dev/null >"$log" 2>&1 && installed $app; then
        pass "dpkg -i with a failing setcap"
    else
        cat "$log"; fail "dpkg -i failed where setcap fails"
    fi
    grep -q "warning: $app: the socket helper has no capabilities" "$log" \
        && pass "postinst warns that setcap failed" || { cat "$log"; fail "postinst gave no warning"; }
    [ -z "$(getcap "$helper" 2>/dev/null)" ] && [ "$(stat -c '%U:%G %a' "$helper")" = "root:nerovia 750" ] \
        && pass "helper root:nerovia 750 without capabilities" || fail "helper: $(stat -c '%U:%G %a' "$helper") $(getcap "$helper")"
    gid=$(getent group nerovia | cut -d: -f3)
    checked=$(ip netns exec $ns setpriv --reuid=65534 --regid=65534 --groups="$gid" --inh-caps=-all -- \
        env HOME="$work" /usr/bin/nerovia-cli check 2>&1 || true)
    grep -q "socket helper $helper lacks its capabilities" <<<"$checked" \
        && pass "nerovia-cli check names the missing capabilities" || fail "check: $checked"
    dpkg -r $app >"$log" 2>&1 || { cat "$log"; fail "dpkg -r after the setcap run"; }
    umount "/usr/libexec/$app"
else
    fail "cannot mount a ramfs for the setcap run"
fi
cleanup
wizard_pid= xvfb_pid=
trap purge_packages EXIT

dpkg -P "${packages[@]}" >"$log" 2>&1 && pass "dpkg -P" || { cat "$log"; fail "dpkg -P"; }
left=$(ls -d /usr/bin/$app /usr/bin/nerovia-cli /usr/bin/nerovia-devsim /usr/share/$app \
    /usr/libexec/$app /etc/$app /usr/share/doc/$app \
    /usr/share/applications/com.nerovia.UpgradeWizard.desktop 2>/dev/null || true)
[ -z "$left" ] && pass "nothing left after dpkg -P" || fail "left after dpkg -P: $left"
for package in "${packages[@]}"; do
    if dpkg -l "$package" 2>/dev/null | grep -E '^(ii|rc)' >/dev/null; then fail "$package still known to dpkg"; fi
done
rm -f "$log"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
