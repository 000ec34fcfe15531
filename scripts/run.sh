#!/usr/bin/env bash
# Sets up, builds and starts kalvor2 in the terminal, from the repository root: the H key then
# finds note.txt there and the viewer lis beside kalvor2 in build/release/bin, and M writes
# PARAM.DAT there too. The build shows its progress, so a first run is not a silent wait.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/deps.sh
# Only what running needs: the tests are built by scripts/test.sh.
[[ -f build/release/CMakeCache.txt ]] || echo "run.sh: configuring the release build in build/release"
cmake --preset release -DKALVOR_TESTS=OFF >/dev/null
echo "run.sh: building kalvor2 and lis"
cmake --build --preset release -j "$(nproc)" --target kalvor2 lis
exec "$here/build/release/bin/kalvor2" "$@"
