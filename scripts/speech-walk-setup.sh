#!/usr/bin/env bash
# Installs what the spoken walk of the window needs beside the test set-up:
# Orca and speech-dispatcher (whose dummy module speaks to nobody). Not part of
# `make test`: the walk is run by hand, as the benches are.
set -euo pipefail
packages=(orca speech-dispatcher)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
