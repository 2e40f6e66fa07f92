#!/bin/sh
# Shows the wizard's main job on an emulated device: two network namespaces joined by a veth
# link, the device emulator in one, the upgrade wizard in the other, and an image of a newer
# software beside the wizard. Everything the script makes is removed when it ends.
#
#   scripts/demo.sh [build-dir]          # on your display, you press the buttons
#   scripts/demo.sh --auto [build-dir]   # under Xvfb, auto-run to the completion page
#   scripts/demo.sh --usb [--auto] [build-dir]
#                                        # the device's bootloader behind a USB link: the
#                                        # emulator offers it as a frame socket, the wizard's
#                                        # USB relay serves it
#   scripts/demo.sh --auto --unprivileged [build-dir]
#
# Without a DISPLAY the script runs the --auto form. It needs root for the namespaces and,
# started by another user, asks for it through sudo (keeping DISPLAY and XAUTHORITY).
# --unprivileged runs the wizard as a normal user would: as nobody, a member of the group
# nerovia, without any capability, laid out as installed with the socket helper beside it (set
# up by scripts/setup-privileges.sh); the script checks that the wizard's effective
# capabilities stay empty during the whole run.
set -eu

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        exec sudo --preserve-env=DISPLAY,XAUTHORITY "$0" "$@"
    fi
    echo "demo.sh: run as root (it creates network namespaces), or install sudo" >&2
    exit 1
fi

auto=0
usb=0
unprivileged=0
while [ $# -gt 0 ]; do
    case "$1" in
    --auto) auto=1 ;;
    --usb) usb=1 ;;
    --unprivileged) unprivileged=1 ;;
    *) break ;;
    esac
    shift
done
build=${1:-build}
[ -n "${DISPLAY:-}" ] || auto=1

wizard=$build/bin/nerovia-upgrade-wizard
devsim=$build/tools/devsim/nerovia-devsim
for program in "$wizard" "$devsim"; do
    if [ ! -x "$program" ]; then
        echo "demo.sh: $program not found; build first (cmake --build $build)" >&2
        exit 1
    fi
done
if [ "$auto" -eq 1 ]; then
    for tool in Xvfb xdotool; do
        command -v "$tool" >/dev/null || { echo "demo.sh: $tool is needed" >&2; exit 1; }
    done
fi

host=nvdemo$$host
dev=nvdemo$$dev
work=$(mktemp -d /tmp/nerovia-demo.XXXXXX)
sim_pid=
wizard_pid=
xvfb_pid=

