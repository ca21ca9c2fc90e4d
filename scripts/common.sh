# Shared set-up for the run and test scripts: packages, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
# apt-get that waits up to ten minutes for another package installation to let go of the
# package manager's lock instead of failing at once.
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }
# "apt-get update" does not take that option for its lists lock: retry while only the lock is
# in the way (every 5 s, up to ten minutes); any other failure ends it at once.
apt_update() {
  local out tries=0
  until out=$(apt_get update -qq 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$out" || [ $((tries += 1)) -ge 120 ]; then
      printf '%s\n' "$out" >&2
      return 1
    fi
    sleep "${APT_LOCK_RETRY_SECS:-5}"
  done
  [ -z "$out" ] || printf '%s\n' "$out"
}

# Installs the Debian packages listed in the given files that are not installed yet.
install_packages() {
  local wanted missing=()
  wanted=$(grep -hv '^#' "$@" | tr -s ' \n' '\n' | sed '/^$/d')
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt_update
    apt_get install -y -qq "${missing[@]}"
  fi
  if ! command -v node >/dev/null; then
    apt_get install -y -qq nodejs npm
  fi
}

build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
  cmake --build "$BUILD" -j"${BUILD_JOBS:-$(nproc)}"
}
