#!/bin/sh
# Builds Bundor and runs it on a small FTN system laid out in a temporary
# directory from the shipped examples: node 2:5020/999 receives a bundle
# and has mail for three nodes, and one run of "bundor UNPACK PACK" handles
# both.
#
# BUNDOR_BUILD_DIR names the build directory (default: build);
# BUNDOR_PROGRAM names a program to run instead of building one (the
# package's /usr/bin/bundor);
# BUNDOR_DEMO_KEEP=1 keeps the temporary system for a closer look.
set -e
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=${BUNDOR_BUILD_DIR:-build}

. scripts/packages.sh
bundor_install_packages
if [ -n "${BUNDOR_PROGRAM:-}" ]; then
  BUNDOR=$BUNDOR_PROGRAM
else
  echo "== Building Bundor in $BUILD"
  cmake -S . -B "$BUILD" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" --target bundor >/dev/null
  BUNDOR=$SRC/$BUILD/bundor
  case $BUILD in /*) BUNDOR=$BUILD/bundor ;; esac
fi

D=$(mktemp -d "${TMPDIR:-/tmp}/bundor-demo.XXXXXX")
if [ -z "${BUNDOR_DEMO_KEEP:-}" ]; then
  trap 'rm -rf "$D"' EXIT
fi
FTN=$D/spool

section() { printf '\n== %s\n' "$*"; }
# Flow files and the log end their lines in CR LF.
show() { tr -d '\r' <"$1" | sed "s/^/${2:-   }/"; }

# The shipped configuration with its paths moved into the temporary
# directory, and with its example FLAVOUR line switched on.
sed -e "s|/var/spool/ftn|$FTN|g" \
    -e "s|/var/log/ftn|$D/log|g" \
    -e "s|/etc/ftn/compress.cfg|$SRC/etc/compress.cfg|" \
    -e 's|^;FLAVOUR CRASH|FLAVOUR CRASH|' \
    etc/bundor.ctl >"$D/bundor.ctl"
mkdir -p "$FTN/pkt-out" "$FTN/inb" "$D/log"
section "A small FTN system in $D"
echo "   node 2:5020/999, configured by bundor.ctl (made from etc/bundor.ctl):"
grep -E '^(MAINADDRESS|DOMAIN|INCOMINGDIR|UNPACKDIR|PKTDIR|BSOROOT|FLAVOUR|DEFAULTARCHIVER)' \
  "$D/bundor.ctl" | sed 's/^/     /'

# netmail FROM TO DIR TEXT: one packet written by crashwrite.
netmail() {
  printf '%s\n' "$4" >"$D/msg.txt"
  crashwrite DIR "$3" FROMADDR "$1" TOADDR "$2" PKTFROMADDR "$1" \
    PKTTOADDR "$2" FROMNAME Sysop TONAME Sysop SUBJECT Demo \
    TEXT "$D/msg.txt" >/dev/null
}

section "The tosser left mail for three nodes in pkt-out"
netmail 2:5020/999 2:5020/1 "$FTN/pkt-out" "Hello, 2:5020/1 (crash)."
netmail 2:5020/999 2:5020/2 "$FTN/pkt-out" "Hello, 2:5020/2."
netmail 2:5020/999 1:106/1 "$FTN/pkt-out" "Hello, zone 1."
ls "$FTN/pkt-out" | sed 's/^/   /'

section "binkd received a bundle from 2:5020/2 into inb"
mkdir "$D/remote"
netmail 2:5020/2 2:5020/999 "$D/remote" "Hello from 2:5020/2."
(cd "$D/remote" && zip -q -j "$FTN/inb/f3a1b2c4.su0" ./*.pkt)
ls "$FTN/inb" | sed 's/^/   /'

section "bundor -C$D/bundor.ctl UNPACK PACK"
# In a pipe there is no progress line: the console shows the log lines.
(cd "$D" && "$BUNDOR" "-C$D/bundor.ctl" UNPACK PACK) |
  sed 's/\r$//; s/^/   /'

section "The log ($D/log/bundor.log)"
show "$D/log/bundor.log"

section "Unpacked packets in pkt-in, for the tosser"
for packet in "$FTN"/pkt-in/*; do
  echo "   ${packet##*/} ($(wc -c <"$packet") bytes)"
done

section "Bundles in the outbound"
for bundle in $(find "$FTN" -type f -path "$FTN/outb*" \
                  -name '*.??[0-9a-z]' ! -name '*.?lo' | sort); do
  echo "   ${bundle#"$FTN"/}:"
  unzip -l "$bundle" | sed '1d; s/^/     /'
done

section "Flow files"
for flow in $(find "$FTN" -type f -name '*.?lo' | sort); do
  echo "   ${flow#"$FTN"/}:"
  show "$flow" "     "
done

if [ -n "${BUNDOR_DEMO_KEEP:-}" ]; then
  section "The system stays in $D"
fi
