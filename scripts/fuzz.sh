#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*_fuzz.cpp) with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, replays its regression inputs (fuzz/regressions/<target>/), then
# runs it for a bounded time (seconds, default 20) from its seed corpus: fuzz/corpus/<target>/
# and, where fuzz/<name>_seeds.cpp exists for target <name>_fuzz, the seeds that program writes.
# New inputs found during the run go to a scratch folder; a crash stops the run with an error.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET="${1:-20}"
BUILD="build/fuzz"
CXX=clang++-14
FLAGS=(-std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -Iengine -Iengine/include -Itext -Icli/check)
# The engine and the reader's text library (no Qt): every target links what it uses of them.
SOURCES=$(find engine -name '*.cpp' | sort)
SOURCES+=" $(find text -name '*.cpp' | sort)"
SOURCES+=" $(find cli/check -name '*.cpp' | sort)"

mkdir -p "$BUILD/objects"
export CXX BUILD
export FLAGS_TEXT="${FLAGS[*]}"
# shellcheck disable=SC2016,SC2086
printf '%s\n' $SOURCES | xargs -P "$(nproc)" -I{} sh -c \
  '$CXX $FLAGS_TEXT -fsanitize=fuzzer-no-link -c "$1" -o "$BUILD/objects/$(echo "$1" | tr / _).o"' \
  _ {}
rm -f "$BUILD/libfuzzed.a"
ar rcs "$BUILD/libfuzzed.a" "$BUILD"/objects/*.o

targets=()
links=()
for source in fuzz/*_fuzz.cpp; do
  target="$(basename "$source" .cpp)"
  targets+=("$target")
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$source" "$BUILD/libfuzzed.a" -o "$BUILD/$target" &
  links+=($!)
done
for source in fuzz/*_seeds.cpp; do
  [ -e "$source" ] || continue
  "$CXX" "${FLAGS[@]}" "$source" "$BUILD/libfuzzed.a" -o "$BUILD/$(basename "$source" .cpp)" &
  links+=($!)
done
for link in "${links[@]}"; do
  wait "$link"
done

run_target() {
  local target="$1" scratch seeds=() status
  local regressions="fuzz/regressions/${target}"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== replaying $(ls "$regressions" | wc -l) regression inputs of ${target}"
    "$BUILD/$target" "$regressions"/* >"$BUILD/${target}-regressions.log" 2>&1 || {
      tail -n 40 "$BUILD/${target}-regressions.log" >&2
      echo "fuzz target ${target} failed on a regression input" >&2
      return 1
    }
  fi
  [ -d "fuzz/corpus/${target}" ] && seeds+=("fuzz/corpus/${target}")
  local maker="$BUILD/${target%_fuzz}_seeds"
  if [ -x "$maker" ]; then
    rm -rf "$BUILD/seeds/${target}"
    mkdir -p "$BUILD/seeds/${target}"
    "$maker" "$BUILD/seeds/${target}"
    seeds+=("$BUILD/seeds/${target}")
  fi
  scratch="$(mktemp -d)"
  echo "== fuzzing ${target} for ${SECONDS_PER_TARGET}s"
  set +e
  "$BUILD/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$BUILD/${target}-" "$scratch" "${seeds[@]}" >"$BUILD/${target}.log" 2>&1
  status=$?
  set -e
  grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done" "$BUILD/${target}.log" || true
  rm -rf "$scratch"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$BUILD/${target}.log" >&2
    echo "fuzz target ${target} failed" >&2
    return "$status"
  fi
}

for target in "${targets[@]}"; do
  run_target "$target"
done
