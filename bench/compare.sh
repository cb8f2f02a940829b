#!/usr/bin/env bash
# The engine side by side with Xapian and SQLite FTS5, in one run on this machine:
#   bench/compare.sh [MiB] [repetitions]      (defaults 64 and 3)
# Installs the packages it needs (scripts/install-deps.sh), builds compare_bench and
# decode_bench in the release preset (or in $TESSEL_BUILD_DIR when that is set), makes the two
# corpora from installed Debian packages (the King James Bible and a mixed corpus of MiB
# mebibytes; 200 is the full-size figure, 64 keeps the run within about ten minutes here),
# then prints the tables. The corpora and the indexes stay in the build directory's compare/
# folder, so a second run reuses the corpora. Fails when the engines' hit counts disagree.
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes="${1:-64}"
repetitions="${2:-3}"

scripts/install-deps.sh
if [ -n "${TESSEL_BUILD_DIR:-}" ]; then
  build="${TESSEL_BUILD_DIR}"
  cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  build="build/release"
  cmake --preset release >/dev/null
fi
cmake --build "${build}" --target compare_bench decode_bench >/dev/null

scratch="${build}/compare"
scripts/bench-corpora.sh "${scratch}/corpora" "${megabytes}"

echo "# Side-by-side benchmark"
echo
echo "$(date -u), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')),"
echo "bench/compare.sh ${megabytes} ${repetitions}; ratios are the peer's figure over ours."
"${build}/bench/compare_bench" --corpora "${scratch}/corpora" --mb "${megabytes}" \
  --work "${scratch}/work" --reps "${repetitions}"
echo
echo "### Decoding through the segment readers alone (decode_bench, generated text of ${megabytes} MiB)"
echo
echo '```'
"${build}/bench/decode_bench" --mb "${megabytes}"
echo '```'
