#!/usr/bin/env bash
# Differential check: parses every file of a corpus (default build-fuzz/corpus/url) with our
# parser and with Node's URL and prints the inputs whose answers differ.
#   fuzz/compare_url_corpus.sh [corpus-dir] [out-dir]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CORPUS="${1:-$ROOT/build-fuzz/corpus/url}"
OUT="${2:-$ROOT/build-fuzz}"
"${CXX:-clang++}" -std=c++20 -O1 -I"$ROOT/src" "$ROOT/fuzz/url_print.cpp" "$ROOT"/src/util/url.cpp \
  "$ROOT"/src/util/url_host.cpp "$ROOT"/src/util/url_encoding.cpp $(pkg-config --libs icu-uc) -o "$OUT/url_print"
cd "$CORPUS"
ls | xargs "$OUT/url_print" | sort > "$OUT/ours.txt"
ls | xargs node -e '
  const fs = require("fs");
  for (const f of process.argv.slice(1)) {
    let href;
    try { href = new URL(fs.readFileSync(f).toString("utf8")).href; } catch { href = "FAIL"; }
    console.log(f + "\t" + href);
  }' | sort > "$OUT/node.txt"
join -t $'\t' "$OUT/ours.txt" "$OUT/node.txt" | awk -F'\t' '$2 != $3 { print $1 "\tours: " $2 "\tnode: " $3 }'
echo "compared $(wc -l < "$OUT/ours.txt") inputs" >&2
