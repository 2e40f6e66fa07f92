#!/usr/bin/env bash
# Installs the Debian packages that scripts/packages.txt lists (as root, or through sudo).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t packages < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps.sh: run as root, or install sudo (missing: ${missing[*]})" >&2
        exit 1
    fi
    sudo=(sudo)
fi
# Another install (unattended upgrades, a second terminal) may hold the package manager's
# lock: wait for it rather than fail at once.
apt=(apt-get -o DPkg::Lock::Timeout=600)
echo "installing: ${missing[*]}"
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
