#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer and AddressSanitizer into fuzz/build, and
# runs them when asked:   fuzz/build.sh [seconds per target]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
CXX=${CXX:-clang++} cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j4
if [ $# -gt 0 ]; then
  for target in settings_decoder_fuzz accounts_reader_fuzz; do
    corpus="$here/build/corpus-$target"
    mkdir -p "$corpus"
    "$here/build/$target" -max_total_time="$1" -max_len=4096 -timeout=10 \
      "$corpus" "$here/seeds/${target%_fuzz}"
  done
fi
