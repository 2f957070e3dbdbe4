#!/usr/bin/env bash
# Builds the folder-import benchmark optimised and runs it on a tree of 20,000 files
# in 200 folders and on one of 100,000 files in 1,000 folders, each next to
# `find -iname '*.mp3'` on the same tree.
#   bench/bench_import_tree.sh [build-dir]     (default: build-bench in the repository)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-bench}"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_import_tree -j"$(nproc)" >/dev/null

"$build/bench/bench_import_tree" 20000 200 7
"$build/bench/bench_import_tree" 100000 1000 5
