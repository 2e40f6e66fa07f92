#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy on the C++ files a change touches, with the
# compile commands of a configured and built build folder. Exits non-zero, naming the files,
# when it finds anything.
#
#   scripts/check-tidy.sh BUILD            the files changed since the base (below)
#   scripts/check-tidy.sh BUILD FILE...    these files
#
# The base: NEROVIA_TIDY_BASE if set (a revision, or "all" for every file); otherwise, on a
# branch other than main, where it left main; on main, the commit before the last (what CI
# can know of a landing); without history, every file. Uncommitted and untracked files count
# as changed. A changed header is checked through the source file beside it, or else through
# the first source file that includes it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

if [ $# -lt 1 ]; then
    echo "usage: scripts/check-tidy.sh BUILD [FILE...]" >&2
    exit 1
fi
build=$(cd "$1" && pwd)
shift
db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
    echo "check-tidy.sh: $db is missing: configure and build $build first" >&2
    exit 1
fi
if ! command -v clang-tidy >/dev/null; then
    echo "check-tidy.sh: clang-tidy is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

# The sources the build compiles, relative to the top folder (generated ones left out).
mapfile -t compiled < <(python3 - "$db" "$top" <<'EOF'
import json, os, sys
top = sys.argv[2] + os.sep
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry['directory'], entry['file']))
    if path.startswith(top):
        print(path[len(top):])
EOF
)
declare -A isCompiled=()
for f in "${compiled[@]}"; do
    isCompiled[$f]=1
done

changedFiles() {
    local base=${NEROVIA_TIDY_BASE:-}
    if [ -z "$base" ]; then
        if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
            base=all
        elif main=$(git rev-parse -q --verify main) && [ "$(git rev-parse HEAD)" != "$main" ]; then
            base=$(git merge-base HEAD "$main")
        elif git rev-parse -q --verify 'HEAD~1' >/dev/null; then
            base='HEAD~1'
        else
            base=all
        fi
    fi
    if [ "$base" = all ]; then
        echo "check-tidy.sh: every file" >&2
        printf '%s\n' "${compiled[@]}"
        return
    fi
    echo "check-tidy.sh: the files changed since $(git rev-parse --short "$base")" >&2
    {
        git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'
        git ls-files --others --exclude-standard -- '*.cpp' '*.h'
    } | sort -u
}

if [ $# -gt 0 ]; then
    changed=("$@")
else
    mapfile -t changed < <(changedFiles)
fi

# What clang-tidy runs on: each source itself, each header through a source that includes it.
declare -A selected=()
for f in "${changed[@]}"; do
    f=${f#./}
    if [ -n "${isCompiled[$f]:-}" ]; then
        selected[$f]=1
        continue
    fi
    case $f in
    *.h)
        source="${f%.h}.cpp"
        if [ -z "${isCompiled[$source]:-}" ]; then
            source=$(grep -l -F "#include \"$(basename "$f")\"" "${compiled[@]}" 2>/dev/null \
                | head -n 1 || true)
        fi
        if [ -n "$source" ]; then
            selected[$source]=1
        else
            echo "check-tidy.sh: $f: no compiled source includes it, not checked" >&2
        fi
        ;;
    *.cpp)
        echo "check-tidy.sh: $f: not compiled in $build, not checked" >&2
        ;;
    esac
done

files=("${!selected[@]}")
if [ ${#files[@]} -eq 0 ]; then
    echo "check-tidy.sh: no C++ file to check"
    exit 0
fi
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort)

# Findings in our own headers count too, those in Qt's and in generated ones do not.
topPattern=$(printf '%s' "$top" | sed 's/[][\.*^$+?(){}|]/\\&/g')
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
start=$(date +%s)
# One clang-tidy a file, as many at once as there are processors; each keeps its own report.
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c '
    log="$1/$(printf %s "$2" | tr / _).log"
    if ! clang-tidy -p "$3" --quiet --header-filter="^$5/(app|bench|lib|tests|tools)/" "$4/$2" \
            > "$log" 2>&1; then
        echo "$2" > "$log.failed"
    fi' sh "$out" {} "$build" "$top" "$topPattern"
seconds=$(($(date +%s) - start))

failed=()
for f in "${files[@]}"; do
    log="$out/$(printf %s "$f" | tr / _).log"
    if [ -f "$log.failed" ]; then
        failed+=("$f")
        echo "==== clang-tidy: $f" >&2
        # Only the findings and their context, not the count of suppressed warnings.
        grep -v -E '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing' \
            "$log" >&2 || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    {
        echo "check-tidy.sh: clang-tidy found problems in ${#failed[@]} of ${#files[@]} file(s):"
        printf '  %s\n' "${failed[@]}"
        echo "Mend them, or where the check misreads the code put a NOLINT with the reason on" \
            "that line (HACKING.md, \"Formatting and clang-tidy\")."
    } >&2
    exit 1
fi
echo "check-tidy.sh: ${#files[@]} file(s) clean in ${seconds} s: ${files[*]}"
