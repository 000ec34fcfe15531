#!/usr/bin/env bash
# Sets up, builds and starts kalvor2 in the terminal, from the repository root: the H key then
# finds note.txt there and the viewer lis on PATH, and M writes PARAM.DAT there too.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/deps.sh
# Only what running needs: the tests are built by scripts/test.sh.
cmake --preset release -DKALVOR_TESTS=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target kalvor2 lis >/dev/null
export PATH="$here/build/release/tools/lis:$PATH"
exec "$here/build/release/src/kalvor2" "$@"
