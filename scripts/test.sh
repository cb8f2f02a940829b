#!/usr/bin/env bash
# Installs what the project needs, then builds and runs every test: the release build and the
# debug build with AddressSanitizer and UndefinedBehaviorSanitizer, then installs the Debian
# package once and runs every fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

for preset in release debug-asan; do
  echo "== ${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done

bash scripts/package-check.sh
bash scripts/fuzz.sh 20
