#!/bin/bash
# The systemd units: each passes `systemd-analyze verify` (offline, in a
# root of their own that holds the program as /usr/bin/bundor, since the
# machine need not run systemd), and they agree with the default
# /etc/ftn/bundor.ctl: the path unit watches its INCOMINGDIR, the services
# read it and may write every directory it names. Each check is also run
# on a broken copy of the units, which it must refuse.
#
# Usage: units.sh BUNDOR [UNIT_DIR]
#   UNIT_DIR  the units to check (default: those of the source tree)
# Exit codes: 0 passed, 1 failed, 77 skipped (no systemd-analyze).

set -u
BUNDOR=${1:?usage: units.sh BUNDOR [UNIT_DIR]}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
UNITS=${2:-$SRC/packaging/systemd}
CTL=$SRC/etc/bundor.ctl
NAMES="bundor-pack.service bundor-pack.timer bundor-unpack.service
bundor-unpack.path bundor-unpack.timer"
W=$(mktemp -d "${TMPDIR:-/tmp}/units.XXXXXX") || exit 1
trap 'rm -rf "$W"' EXIT
status=0

fail() {
  printf 'FAIL: %s\n' "$*"
  status=1
}

command -v systemd-analyze >/dev/null 2>&1 || {
  echo "SKIP: systemd-analyze is not installed (Debian package systemd)"
  exit 77
}

# verify UNIT-DIR: systemd-analyze verify of every unit, in a root made of
# the system's own units, the program and UNIT-DIR; anything it says fails.
verify() {
  local root=$W/root name out
  rm -rf "$root"
  mkdir -p "$root/usr/bin" "$root/lib/systemd/system" || return 1
  cp -a /lib/systemd/system/. "$root/lib/systemd/system/" 2>/dev/null
  cp "$BUNDOR" "$root/usr/bin/bundor" || return 1
  cp -a "$1/." "$root/lib/systemd/system/" || return 1
  for name in $NAMES; do
    [ -f "$1/$name" ] || { echo "$name is missing"; return 1; }
  done
  # shellcheck disable=SC2086
  out=$(systemd-analyze verify --man=no --root="$root" $NAMES 2>&1) &&
    [ -z "$out" ] || { printf '%s\n' "$out"; return 1; }
}

# value FILE KEY: the values of KEY= in FILE, one per line, an empty
# assignment forgetting the ones before it (as systemd reads lists).
value() {
  awk -v key="$2" -F= '$1 == key {
      v = substr($0, length(key) + 2)
      if (v == "") { n = 0; next }
      count = split(v, words, " ")
      for (i = 1; i <= count; i++) list[++n] = words[i] }
    END { for (i = 1; i <= n; i++) print list[i] }' "$1"
}

# ctl KEY: the value of KEY in the default configuration.
ctl() {
  awk -v key="$1" 'toupper($1) == key { print $2; exit }' "$CTL"
}

# within DIR WRITABLE...: DIR is one of WRITABLE or below one of them.
within() {
  local dir=${1%/} w
  shift
  for w in "$@"; do
    w=${w#-}
    w=${w%/}
    case $dir/ in "$w"/*) return 0 ;; esac
  done
  return 1
}

# agree UNIT-DIR: the units and the default configuration agree.
agree() {
  local d=$1 inbound writable dir kind setting bad=0
  inbound=$(value "$d/bundor-unpack.path" PathChanged)
  [ "$inbound" = "$(ctl INCOMINGDIR)" ] || {
    echo "bundor-unpack.path watches \"$inbound\", INCOMINGDIR is $(ctl INCOMINGDIR)"
    bad=1
  }
  [ -z "$(value "$d/bundor-unpack.path" Unit)" ] ||
    [ "$(value "$d/bundor-unpack.path" Unit)" = bundor-unpack.service ] || {
    echo "bundor-unpack.path starts another unit"
    bad=1
  }
  mapfile -t writable < <(value "$d/bundor-.service.d/directories.conf" ReadWritePaths)
  for dir in "$inbound" "$(ctl UNPACKDIR)" "$(ctl PKTDIR)" "$(ctl BSOROOT)"; do
    within "$dir" "${writable[@]}" || {
      echo "the services may not write $dir (ReadWritePaths: ${writable[*]})"
      bad=1
    }
  done
  for kind in pack unpack; do
    [ "$(value "$d/bundor-$kind.service" User)" = ftn ] || {
      echo "bundor-$kind.service does not run as ftn"
      bad=1
    }
    case " $(value "$d/bundor-$kind.service" ExecStart | tr '\n' ' ')" in
      *" /usr/bin/bundor -q -C/etc/ftn/bundor.ctl ${kind^^} ") ;;
      *) echo "bundor-$kind.service does not run bundor -q -C/etc/ftn/bundor.ctl ${kind^^}"
         bad=1 ;;
    esac
    for setting in Type=oneshot NoNewPrivileges=yes ProtectSystem=strict \
                   PrivateTmp=yes; do
      [ "$(value "$d/bundor-$kind.service" "${setting%%=*}")" = "${setting#*=}" ] || {
        echo "bundor-$kind.service lacks $setting"
        bad=1
      }
    done
    [ "/var/log/$(value "$d/bundor-$kind.service" LogsDirectory)" = "$(dirname "$(ctl LOGFILE)")" ] || {
      echo "bundor-$kind.service does not make the directory of LOGFILE writable"
      bad=1
    }
  done
  return $bad
}

# The units as shipped pass both checks.
out=$(verify "$UNITS") || fail "systemd-analyze verify: $out"
out=$(agree "$UNITS") || fail "the units and etc/bundor.ctl disagree: $out"

# Broken copies are refused: a misspelt key, a path unit watching another
# directory, a drop-in that leaves the inbound read-only.
broken() {  # name sed-script file
  rm -rf "$W/$1"
  cp -a "$UNITS" "$W/$1"
  sed -i "$2" "$W/$1/$3"
}
broken typo 's/^ProtectSystem=/ProtectSistem=/' bundor-pack.service
verify "$W/typo" >/dev/null && fail "verify accepted a misspelt key"
broken inbound 's|^PathChanged=.*|PathChanged=/var/spool/ftn/inbound|' bundor-unpack.path
agree "$W/inbound" >/dev/null && fail "a path unit watching another directory passed"
broken readonly 's|^ReadWritePaths=.*|ReadWritePaths=/var/spool/ftn/outb|' bundor-.service.d/directories.conf
agree "$W/readonly" >/dev/null && fail "a read-only inbound passed"
broken unhardened '/^ProtectSystem=/d' bundor-unpack.service
agree "$W/unhardened" >/dev/null && fail "a service without ProtectSystem passed"

[ $status -eq 0 ] && echo "PASS: the units verify and agree with etc/bundor.ctl"
exit $status
