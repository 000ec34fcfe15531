#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS]
# Builds the libFuzzer targets (the "fuzz" preset, which needs clang) and runs every one of them
# for SECONDS seconds (30 by default), side by side, each over a scratch copy of its seed corpus
# in fuzz/corpus/<target>/ so that a run adds nothing to the sources. Exits non-zero when a
# target finds a crash, a leak or a hang, and names the input that shows it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -eq 0 ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
# No fuzzing is a failure, never a quiet success: scripts/deps.sh test installs clang.
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed (scripts/deps.sh test installs it); nothing was fuzzed" >&2
  exit 1
fi

jobs="${KALVOR_JOBS:-$(nproc)}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target kalvor_fuzz -j "$jobs"

build=build/fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

targets=()
for program in "$build"/fuzz/*; do
  [[ -f "$program" && -x "$program" ]] && targets+=("$program")
done
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz: no fuzz targets were built" >&2
  exit 1
fi

echo "fuzz: running ${#targets[@]} targets for ${seconds} s each"
declare -A running=()
for program in "${targets[@]}"; do
  name=$(basename "$program")
  corpus="$scratch/$name/corpus"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  if [[ -d "fuzz/corpus/$name" ]]; then
    cp -R "fuzz/corpus/$name/." "$corpus/"
  fi
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" \
    </dev/null >"$scratch/$name.log" 2>&1 &
  running[$!]="$name"
done

failed=0
for pid in "${!running[@]}"; do
  name="${running[$pid]}"
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$name.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $name: no failure in ${runs:-?} runs"
  else
    failed=1
    echo "fuzz: $name FAILED" >&2
    tail -n 40 "$scratch/$name.log" >&2
    grep -o 'Test unit written to .*' "$scratch/$name.log" | sed "s/^/fuzz: $name: /" >&2 || true
  fi
done
exit "$failed"
