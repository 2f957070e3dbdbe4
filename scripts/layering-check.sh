#!/usr/bin/env bash
# Fails when a folder of src/ includes a header from a folder above it (in
# either include form), when an include of src/ climbs out of its folder with
# "..", or when a GStreamer header is included anywhere but a source file of
# src/playback. The build holds the same order (one library per folder, see
# src/CMakeLists.txt); this check names the offending line.
# From the bottom up: core; timefmt and filetype (side by side, neither includes
# the other); playlist; playback; mpris; instance; app. main.cpp sits on top.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
    case "$1" in
    core) echo 0 ;;
    timefmt | filetype) echo 1 ;;
    playlist) echo 2 ;;
    playback) echo 3 ;;
    mpris) echo 4 ;;
    instance) echo 5 ;;
    app) echo 6 ;;
    *) echo -1 ;;
    esac
}

failures=0
fail() {
    echo "layering-check: $1" >&2
    failures=$((failures + 1))
}

mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h')
for file in "${sources[@]}"; do
    folder=${file#src/}
    folder=${folder%%/*}
    [ "$folder" = "${file#src/}" ] && continue # src/main.cpp may include anything
    own=$(rank "$folder")
    if [ "$own" -lt 0 ]; then
        fail "$file: src/$folder has no place in the layer order"
        continue
    fi
    if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*\.\./' "$file"; then
        fail "$file climbs out of its folder in an include (\"../\"); name the header from src/"
    fi
    while IFS= read -r included; do
        [ "$included" = "$folder" ] && continue
        other=$(rank "$included")
        [ "$other" -lt 0 ] && continue # not a folder of src/
        if [ "$other" -ge "$own" ]; then
            fail "$file includes $included/, which is not below $folder/"
        fi
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([a-z]*\)/.*|\1|p' "$file")
done

mapfile -t all < <(git ls-files '*.cpp' '*.h')
for file in "${all[@]}"; do
    grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<gst/' "$file" || continue
    case "$file" in
    src/playback/*.cpp) ;;
    *) fail "$file includes a GStreamer header (only src/playback/*.cpp may)" ;;
    esac
done

if [ "$failures" -gt 0 ]; then
    echo "layering-check: $failures include(s) out of order" >&2
    exit 1
fi
echo "layering-check: ${#sources[@]} files of src/ in order"
