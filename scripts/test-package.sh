#!/bin/sh
# The Debian package: made from a build (default build-deb; the test command
# gives its own), checked (files, dependencies, conffiles, lintian),
# installed on this machine with apt-get (as root, or through sudo), and
# then tested as installed: bundor --version, the user ftn and the log
# directory, systemd-analyze verify on the installed units, and the binkd
# and crashmail mail flow run with /usr/bin/bundor and /etc/ftn/compress.cfg,
# and the demo with /usr/bin/bundor.
#
# Usage: scripts/test-package.sh [BUILD_DIR [CMAKE_ARGS...]]
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
./scripts/package.sh "$@"
dir=${1:-build-deb}
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
deb=$(ls "$dir"/bundor_*.deb)
echo "== $deb"
tests/package/deb.sh "$deb"
# An edited /etc/ftn/bundor.ctl stays as it is, without a question.
bundor_apt_get install -y --reinstall -o Dpkg::Options::=--force-confdef \
  -o Dpkg::Options::=--force-confold "$deb"
/usr/bin/bundor --version
getent passwd ftn >/dev/null || { echo "FAIL: no user ftn"; exit 1; }
[ "$(stat -c %U /var/log/ftn)" = ftn ] || { echo "FAIL: /var/log/ftn is not ftn's"; exit 1; }
# The installed units with the installed program, where systemd looks.
out=$(systemd-analyze verify --man=no /lib/systemd/system/bundor-pack.service \
  /lib/systemd/system/bundor-pack.timer /lib/systemd/system/bundor-unpack.service \
  /lib/systemd/system/bundor-unpack.path /lib/systemd/system/bundor-unpack.timer 2>&1) &&
  [ -z "$out" ] || { echo "FAIL: systemd-analyze verify: $out"; exit 1; }
echo "PASS: the installed units verify"
MAILFLOW_COMPRESS=/etc/ftn/compress.cfg tests/mailflow/mailflow.sh /usr/bin/bundor BSO deliver
BUNDOR_PROGRAM=/usr/bin/bundor ./scripts/demo.sh
