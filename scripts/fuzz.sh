#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each one for longer than the test
# pass does, one after the other at low priority.
# Usage: scripts/fuzz.sh [seconds per target, default 300] [target name]...
#   e.g. scripts/fuzz.sh 600 path url
# Inputs that reach new code are kept in build/fuzz/fuzz/corpus/<name>/ and used again by
# the next run; an input that breaks a target is saved in build/fuzz/fuzz/artifacts/ and
# the script ends with status 1 after all targets have run. To keep a finding as a seed,
# copy it into fuzz/corpus/<name>/ under a name that says what it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=("$@")

cmake --preset fuzz >/dev/null
nice cmake --build --preset fuzz
bin=build/fuzz/fuzz
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

# The targets never touch HOME, but nothing here may reach the real one either.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch"

failed=0
summary=()
for name in "${targets[@]}"; do
  mkdir -p "$bin/corpus/$name" "$bin/artifacts"
  log="$bin/artifacts/$name.log"
  echo "== fuzz $name for ${seconds}s (log: $log)"
  status=passed
  nice "$bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$bin/artifacts/$name-" \
    "$bin/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1 || { status=FAILED; failed=1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(find "$bin/corpus/$name" -type f | wc -l)
  summary+=("$(printf '%-24s %-7s %12s executions, %6s inputs kept' "$name" "$status" \
    "${runs:-?}" "$corpus")")
  [ "$status" = passed ] || grep -E '^(property broken|  with:|SUMMARY|==[0-9]+==ERROR)' "$log" || true
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