cleanup() {
    for pid in $wizard_pid $xvfb_pid $sim_pid; do
        kill "$pid" 2>/dev/null || true
        kill -CONT "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # A copy of the wizard that a fork left without its exec outlives the wizard.
    case "$wizard" in
    "$work"/*) pkill -KILL -f -x "$wizard" 2>/dev/null || true ;;
    esac
    ip netns del "$host" 2>/dev/null || true
    ip netns del "$dev" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$host"
ip netns add "$dev"
ip -n "$host" link set lo up
ip -n "$dev" link set lo up
ip -n "$host" link add h0 type veth peer name d0 netns "$dev"
ip -n "$host" addr add 10.99.0.1/24 dev h0
ip -n "$dev" addr add 10.99.0.2/24 dev d0
ip -n "$host" link set h0 up
ip -n "$dev" link set d0 up

# The wizard looks for images and its configuration beside itself: give it a folder of its own.
run_as=
if [ "$unprivileged" -eq 1 ]; then
    helper=$build/tools/sockethelper/nerovia-socket-helper
    mkdir -p "$work/bin" "$work/libexec/nerovia-upgrade-wizard" "$work/home"
    cp "$wizard" "$work/bin/"
    cp "$helper" "$work/libexec/nerovia-upgrade-wizard/"
    sh "$(dirname "$0")/setup-privileges.sh" "$work" libexec >/dev/null
    chmod 755 "$work" "$work/bin" "$work/libexec" "$work/libexec/nerovia-upgrade-wizard"
    chown 65534:65534 "$work/home"
    chmod 700 "$work/home"
    gid=$(getent group nerovia | cut -d: -f3)
    run_as="setpriv --reuid=65534 --regid=65534 --groups=$gid --inh-caps=-all --"
    wizard=$work/bin/nerovia-upgrade-wizard
    images=$work/bin
    home=$work/home
    echo "the wizard runs as nobody in group nerovia ($gid); $(getcap "$work"/libexec/nerovia-upgrade-wizard/nerovia-socket-helper)"
    if [ -n "$(getcap "$wizard")" ]; then
        echo "demo.sh: the wizard has capabilities" >&2
        exit 1
    fi
else
    cp "$wizard" "$work/"
    wizard=$work/nerovia-upgrade-wizard
    images=$work
    home=$work
fi
"$devsim" --interface lo --write-image "$images/nerovia-6.0.1.4.0.bin" \
    --image-version 6.0.1.4.0 --image-size 262144 >/dev/null
config=
usb_args=
if [ "$auto" -eq 1 ]; then
    config="<AutoRun>on timeout=1500</AutoRun>"
fi
if [ "$usb" -eq 1 ]; then
    # The emulator listens at usb0; the wizard tries usb0 to usb9 like the driver's names.
    config="$config<UsbFrameSocket>$work/usb</UsbFrameSocket>"
    usb_args="--usb-socket $work/usb0 --bootloader-version 2.1.0"
fi
if [ -n "$config" ]; then
    printf '<configuration>%s</configuration>\n' "$config" >"$images/nerovia-upgrade-wizard.config"
fi

# shellcheck disable=SC2086 # usb_args holds separate words and no blanks in paths of mktemp
ip netns exec "$dev" "$devsim" --interface d0 --log "$work/devsim.jsonl" $usb_args \
    --build 5.2.0.8.1 --conf-date 2026-12-01 \
    --upgrade-delay 1000 --bootp-interval 1000 --flash-time 3000 --boot-time 2000 &
sim_pid=$!
# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
    tenths=0
    until eval "$1"; do
        [ $tenths -lt "$2" ] || return 1
        sleep 0.1
        tenths=$((tenths + 1))
    done
}
# The whole run has a deadline well inside the test's time limit, so that a wizard that does
# not get on is reported with what it does, rather than the script being killed silently.
deadline=$(($(date +%s) + ${NEROVIA_DEMO_SECONDS:-180}))
in_time() { [ "$(date +%s)" -lt "$deadline" ]; }
# xdotool waits for the X server without limit: each call gets its own.
x() { DISPLAY=:$display timeout 10 xdotool "$@"; }
# What a wizard that did not get on does: its last lines, its processes, where each of its
# threads waits, and their stacks where gdb is installed.
report_wizard() {
    echo "the wizard's last lines:" >&2
    tail -n 20 "$work/wizard.log" | sed 's/^/  /' >&2
    for log in "$home"/.local/state/nerovia-upgrade-wizard/*.log; do
        [ -s "$log" ] || continue
        echo "its warning log $log:" >&2
        tail -n 20 "$log" | sed 's/^/  /' >&2
    done
    echo "the X server: $(x getdisplaygeometry 2>&1 || echo "no answer in 10 s")" >&2
    echo "its windows: $(x search --name "Nerovia Upgrade Wizard" getwindowname %@ 2>&1 | tr '\n' ';')" >&2
    echo "processes:" >&2
    ps -eo pid,ppid,user,stat,wchan:32,args | grep -v " grep " \
        | grep -E "nerovia|dbus|Xvfb|keyring|at-spi|PID" | sed 's/^/  /' >&2
    # The wizard and any copy of it that a fork left without its exec.
    for pid in $(pgrep -f -x "$wizard" | head -n 3); do
        echo "  process $pid:" >&2
        for task in /proc/"$pid"/task/*; do
            echo "  thread ${task##*/} $(cat "$task/comm" 2>/dev/null): $(cat "$task/wchan" 2>/dev/null)" >&2
        done
        if command -v gdb >/dev/null; then
            timeout 15 gdb -p "$pid" -batch -ex "thread apply all bt 15" 2>&1 \
                | grep -E "^(Thread|#)" | sed 's/^/  /' >&2 || true
        fi
    done
}
wait_for 'grep -q "\"ready\"" "$work/devsim.jsonl" 2>/dev/null' 100 || {
    echo "demo.sh: the device emulator did not start" >&2
    exit 1
}
echo "device emulator running in namespace $dev (10.99.0.2), event log $work/devsim.jsonl"

