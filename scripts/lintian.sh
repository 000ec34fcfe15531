#!/usr/bin/env bash
# Builds the Debian package from the release build (without the tests) and checks it with
# lintian, Debian's own package checker. Exits non-zero on any error or warning; the package
# is left in build/package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh lintian

cmake --preset release -DKALVOR_TESTS=OFF >/dev/null
cmake --build --preset release -j "${KALVOR_JOBS:-$(nproc)}"
rm -rf build/package
cpack --config build/release/CPackConfig.cmake -B build/package >/dev/null
package=$(ls build/package/kalvor2_*.deb)
echo "lintian: checking $package"
# --fail-on error,warning: a warning is as much a failure as an error here; the notes of
# information are shown too. lintian is not meant to run as root: root hands it a copy of the
# package as the unprivileged user 65534.
check=(lintian --info --display-info --fail-on error,warning)
if [[ $(id -u) -eq 0 ]]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  chmod 755 "$scratch"
  cp "$package" "$scratch/"
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$scratch" "${check[@]}" "$scratch/$(basename "$package")"
else
  "${check[@]}" "$package"
fi
echo "lintian: no errors and no warnings"
