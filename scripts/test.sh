#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite (unit, page, end-to-end) through CTest.
source "$(dirname "$0")/common.sh"
install_packages "$ROOT/scripts/packages.txt" "$ROOT/scripts/test-packages.txt"
(cd "$ROOT" && npm ci --no-audit --no-fund --loglevel=error)
build
cd "$BUILD"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" dbus-run-session -- \
  ctest --output-on-failure -j"${TEST_JOBS:-4}" "$@"
