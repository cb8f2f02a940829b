#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for a bounded time (seconds, default 20) from its seed corpus in fuzz/corpus/.
# New inputs found during the run go to a scratch folder; crashes stop the run with an error.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET="${1:-20}"
BUILD="build/fuzz"
mkdir -p "$BUILD"
FLAGS=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Iengine -Iengine/include)
ENGINE_SOURCES=$(find engine -name '*.cpp' | sort)

build() {
  local target="$1"
  shift
  clang++-14 "${FLAGS[@]}" "fuzz/${target}.cpp" "$@" -o "$BUILD/$target"
}

build query_fuzz engine/query/*.cpp
# shellcheck disable=SC2086
build process_query_fuzz $ENGINE_SOURCES

for target in query_fuzz process_query_fuzz; do
  scratch="$(mktemp -d)"
  seeds="fuzz/corpus/${target}"
  mkdir -p "$seeds"
  echo "== fuzzing ${target} for ${SECONDS_PER_TARGET}s"
  "$BUILD/$target" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
    -artifact_prefix="$BUILD/${target}-" "$scratch" "$seeds" 2>&1 |
    grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done" || true
  status=${PIPESTATUS[0]}
  rm -rf "$scratch"
  if [ "$status" -ne 0 ]; then
    echo "fuzz target ${target} failed" >&2
    exit "$status"
  fi
done
