#!/bin/sh
# Runs every test binary of a build in three shuffled orders, and once as
# an unprivileged user when run as root: a test that needs another test's
# leftovers, a signal flag still set, or root's rights shows up here.
# Usage: scripts/test-order.sh [build-dir] [seed...]
set -u
build=${1:-build}
shift 2>/dev/null
seeds=${*:-"3 5 11"}
failed=0
binaries=$(find "$build" -maxdepth 1 -type f -name '*_test' -perm -u+x | sort)
[ -n "$binaries" ] || { echo "no test binaries in $build" >&2; exit 2; }

run() {
  label=$1
  shift
  if ! "$@" >"$build/order.log" 2>&1; then
    echo "FAILED: $label"
    grep -E '^\[  FAILED  \]' "$build/order.log" | sort -u
    failed=1
  fi
}

for binary in $binaries; do
  for seed in $seeds; do
    run "$(basename "$binary") seed $seed" \
      "$binary" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
  done
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    # Short, like the default, since some tests run near the length limit
    # of a command; and a PATH without root's own directories.
    scratch=$(mktemp -d /tmp/oXXX)
    chmod 1777 "$scratch"
    run "$(basename "$binary") as nobody" env TMPDIR="$scratch" \
      PATH=/usr/local/bin:/usr/bin:/bin \
      setpriv --reuid=nobody --regid=nogroup --clear-groups \
      "$binary" --gtest_brief=1
    rm -rf "$scratch"
  fi
done
rm -f "$build/order.log"
[ "$failed" = 0 ] && echo "every test binary passed in every order"
exit "$failed"
