#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application from the build tree.
source "$(dirname "$0")/common.sh"
install_packages "$ROOT/scripts/packages.txt"
build
exe="$BUILD/stage/bin/orlenta-archive"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$exe" "$@"
fi
exec "$exe" "$@"
