#!/usr/bin/env bash
# Fails when docs/ARCHITECTURE.md or CONTRIBUTING.md names, in backticks, a
# path that is gone or a class, function or control name that no source of
# the project holds any more, so that the map stays true to the code.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
for doc in docs/ARCHITECTURE.md CONTRIBUTING.md; do
    [ -f "$doc" ] || { echo "docs-check: $doc is gone"; status=1; continue; }
    while IFS= read -r name; do
        if [[ "$name" == */* ]]; then
            # A path: the part before any space, with the globs it may hold.
            path=${name%% *}
            path=${path%%:*}
            # Build folders and placeholders name nothing in the tree.
            if [[ "$path" == build* || "$path" == /* || "$path" == *"<"* ]]; then
                continue
            fi
            # An include names a header from src/.
            if ! compgen -G "$path" >/dev/null && ! compgen -G "src/$path" >/dev/null; then
                echo "docs-check: $doc names $path, which is not there"
                status=1
            fi
        elif [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)?$ ]]; then
            for word in ${name//::/ }; do
                if ! git grep -qw -- "$word" -- src tests scripts CMakeLists.txt Makefile; then
                    echo "docs-check: $doc names $word, which no source holds"
                    status=1
                fi
            done
        fi
    done < <(grep -o '`[^`]*`' "$doc" | tr -d '`' | sort -u)
done
[ "$status" -eq 0 ] && echo "docs-check: the names of the docs are in the code"
exit "$status"