if [ "$auto" -eq 0 ]; then
    echo "starting the wizard in namespace $host (10.99.0.1) on $DISPLAY"
    HOME=$home XDG_RUNTIME_DIR=$home ip netns exec "$host" $run_as "$wizard" || true
else
    display=90
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    ip netns exec "$host" Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    wait_for 'x getdisplaygeometry >/dev/null 2>&1' 100 || {
        echo "demo.sh: Xvfb did not start" >&2
        exit 1
    }
    echo "starting the wizard in namespace $host (10.99.0.1) on Xvfb :$display, auto-run"
    # The wizard tells each page it shows on its debug channel, kept in the work folder.
    DISPLAY=:$display HOME=$home XDG_RUNTIME_DIR=$home \
        QT_LOGGING_RULES=nerovia.app.wizard.debug=true \
        ip netns exec "$host" $run_as "$wizard" 2>"$work/wizard.log" &
    wizard_pid=$!
    # Welcome and licence wait for the user: the script presses Next on each, again while the
    # next page does not show (a key sent before the window had the focus is lost).
    for next in 1 2; do
        until grep -q "showing page [$next-2]\$" "$work/wizard.log"; do
            if ! in_time || ! kill -0 "$wizard_pid" 2>/dev/null; then
                echo "the wizard did not show page $next" >&2
                report_wizard
                exit 1
            fi
            window=$(x search --onlyvisible --name "Nerovia Upgrade Wizard" 2>/dev/null | head -n 1)
            [ -z "$window" ] || x windowfocus --sync "$window" key --clearmodifiers alt+Right \
                >/dev/null 2>&1 || true
            wait_for 'grep -q "showing page [$next-2]\$" "$work/wizard.log"' 5 || true
        done
    done
    # The wizard ends on the completion page, which counts itself in the caption; the
    # emulator's log shows how far the device got.
    capabilities=
    while kill -0 "$wizard_pid" 2>/dev/null && in_time; do
        # ip and setpriv become the wizard: the same process, once its name says so.
        if [ "$(cat "/proc/$wizard_pid/comm" 2>/dev/null)" = "nerovia-upgrade" ]; then
            capabilities="$capabilities $(sed -n 's/^CapEff:[[:space:]]*//p' "/proc/$wizard_pid/status" 2>/dev/null)"
        fi
        if x search --name "AutoRun:1" >/dev/null 2>&1; then
            break
        fi
        sleep 0.1
    done
    # Each completion page shown in auto-run counts itself in the caption.
    title=$(x search --name "Nerovia Upgrade Wizard" getwindowname 2>/dev/null | head -n 1) || true
    echo "wizard window: $title"
    case "$title" in
    *"AutoRun:1"*) echo "the wizard reached its completion page" ;;
    *)
        echo "the wizard did not reach its completion page" >&2
        report_wizard
        exit 1
        ;;
    esac
    if [ "$unprivileged" -eq 1 ]; then
        samples=$(echo $capabilities | wc -w)
        held=$(echo $capabilities | tr ' ' '\n' | grep -cv '^0000000000000000$' || true)
        echo "the wizard's effective capabilities, read $samples times during the run: $held not empty"
        if [ "$samples" -eq 0 ] || [ "$held" -ne 0 ]; then
            echo "demo.sh: the wizard held capabilities (or was never seen)" >&2
            exit 1
        fi
    fi
fi

echo "what the device saw:"
grep -E '"event":"(state|download|upload|tftp_done|flashed|config_loaded)"' \
    "$work/devsim.jsonl" | sed 's/^/  /' || true
if [ "$usb" -eq 1 ] && ! grep -q '"event":"tftp_done".*"link":"usb"' "$work/devsim.jsonl"; then
    echo "the image did not come over the USB link" >&2
    exit 1
fi
if grep -q '"config_loaded"' "$work/devsim.jsonl" && grep -q '"flashed"' "$work/devsim.jsonl"; then
    echo "upgrade done: the device runs 6.0.1.4.0 and has its configuration back"
else
    echo "the upgrade did not complete" >&2
    exit 1
fi
