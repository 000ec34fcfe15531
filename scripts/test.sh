#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end suites in the debug build
# (warnings as errors), each fuzz target for a bounded time, and the suites again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)

cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

scripts/fuzz.sh "${KALVOR_FUZZ_SECONDS:-30}"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
# The soak test's million keys take minutes under the sanitizers; a tenth of them still
# walks through every command, the recovery and the saves.
KALVOR_SOAK_KEYS=100000 ctest --preset asan -j "$jobs"
