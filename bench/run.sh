#!/usr/bin/env bash
# Builds the benchmarks in the release preset and runs them on one generated text, which they
# share together with the indexes built from it:
#   bench/run.sh [MiB]      (default 50)
# The text and the indexes live in a scratch directory that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes="${1:-50}"
cmake --preset release >/dev/null
cmake --build --preset release --target index_bench decode_bench query_bench check_bench >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/tessel-bench-XXXXXX")"
trap 'rm -rf "${work}"' EXIT

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo
echo "== indexing"
build/release/bench/index_bench --mb "${megabytes}" --dir "${work}"
echo
echo "== decoding every posting list"
build/release/bench/decode_bench --mb "${megabytes}" --dir "${work}"
echo
echo "== query latency by class"
build/release/bench/query_bench --mb "${megabytes}" --dir "${work}"
echo
echo "== checking the index of a 100 MiB text with tessel check's checker"
build/release/bench/check_bench --mb 100 --dir "${work}/check"
