#!/usr/bin/env bash
# Builds the URL parser and host-frame fuzz targets with libFuzzer and AddressSanitizer, and
# seeds their corpora from the URL table. Not part of the CMake build.
#   fuzz/build_url_host.sh [out-dir]      (default: build-fuzz)
#   build-fuzz/url_fuzz build-fuzz/corpus/url -max_total_time=180
#   build-fuzz/host_frame_fuzz build-fuzz/corpus/host_frame -max_total_time=180
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:-$ROOT/build-fuzz}"
CXX="${CXX:-clang++}"
FLAGS=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$ROOT/src")
URL_SOURCES=("$ROOT"/src/util/url.cpp "$ROOT"/src/util/url_host.cpp "$ROOT"/src/util/url_encoding.cpp
             "$ROOT"/src/links/whatsapp_link.cpp)
mkdir -p "$OUT/corpus/url" "$OUT/corpus/host_frame"

"$CXX" "${FLAGS[@]}" "$ROOT/fuzz/url_fuzz.cpp" "${URL_SOURCES[@]}" $(pkg-config --libs icu-uc) -o "$OUT/url_fuzz"
"$CXX" "${FLAGS[@]}" "$ROOT/fuzz/host_frame_fuzz.cpp" "$ROOT/src/app/host_mode.cpp" \
  "$ROOT/src/util/paths.cpp" "${URL_SOURCES[@]}" $(pkg-config --libs icu-uc) -o "$OUT/host_frame_fuzz"

# Seeds: every input of the URL table, raw for the parser and as framed messages for the host.
python3 - "$ROOT/tests/util/url_cases.json" "$OUT/corpus" <<'PY'
import hashlib, json, struct, sys
cases = json.load(open(sys.argv[1]))["cases"]
for c in cases:
    raw = c["input"].encode("utf-8", "surrogatepass")
    name = hashlib.sha1(raw).hexdigest()
    open(f"{sys.argv[2]}/url/{name}", "wb").write(raw)
    body = json.dumps({"url": c["input"]}).encode()
    open(f"{sys.argv[2]}/host_frame/{name}", "wb").write(struct.pack("=I", len(body)) + body)
PY
echo "built $OUT/url_fuzz and $OUT/host_frame_fuzz"
