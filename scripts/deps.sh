#!/usr/bin/env bash
# Makes sure the Debian packages that building (and, with "test", testing) needs are present.
# As root it installs what is missing with apt-get; otherwise it names the packages and stops.
set -euo pipefail

packages=(cmake make g++ libtinfo-dev)
if [[ "${1:-}" == "test" ]]; then
  packages+=(libgtest-dev libgmock-dev tmux clang libclang-rt-14-dev dpkg-dev groff-base ncurses-term)
fi
if [[ "${1:-}" == "bench" ]]; then
  packages+=(libbenchmark-dev libncurses-dev)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
