#!/bin/sh
# Gives the installed socket helper its privileges: only members of the group "nerovia" may run
# it, and it alone holds the network capabilities. The wizard and nerovia-cli hold none
# (capabilities left on them by an older install are removed).
#
#   setup-privileges.sh PREFIX [LIBEXECDIR]
#
# PREFIX is the install prefix (/usr for the Debian package, /usr/local for a default
# `cmake --install`); LIBEXECDIR is the libexec folder, relative to PREFIX or absolute
# (default "libexec"). Run as root: by `cmake --install` and by the package's postinst.
# The steps, for doing them by hand:
#   groupadd --system nerovia
#   chown root:nerovia PREFIX/libexec/nerovia-upgrade-wizard/nerovia-socket-helper
#   chmod 0750 PREFIX/libexec/nerovia-upgrade-wizard/nerovia-socket-helper
#   setcap cap_net_bind_service,cap_net_admin,cap_net_raw+ep PREFIX/libexec/nerovia-upgrade-wizard/nerovia-socket-helper
# chown drops file capabilities, so setcap comes last.
#
# Exit status: 0 done; 1 the helper is missing or this is not root; 2 usage; 3 everything but
# the capabilities is done: setcap failed (a file system without extended attributes, for
# example), and nerovia-cli check reports the helper without them.
set -eu

group=nerovia
caps=cap_net_bind_service,cap_net_admin,cap_net_raw+ep

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 PREFIX [LIBEXECDIR]" >&2
    exit 2
fi
prefix=$1
libexecdir=${2:-libexec}
case $libexecdir in
/*) ;;
*) libexecdir=$prefix/$libexecdir ;;
esac
helper=$libexecdir/nerovia-upgrade-wizard/nerovia-socket-helper

if [ ! -f "$helper" ]; then
    echo "$0: no socket helper at $helper" >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "$0: must run as root; by hand:" >&2
    echo "  groupadd --system $group; chown root:$group $helper; chmod 0750 $helper;" \
        "setcap $caps $helper" >&2
    exit 1
fi

if ! getent group "$group" >/dev/null; then
    groupadd --system "$group"
fi
chown "root:$group" "$helper"
chmod 0750 "$helper"
capabilities=0
setcap "$caps" "$helper" || capabilities=3

# Older installs gave the programs themselves the capabilities.
for program in nerovia-upgrade-wizard nerovia-cli; do
    file=$prefix/bin/$program
    if [ -f "$file" ] && [ -n "$(getcap "$file" 2>/dev/null)" ]; then
        setcap -r "$file" || true
    fi
done

if [ "$capabilities" -ne 0 ]; then
    echo "$0: cannot give $helper its capabilities ($caps)." >&2
    echo "  The file system may not keep them (extended attributes); recovering and upgrading" >&2
    echo "  devices then needs root. By hand: setcap $caps $helper" >&2
    echo "  nerovia-cli check tells what is missing." >&2
    exit 3
fi

echo "socket helper $helper: group $group, mode 0750, $(getcap "$helper" | sed 's/^[^ ]* //')"
echo "users who upgrade devices must be members: sudo usermod -aG $group USER (then log in again)"
