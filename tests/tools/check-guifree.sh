#!/bin/sh
# check-guifree.sh WIZARD PROGRAM...: every PROGRAM loads Qt Core but neither Qt Gui nor Qt
# Widgets; WIZARD, which does load them, shows that the check can see them at all.
set -u
wizard=$1
shift
status=0
if ldd "$wizard" | grep -q 'libQt6Widgets'; then
    echo "PASS: $wizard loads Qt Widgets, as a window program must"
else
    echo "FAIL: no Qt Widgets found in $wizard: the check cannot see what a program loads"
    status=1
fi
for program in "$@"; do
    libs=$(ldd "$program") || { echo "FAIL: ldd cannot read $program"; status=1; continue; }
    if ! printf '%s\n' "$libs" | grep -q 'libQt6Core'; then
        echo "FAIL: no Qt Core found in $program"
        status=1
    elif printf '%s\n' "$libs" | grep -E 'libQt6(Gui|Widgets)'; then
        echo "FAIL: $program loads Qt Gui or Qt Widgets"
        status=1
    else
        echo "PASS: $program loads no Qt Gui and no Qt Widgets"
    fi
done
exit $status
