#!/usr/bin/env bash
# The source folders form floors: util at the bottom, then the platform interfaces, then the
# areas, then the assembly (src/app) and the Linux implementation on top. A file includes
# from its own floor and those below it, never from above.
set -euo pipefail
SRC="$(cd "$(dirname "$0")/../.." && pwd)/src"
failed=0

# Fails when a file under src/$1 (bar the ones given after it) includes from a folder that
# matches the pattern $2.
refuse() {
  local folder=$1 pattern=$2 allowed found
  shift 2
  found=$(grep -rnE "^#include \"($pattern)/" "$SRC/$folder" || true)
  for allowed in "$@"; do found=$(grep -vF -e "$allowed" <<<"$found" || true); done
  if [ -n "$found" ]; then
    echo "src/$folder includes from above its floor:"
    echo "$found"
    failed=1
  fi
}

refuse util '[a-z_]+' "\"util/"
refuse platform '[a-z_]+' "\"util/" "\"platform/"
for area in "$SRC"/*/; do
  area=$(basename "$area")
  case "$area" in app | linux | util | platform) ;; *) refuse "$area" 'app|linux' ;; esac
done
# What every area shares (the App handle, the command layer) and the configuration sit below
# the feature areas: they reach none of them.
shared='util|platform|core|commands|config'
features=$(cd "$SRC" && ls -d */ | tr -d / | grep -vxE "$shared|app|linux" | paste -sd '|')
for floor in core commands config; do refuse "$floor" "$features"; done
# The entry point alone starts the Linux run loop.
refuse app 'linux' "src/app/main.cpp:"

[ "$failed" = 0 ] && echo "include floors hold"
exit "$failed"
