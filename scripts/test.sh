#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end suites in the debug build
# (warnings as errors), the debug program in real terminals (xterm, kitty and rxvt-unicode
# under Xvfb with real key presses, tmux and GNU screen), the web build's tests (its exception
# runtime under node, the page in headless Chromium and Firefox ESR against the golden
# screens), the Windows build's (its unit tests under wine, kalvor2.exe under wine in tmux
# against the golden screens, the release zip), each fuzz target for a bounded time, and the
# suites again under AddressSanitizer and UndefinedBehaviorSanitizer. Every stage runs even
# when an earlier one fails; the run ends with the skipped tests and their reasons, then one
# line over all stages:
#   test.sh: N passed, N failed, N skipped
# and exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test || exit 1

jobs="${KALVOR_JOBS:-$(nproc)}"
export KALVOR_JOBS="$jobs"
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

passed=0
failed=0
skipped=0
skips=()
failures=()

# Adds the results of a ctest run of build directory $1 whose output is in $2.
count_ctest() {
  local build=$1 output=$2 stage=$3 p f s
  p=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' "$output")
  s=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Skipped|Not Run)' "$output")
  f=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*' "$output")
  f=$((f - s))
  passed=$((passed + p)); failed=$((failed + f)); skipped=$((skipped + s))
  while IFS= read -r name; do failures+=("$stage: $name"); done < <(
    grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*' "$output" | grep -vE '\*\*\*(Skipped|Not Run)' |
      sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: (.*[^ .]) *\.+ *\*\*\*.*$/\1/')
  # googletest prints "<file>:<line>: Skipped" and then the reason on the next line.
  local testlog=$build/Testing/Temporary/LastTest.log
  [[ -f $testlog ]] || return 0
  while IFS= read -r line; do skips+=("$stage: $line"); done < <(
    awk '/^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); name = $0; next }
         / Skipped$/ { getline reason; print name ": " reason }' "$testlog")
}

# Runs one suite: configure and build preset $1, then ctest with it; a build that fails
# counts as one failure.
run_suite() {
  local preset=$1 output="$log/$1.ctest"
  shift
  echo "test.sh: building the $preset suite"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; }; then
    failed=$((failed + 1)); failures+=("$preset: the build failed")
    return
  fi
  echo "test.sh: running the $preset suite"
  env "$@" ctest --preset "$preset" -j "$jobs" | tee "$output"
  local status=${PIPESTATUS[0]} before=$failed
  count_ctest "build/$preset" "$output" "$preset"
  # ctest failing with no failed test to show for it (no tests found, a crash) is a failure too.
  if [[ $status -ne 0 && $failed -eq $before ]]; then
    failed=$((failed + 1)); failures+=("$preset: ctest exited $status")
  fi
}

run_suite debug

# The program of the debug build in real terminal emulators, each screen compared with the
# golden screens; screenshots and the screens read back are kept in build/realterm.
echo "test.sh: real terminals"
python3 tests/realterm/realterm.py --binary build/debug/bin/kalvor2 --lis build/debug/bin/lis --source . \
  --out build/realterm 2>&1 | tee "$log/realterm"
realterm_status=${PIPESTATUS[0]}
realterm_summary=$(sed -n 's/^realterm: \([0-9]*\) cases, \([0-9]*\) failed, .*$/\1 \2/p' "$log/realterm")
if [[ -n $realterm_summary ]]; then
  read -r realterm_cases realterm_failed <<<"$realterm_summary"
  passed=$((passed + realterm_cases - realterm_failed)); failed=$((failed + realterm_failed))
  while IFS= read -r name; do failures+=("realterm: $name"); done < <(sed -n 's/^realterm: \(.*\): FAILED: .*$/\1/p' "$log/realterm")
fi
if [[ $realterm_status -ne 0 && ( -z $realterm_summary || $realterm_failed -eq 0 ) ]]; then
  failed=$((failed + 1)); failures+=("realterm: tests/realterm/realterm.py exited $realterm_status")
fi

run_suite wasm
run_suite windows

echo "test.sh: fuzzing"
scripts/fuzz.sh "${KALVOR_FUZZ_SECONDS:-30}" 2>&1 | tee "$log/fuzz"
fuzz_status=${PIPESTATUS[0]}
fuzz_passed=$(grep -c '^fuzz: .*: no failure in ' "$log/fuzz")
fuzz_failed=$(grep -c '^fuzz: .* FAILED$' "$log/fuzz")
while IFS= read -r name; do failures+=("fuzz: $name"); done < <(sed -n 's/^fuzz: \(.*\) FAILED$/\1/p' "$log/fuzz")
if [[ $fuzz_status -ne 0 && $fuzz_failed -eq 0 ]]; then
  fuzz_failed=1; failures+=("fuzz: scripts/fuzz.sh exited $fuzz_status")
fi
passed=$((passed + fuzz_passed)); failed=$((failed + fuzz_failed))

# The soak test's million keys take minutes under the sanitizers; a tenth of them still
# walks through every command, the recovery and the saves.
run_suite asan KALVOR_SOAK_KEYS=100000

for skip in "${skips[@]}"; do echo "test.sh: skipped: $skip"; done
for failure in "${failures[@]}"; do echo "test.sh: FAILED: $failure"; done
echo "test.sh: $passed passed, $failed failed, $skipped skipped"
[[ $failed -eq 0 ]]
