#!/usr/bin/env bash
# The demo document: indexes Lumenor's own user guide with tessel, shows what the index holds
# and runs a few searches; with a display it also starts readwell, where File > Open shows the
# same document. Run from anywhere after building:
#   bash cli/demo.sh [BUILD_DIR (build/release)] [DEMO_DIR (BUILD_DIR/demo)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
demo=${2:-$build/demo}
tessel=$build/cli/tessel
guide=$demo/guide.txt

mkdir -p "$demo"
cp app/help/LUMENOR.HLP "$guide"
# Echoes the command as one would type it, quoting the arguments the shell would split.
show() {
  local line='$ tessel' arg
  for arg in "$@"; do
    case $arg in
      *[[:space:]\"*?\|!]*) line+=" '$arg'" ;;
      *) line+=" $arg" ;;
    esac
  done
  echo "$line"
  "$tessel" "$@"
  echo
}
show index "$guide" --mode word
show info "$guide"
show search "$guide" bookmark --limit 3
show search "$guide" '"index file"' --count
show search "$guide" 'query w/2 language' --limit 2
show search "$guide" 'record* ! paragraph' --limit 2
show keys "$guide" 'book*'

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/app/readwell" ]; then
  echo "Starting Lumenor on $guide"
  "$build/app/readwell" "$guide" >/dev/null 2>&1 &
fi
