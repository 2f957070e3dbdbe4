#!/usr/bin/env bash
# Runs scripts/layering-check.sh on small trees of its own: each include that
# points up, in any of its forms, must fail the check; an include of a folder
# below must pass.
set -euo pipefail
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_case() {
    local expected=$1 line=$2 tree=$work/case$RANDOM
    mkdir -p "$tree/scripts" "$tree/src/playlist" "$tree/src/app"
    cp "$script" "$tree/scripts/layering-check.sh"
    printf '%s\n' "$line" > "$tree/src/playlist/probe.cpp"
    touch "$tree/src/app/tform1.h"
    git -C "$tree" init -q && git -C "$tree" add -A
    if bash "$tree/scripts/layering-check.sh" > "$tree/out" 2>&1; then result=pass; else result=fail; fi
    if [ "$result" != "$expected" ]; then
        echo "expected $expected, got $result for: $line"; cat "$tree/out"; exit 1
    fi
}

run_case fail '#include "app/tform1.h"'
run_case fail '#include <app/tform1.h>'
run_case fail '#include "../app/tform1.h"'
run_case fail '#  include   <app/tform1.h>'
run_case pass '#include "core/apperror.h"'
run_case pass '#include <QString>'
echo "layering-check cases: 6 passed, 0 failed"
