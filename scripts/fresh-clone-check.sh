#!/usr/bin/env bash
# The README's install and package commands on a fresh clone of the committed
# tree, straight after the build `make run` does (its start needs a display and
# is left out): the install must not need anything only a full build makes,
# and the package must build nothing but what it holds.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# What the tools run here leave in the temporary folder (lintian's ELF index,
# mldbm-elf-*, at every run) goes with the work folder.
export TMPDIR="$work"
jobs="${JOBS:-$(nproc)}"

fail() {
  echo "fresh-clone-check: $*" >&2
  exit 1
}

git clone --quiet "$repo" "$work/clone"
cd "$work/clone"
make --no-print-directory player JOBS="$jobs" >"$work/player.log" 2>&1 ||
  { tail -20 "$work/player.log"; fail "make player failed"; }

cmake --install build --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install build failed after make run"; }
for f in bin/ostrel-player share/applications/ostrel-player.desktop \
  share/metainfo/ua.ostrel.player.metainfo.xml \
  share/icons/hicolor/48x48/apps/ostrel-player.png; do
  [ -s "$work/prefix/$f" ] || fail "the install left out $f"
done

make --no-print-directory package JOBS="$jobs" >"$work/package.log" 2>&1 ||
  { tail -20 "$work/package.log"; fail "make package failed"; }
deb=build/ostrel-player_2.0_amd64.deb
[ -f "$deb" ] || fail "make package made no $deb"
dpkg-deb --contents "$deb" | grep -q '\./usr/share/metainfo/ua\.ostrel\.player\.metainfo\.xml$' ||
  fail "the package lacks the metainfo file"
if find build -type f -perm -u+x \( -name 'tst_*' -o -name 'bench_*' -o -name 'fuzz_*' \) |
  grep -q .; then
  fail "packaging built tests or benchmarks"
fi
if lintian "$deb" 2>/dev/null | grep -E '^[EW]: '; then
  fail "lintian reports errors or warnings for $deb"
fi
echo "fresh-clone-check: install and package work after make run"
