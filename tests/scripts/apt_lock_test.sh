#!/usr/bin/env bash
# The set-up scripts wait for another package installation's lock instead of failing: a fake
# apt-get on PATH plays the package manager.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Fake tools: dpkg-query knows no package; sudo runs its command; apt-get logs its arguments
# and answers "update" with the lock message while $work/lock-left counts down.
cat >"$work/bin/dpkg-query" <<'TOOL'
#!/bin/sh
exit 1
TOOL
cat >"$work/bin/sudo" <<'TOOL'
#!/bin/sh
exec "$@"
TOOL
cat >"$work/bin/apt-get" <<TOOL
#!/bin/sh
echo "\$*" >>"$work/calls"
case " \$* " in
  *" update "*)
    if [ -s "$work/fail-with" ]; then cat "$work/fail-with" >&2; exit 100; fi
    left=\$(cat "$work/lock-left")
    if [ "\$left" -gt 0 ]; then
      echo \$((left - 1)) >"$work/lock-left"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
      exit 100
    fi ;;
esac
exit 0
TOOL
chmod +x "$work/bin/"*
echo "some-package" >"$work/packages.txt"

fail() { echo "FAIL: $*"; cat "$work/calls"; exit 1; }
run() { PATH="$work/bin:$PATH" APT_LOCK_RETRY_SECS=0 bash -c 'source "$1/scripts/common.sh"; install_packages "$2"' _ "$ROOT" "$work/packages.txt"; }

# The lists lock held for two tries: the third update goes through, then the install, which
# waits for the dpkg lock by itself.
echo 2 >"$work/lock-left"
: >"$work/calls"
run >/dev/null || fail "install_packages failed while the lock was only held"
[ "$(grep -c ' update' "$work/calls")" = 3 ] || fail "expected three update tries"
grep -q -- '-o DPkg::Lock::Timeout=600 install -y -qq some-package' "$work/calls" ||
  fail "install does not wait for the dpkg lock"
grep -q -- '-o DPkg::Lock::Timeout=600 update' "$work/calls" || fail "update is not asked to wait"

# Any other failure of the update ends at once, with its message.
echo 0 >"$work/lock-left"
echo "E: The repository is not signed." >"$work/fail-with"
: >"$work/calls"
if out=$(run 2>&1); then fail "a failed update was not reported"; fi
grep -q "not signed" <<<"$out" || fail "the update's message was lost: $out"
[ "$(wc -l <"$work/calls")" = 1 ] || fail "a failure other than the lock was retried"
echo "ok"
