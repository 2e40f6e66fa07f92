#!/usr/bin/env bash
# Checks every tracked C++ file against the project's .clang-format, so that the check needs no
# base commit: the tree is formatted as a whole and stays so. Exits non-zero, naming the files,
# when one differs.
#
#   scripts/check-format.sh            every tracked .cpp and .h file
#   scripts/check-format.sh FILE...    only these
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

if ! command -v clang-format >/dev/null; then
    echo "check-format.sh: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -d '' files < <(find app bench lib tests tools -name '*.cpp' -print0 -o -name '*.h' -print0)
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if clang-format --dry-run -Werror "${files[@]}" > "$log" 2>&1; then
    echo "check-format.sh: ${#files[@]} files match .clang-format ($(clang-format --version))"
    exit 0
fi

mapfile -t bad < <(sed -n -E 's/^([^:]+):[0-9]+:[0-9]+: error: .*-Wclang-format-violations.*/\1/p' "$log" \
    | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
    echo "check-format.sh: clang-format failed:" >&2
    cat "$log" >&2
    exit 1
fi
{
    echo "check-format.sh: ${#bad[@]} file(s) differ from .clang-format:"
    printf '  %s\n' "${bad[@]}"
    echo "The first differences:"
    head -n 30 "$log"
    echo "Format them with: clang-format -i ${bad[*]}"
} >&2
exit 1
