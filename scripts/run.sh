#!/usr/bin/env bash
# Sets up, builds and starts kalvor2 in the terminal.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
exec "$here/build/release/src/kalvor2" "$@"
