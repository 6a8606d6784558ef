#!/bin/bash
# The services' sandbox, rebuilt without systemd (CI has none as process 1):
# user ftn, no new privileges, every file system read-only but the
# directories of the units' drop-in (/var/spool/ftn) and LogsDirectory
# (/var/log/ftn), and a private /tmp. In it, the default configuration,
# moved with those two directories into a temporary tree, packs a real
# packet and unpacks the bundle again: Bundor writes nowhere else.
#
# Usage: sandbox.sh BUNDOR
# Exit codes: 0 passed, 1 failed, 77 skipped (not root, no user ftn, no
# mount namespace, or crashwrite missing).

set -u
BUNDOR=${1:?usage: sandbox.sh BUNDOR}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
unset COMSPEC

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root for a mount namespace"
getent passwd ftn >/dev/null || skip "no user ftn (installed with binkd or the package)"
command -v crashwrite >/dev/null || skip "crashwrite is not installed"
unshare --mount true 2>/dev/null || skip "no mount namespace here"

# Not under /tmp, which the sandbox replaces.
W=$(mktemp -d /var/tmp/sandbox.XXXXXX) || exit 1
trap 'rm -rf "$W"' EXIT
status=0
fail() {
  printf 'FAIL: %s\n' "$*"
  status=1
}

chmod 755 "$W"
mkdir -p "$W/spool/inb" "$W/spool/outb" "$W/log" "$W/etc" "$W/pkt"
# The compress file beside the configuration, as the package installs it:
# the source tree may itself lie under /tmp.
cp "$SRC/etc/compress.cfg" "$W/etc/compress.cfg"
sed -e "s|/var/spool/ftn|$W/spool|g; s|/var/log/ftn|$W/log|g" \
    -e "s|^COMPRESSFILE .*|COMPRESSFILE $W/etc/compress.cfg|" \
    -e "s|^MAINADDRESS .*|MAINADDRESS 2:5020/1|" \
    "$SRC/etc/bundor.ctl" >"$W/etc/bundor.ctl"
cp "$BUNDOR" "$W/etc/bundor"
printf 'Hello through the sandbox %s.\n' "$$" >"$W/msg.txt"
crashwrite DIR "$W/pkt" FROMADDR 2:5020/1 TOADDR 2:5020/2 \
  PKTFROMADDR 2:5020/1 PKTTOADDR 2:5020/2 FROMNAME One TONAME Two \
  SUBJECT sandbox TEXT "$W/msg.txt" >/dev/null || fail "crashwrite failed"
packet=$(find "$W/pkt" -name '*.pkt')
mkdir -p "$W/spool/pkt-out"
cp "$packet" "$W/spool/pkt-out/"
chown -R ftn:ftn "$W/spool" "$W/log"

# sandboxed COMMAND...: runs the command as the services run Bundor.
sandboxed() {
  unshare --mount --propagation private /bin/sh -s "$W" "$@" <<'SCRIPT'
set -e
w=$1
shift
for dir in "$w/spool" "$w/log"; do mount --bind "$dir" "$dir"; done
findmnt -rno TARGET | while read -r m; do
  case $m in
    /proc | /proc/* | /sys | /sys/* | /dev | /dev/* | "$w"/spool | "$w"/log) ;;
    *) mount -o remount,bind,ro "$(printf '%b' "$m")" 2>/dev/null || true ;;
  esac
done
mount -t tmpfs tmpfs /tmp
touch /etc/sandbox-test 2>/dev/null && { echo "the system is writable"; exit 99; }
exec setpriv --reuid=ftn --regid=ftn --init-groups --no-new-privs "$@"
SCRIPT
}

# run pack|unpack: the ExecStart line of that service, with the program
# and the configuration of the temporary tree.
run() {
  local line
  line=$(sed -n 's/^ExecStart=//p' "$SRC/packaging/systemd/bundor-$1.service")
  line=${line/#\/usr\/bin\/bundor /$W/etc/bundor }
  line=${line/ -C\/etc\/ftn\/bundor.ctl / -C$W/etc/bundor.ctl }
  # shellcheck disable=SC2086
  sandboxed $line >"$W/$1.out" 2>&1 ||
    fail "\"$line\" in the sandbox exited with $?: $(cat "$W/$1.out")"
}

run pack
bundles=$(find "$W/spool/outb" -maxdepth 1 -type f -name '*.[mtwfs][ouehra][0-9]')
[ "$(printf '%s\n' "$bundles" | grep -c .)" -eq 1 ] ||
  fail "PACK made no bundle: $(find "$W" -type f)"
[ -z "$(ls "$W/spool/pkt-out")" ] || fail "PACK left the packet"
[ -z "$bundles" ] || mv $bundles "$W/spool/inb/"
run unpack
delivered=$(find "$W/spool/pkt-in" -maxdepth 1 -name '*.pkt' 2>/dev/null)
[ -n "$delivered" ] && cmp -s "$packet" $delivered ||
  fail "UNPACK did not deliver the packet: $(find "$W" -type f)"
[ -s "$W/log/bundor.log" ] || fail "no log in the log directory"

[ $status -eq 0 ] && echo "PASS: the default configuration packs and unpacks in the sandbox"
exit $status
