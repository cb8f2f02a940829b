#!/usr/bin/env bash
# Makes the comparison benchmark's corpora in DIR (kept between runs; remade only when
# missing) from installed Debian packages: the King James Bible, one record per verse, and a
# mixed corpus of about MiB mebibytes. See bench_corpora.py for what they hold.
#   scripts/bench-corpora.sh DIR [MiB]      (default 64)
set -euo pipefail
dir="${1:?usage: bench-corpora.sh DIR [MiB]}"
megabytes="${2:-64}"
exec python3 "$(dirname "$0")/bench_corpora.py" "${dir}" "${megabytes}"
