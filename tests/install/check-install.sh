#!/usr/bin/env bash
# Installs the build into a staging folder, as a package build does, and checks every file a
# desktop expects, with the tools that read them (desktop-file-validate, appstreamcli, man,
# bash-completion), and that the installed wizard finds its resource folder.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >"$stage.log" 2>&1 || { cat "$stage.log"; exit 1; }
rm -f "$stage.log"
root=$stage/usr
app=nerovia-upgrade-wizard
id=com.nerovia.UpgradeWizard
data=$root/share/$app

expect_file() {
    if [ -f "$root/$1" ] && [ -s "$root/$1" ]; then pass "$1"; else fail "$1 missing or empty"; fi
}

for f in bin/$app bin/nerovia-cli \
    share/$app/vantrelLicense_en.txt share/$app/vantrelLicense_de.txt \
    share/$app/vantrelLicense_fr.txt \
    share/$app/${app}_de.qm share/$app/${app}_fr.qm \
    share/$app/comwidgets_de.qm share/$app/comwidgets_fr.qm \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$app.svg \
    share/man/man1/$app.1.gz share/man/man1/nerovia-cli.1.gz share/man/man1/nerovia-devsim.1.gz \
    share/doc/$app/copyright share/doc/$app/changelog.gz \
    share/doc/nerovia-devsim/copyright share/doc/nerovia-devsim/changelog.gz \
    share/bash-completion/completions/nerovia-cli lib/udev/rules.d/70-nerovia-usb.rules \
    libexec/$app/nerovia-socket-helper libexec/$app/setup-privileges.sh \
    share/polkit-1/actions/com.nerovia.upgradewizard.socket-helper.policy; do
    expect_file "$f"
done
# pkexec starts the helper for the active local session: the action names the installed helper.
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">/.*/libexec/$app/nerovia-socket-helper</annotate>" \
    "$root/share/polkit-1/actions/com.nerovia.upgradewizard.socket-helper.policy" \
    && pass "polkit action names the helper" || fail "polkit action does not name the helper"
grep -q "<allow_active>yes</allow_active>" \
    "$root/share/polkit-1/actions/com.nerovia.upgradewizard.socket-helper.policy" \
    && grep -q "<allow_any>no</allow_any>" \
        "$root/share/polkit-1/actions/com.nerovia.upgradewizard.socket-helper.policy" \
    && pass "polkit action: active local sessions only" || fail "polkit action defaults"

# The configuration belongs to the administrator, in /etc for the prefix /usr.
[ -s "$stage/etc/$app/$app.config" ] && pass "/etc/$app/$app.config" \
    || fail "/etc/$app/$app.config missing"
[ -e "$data/$app.config" ] && fail "a second configuration in share/$app"
[ -d "$data/images" ] && pass "image folder" || fail "share/$app/images missing"
# nerovia-cli loads its commands from a module of its own, found from where the program is.
module=$(find "$root"/lib* -path "*/$app/nerovia-cli-commands.so" 2>/dev/null | head -n 1)
[ -n "$module" ] && pass "${module#"$root"/}" || fail "nerovia-cli-commands.so missing"
usage=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C \
    "$root/bin/nerovia-cli" backups --help 2>&1) && grep -q "^Usage: nerovia-cli backups" <<<"$usage" \
    && pass "installed nerovia-cli runs a command" || fail "installed nerovia-cli backups --help: $usage"

for size in 16 22 24 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x$size/apps/$app.png
    if file "$png" 2>/dev/null | grep -q "PNG image data, $size x $size"; then
        pass "icon ${size}x$size"
    else
        fail "icon ${size}x$size: $(file "$png" 2>&1)"
    fi
done

desktop-file-validate "$root/share/applications/$id.desktop" && pass "desktop-file-validate" \
    || fail "desktop-file-validate"
grep -q "^Exec=$app\$" "$root/share/applications/$id.desktop" || fail "desktop file Exec"
grep -q "^Icon=$app\$" "$root/share/applications/$id.desktop" || fail "desktop file Icon"
# Docks match the X11 window by its WM_CLASS, the program's name.
grep -q "^StartupWMClass=$app\$" "$root/share/applications/$id.desktop" \
    && pass "desktop file StartupWMClass" || fail "desktop file StartupWMClass"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >"$stage/as.log" 2>&1 \
    && pass "appstreamcli validate" || { cat "$stage/as.log"; fail "appstreamcli validate"; }

for page in $app nerovia-cli nerovia-devsim; do
    text=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>"$stage/man.log")
    if [ -s "$stage/man.log" ] || ! grep -q "^NAME" <<<"$text" || grep -q "@[A-Z_]*@" <<<"$text"; then
        cat "$stage/man.log"; fail "man page $page"
    else
        pass "man page $page renders"
    fi
done

# The completion, as bash-completion loads it.
completion=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(nerovia-cli re); COMP_CWORD=1; COMP_LINE="nerovia-cli re"; COMP_POINT=14
    _nerovia_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=(nerovia-cli get --ba); COMP_CWORD=2; COMP_LINE="nerovia-cli get --ba"
    COMP_POINT=20; _nerovia_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=(nerovia-cli upgrade --no); COMP_CWORD=2; COMP_LINE="nerovia-cli upgrade --no"
    COMP_POINT=24; _nerovia_cli; echo "${COMPREPLY[*]}"' _ \
    "$root/share/bash-completion/completions/nerovia-cli" 2>&1) || true
if [ "$completion" = $'recover restore\n--base64\n--no-backup' ]; then pass "bash completion"; else
    fail "bash completion gave: $completion"; fi

rule=$root/lib/udev/rules.d/70-nerovia-usb.rules
grep -q 'TAG+="uaccess"' "$rule" && pass "udev rule uaccess" || fail "udev rule has no uaccess tag"
grep -q '@[A-Z_]*@' "$rule" && fail "udev rule has an unreplaced placeholder"

# The installed programs hold no capability: the socket helper is the only privileged file.
for program in $app nerovia-cli; do
    caps=$(getcap "$root/bin/$program" 2>/dev/null || true)
    [ -z "$caps" ] && pass "no capabilities on $program" || fail "$program has $caps"
done

# Only the owner and the group (nerovia, given by the package) may start the helper.
mode=$(stat -c %a "$root/libexec/$app/nerovia-socket-helper" 2>/dev/null || true)
[ "$mode" = 750 ] && pass "socket helper mode 750" || fail "socket helper mode $mode"

# The installed wizard finds its resource folder in share/: its German help comes from there.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C \
    "$root/bin/$app" --version | grep -q "^$app [0-9]" && pass "installed --version" \
    || fail "installed --version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C "$root/bin/$app" -l:de --help)
grep -q "^Aufruf: $app" <<<"$help" && pass "installed German help" || fail "German help: $help"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
