#!/bin/bash
# scripts/packages.sh waits while another package manager run holds the
# lock, for a bounded time, and says so; other apt-get errors fail at once.
# apt-get (and sudo) are stand-ins on the PATH that answer as the real ones
# do when the lock is held.
set -u
SRC=$(cd "$(dirname "$0")/../.." && pwd)
W=$(mktemp -d "${TMPDIR:-/tmp}/aptlock.XXXXXX") || exit 1
trap 'rm -rf "$W"' EXIT
status=0
fail() {
  printf 'FAIL: %s\n' "$*"
  status=1
}

mkdir "$W/bin"
# The stand-in fails with the lock message LOCKED times (all times when
# LOCKED is "always"), then succeeds; ERROR makes it fail otherwise.
cat >"$W/bin/apt-get" <<'STANDIN'
#!/bin/sh
n=$(($(cat "$CALLS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$CALLS"
if [ -n "${ERROR:-}" ]; then
  echo "E: Unable to locate package $*" >&2
  exit 100
fi
if [ "$LOCKED" = always ] || [ "$n" -le "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
echo "installed $*"
STANDIN
printf '#!/bin/sh\nexec "$@"\n' >"$W/bin/sudo"
chmod +x "$W/bin/apt-get" "$W/bin/sudo"

# run LOCKED ERROR LIMIT: calls bundor_apt_get install x; gives its exit
# code, the calls in $W/calls and what it said in $W/said.
run() {
  rm -f "$W/calls"
  (
    export PATH="$W/bin:$PATH" CALLS="$W/calls" LOCKED=$1 ERROR=$2
    export BUNDOR_APT_WAIT=$3 BUNDOR_APT_POLL=0.1
    . "$SRC/scripts/packages.sh"
    bundor_apt_get install x
  ) >"$W/said" 2>&1
}

run 2 "" 60
rc=$?
[ $rc -eq 0 ] || fail "lock held twice: exit $rc"
[ "$(cat "$W/calls")" -eq 3 ] || fail "lock held twice: $(cat "$W/calls") calls"
grep -q "waiting for it to end" "$W/said" || fail "the wait was not told: $(cat "$W/said")"
[ "$(grep -c "waiting for it to end" "$W/said")" -eq 1 ] || fail "the wait was told more than once"
grep -q "installed install x" "$W/said" || fail "apt-get's output lost"

run always "" 1
rc=$?
[ $rc -ne 0 ] || fail "lock held for ever: success claimed"
grep -q "still busy after 1 s" "$W/said" || fail "the give-up was not told: $(cat "$W/said")"

run 0 yes 60
rc=$?
[ $rc -ne 0 ] || fail "other error: success claimed"
[ "$(cat "$W/calls")" -eq 1 ] || fail "other error: tried $(cat "$W/calls") times"
grep -q "Unable to locate package" "$W/said" || fail "apt-get's error lost"
! grep -q "waiting" "$W/said" || fail "other error taken for the lock"

[ $status -eq 0 ] && echo "PASS: the package manager's lock is waited for"
exit $status
