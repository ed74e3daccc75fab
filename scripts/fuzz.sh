#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz and runs
# each for SECONDS (default 60) on a fresh copy of its seed corpus, so the
# committed seeds are never written. Prints how many inputs each target ran;
# exits non-zero when any target found a failure (its input is kept in
# build-fuzz/artifacts/<target>/; run the target on that file to see it).
# Usage: fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-fuzz"

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS [TARGET...]]" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(launch_list_fuzz factor_text_fuzz speed_text_fuzz curve_cache_fuzz ini_text_fuzz)

generator=()
if [[ ! -f $build/CMakeCache.txt ]] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$top/tests/fuzz" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}"

# No allocation stacks and a small quarantine: the targets allocate many
# small strings, and these two options double their speed here. A failure
# found this way reproduces with the full reports by running the target on
# its artifact without them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# fuzz_one TARGET: runs the target for the given time on its own processor
# and leaves its outcome in its log.
fuzz_one() {
  local target=$1 corpus="$build/corpus/$1" artifacts="$build/artifacts/$1"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$artifacts"
  cp -R "$top/tests/fuzz/corpus/$target/." "$corpus/"
  "$build/$target" "$corpus" -max_total_time="$seconds" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$build/$target.log" 2>&1
}

# Each target is one process on one processor: as many run at once as there
# are processors, so every target still gets its SECONDS of a processor.
jobs=$(nproc)
declare -A pid_of
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  pid_of[$target]=$!
  running=$((running + 1))
done

status=0
for target in "${targets[@]}"; do
  log="$build/$target.log"
  artifacts="$build/artifacts/$target"
  result=ok
  if ! wait "${pid_of[$target]}"; then
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  printf '%-18s %s: %s inputs executed in %s s (%s/s)\n' \
    "$target" "$result" "${runs:-?}" "$seconds" "${rate:-?}"
  if [[ $result != ok ]]; then
    grep -E -A3 'PROPERTY FAILED|ERROR:|runtime error' "$log" | head -n 30 || true
    echo "full log: $log; inputs kept: $(ls "$artifacts" | tr '\n' ' ')"
  fi
done
exit "$status"
