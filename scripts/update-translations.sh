#!/usr/bin/env bash
# Brings the translation sources up to date with the code: new texts appear as unfinished
# messages, texts the code no longer has are dropped. Run it after changing a user text, then
# translate the unfinished messages (Qt Linguist, or any editor).
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}
options=(-locations none -no-obsolete -no-ui-lines -silent)
languages=(de fr)

ts() { local name=$1; for l in "${languages[@]}"; do echo "translations/${name}_$l.ts"; done; }

# The program's catalogue: the wizard, the libraries below the widgets and nerovia-cli.
"$lupdate" "${options[@]}" app lib/framework lib/business lib/net lib/kernel tools/cli \
    -ts $(ts nerovia-upgrade-wizard)
# The framework widgets' catalogue (language dialog, wizard, Have Disk).
"$lupdate" "${options[@]}" lib/widgets/comwidgets -ts $(ts comwidgets)
