#!/bin/bash
# The documents say what the program does: the configuration examples of
# the README, of bundor.ctl(5) and the shipped etc/bundor.ctl name the same
# files and directories and are accepted by the real program; the usage
# text of bundor(1) is the program's own; no document names a path of
# another layout.
#
# Usage: docs_agree.sh BUNDOR
# Exit codes: 0 passed, 1 failed.

set -u
BUNDOR=${1:?usage: docs_agree.sh BUNDOR}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
W=$(mktemp -d "${TMPDIR:-/tmp}/docs.XXXXXX") || exit 1
trap 'rm -rf "$W"' EXIT
status=0

fail() {
  printf 'FAIL: %s\n' "$*"
  status=1
}

# The README's example of a small node: its first indented block that
# starts with MAINADDRESS.
awk '/^    MAINADDRESS/ { on = 1 } on && /^$/ { exit }
     on { sub(/^    /, ""); print }' "$SRC/README.md" >"$W/readme.ctl"
# The example of bundor.ctl(5): the .EX block that holds MAINADDRESS.
awk '/^\.EX/ { block = ""; on = 1; next }
     /^\.EE/ { if (block ~ /MAINADDRESS/) { printf "%s", block; exit } on = 0 }
     on { block = block $0 "\n" }' "$SRC/man/bundor.ctl.5" |
  sed 's/\\-/-/g' >"$W/man.ctl"
grep -v '^;' "$SRC/etc/bundor.ctl" | grep -v '^$' >"$W/etc.ctl"

# The lines that name files and directories, and the default flavour.
settings() {
  grep -E '^(LOGFILE|COMPRESSFILE|INCOMINGDIR|UNPACKDIR|PKTDIR|BSOROOT|DOMAIN|DEFAULTFLAVOUR)[[:space:]]' "$1" |
    tr -s ' \t' ' ' | sort
}
for doc in readme man etc; do
  [ -s "$W/$doc.ctl" ] || fail "no configuration example found in the $doc"
done
settings "$W/etc.ctl" >"$W/etc.set"
for doc in readme man; do
  settings "$W/$doc.ctl" >"$W/$doc.set"
  diff -u "$W/etc.set" "$W/$doc.set" >"$W/$doc.diff" ||
    fail "the $doc example and etc/bundor.ctl differ: $(cat "$W/$doc.diff")"
done

# Each example, moved into a temporary tree as an installer would lay it
# out, is accepted and runs without a "!" line.
for doc in readme man etc; do
  root=$W/root-$doc
  mkdir -p "$root/etc/ftn" "$root/var/log/ftn"
  cp "$SRC/etc/compress.cfg" "$root/etc/ftn/compress.cfg"
  sed -e "s|/var/|$root/var/|g; s|/etc/ftn/|$root/etc/ftn/|g" \
    "$W/$doc.ctl" >"$root/etc/ftn/bundor.ctl"
  # The installer makes the configured directories; a missing one is told.
  awk 'toupper($1) ~ /^(INCOMINGDIR|UNPACKDIR|PKTDIR|BSOROOT|LBSOROOT|TBOXES|LONGBOXES|TLBOXES)$/ { print $2 }' \
    "$root/etc/ftn/bundor.ctl" | while read -r d; do mkdir -p "$d"; done
  out=$("$BUNDOR" "-C$root/etc/ftn/bundor.ctl" UNPACK PACK 2>&1 | tr -d '\r')
  rc=$?
  [ $rc -eq 0 ] || fail "the $doc example is refused ($rc): $out"
  case $out in
    *"Nothing to pack."*) ;;
    *) fail "the $doc example did not run PACK: $out" ;;
  esac
  if printf '%s\n' "$out" | grep -q '^! '; then
    fail "the $doc example gives a problem line: $out"
  fi
done

# bundor(1) shows the usage text that the program prints.
awk '/^\.EX/ { on = 1; next } /^\.EE/ { if (on == 2) exit; on = 0 }
     on && /^syntax: bundor/ { on = 2 } on == 2 { print }' "$SRC/man/bundor.1" |
  sed 's/\\-/-/g; s/\\e/\\/g' >"$W/man-usage"
"$BUNDOR" --help | tr -d '\r' | sed '1,2d' | sed '$d' >"$W/usage"
diff -u "$W/usage" "$W/man-usage" >"$W/usage.diff" ||
  fail "bundor(1) shows another usage text: $(cat "$W/usage.diff")"

# One layout everywhere: Debian's binkd reads binkd.cfg, and the
# configuration lives in /etc/ftn.
for file in README.md man/bundor.1 man/bundor.ctl.5 man/compress.cfg.5 \
            etc/bundor.ctl \
            etc/compress.cfg scripts/demo.sh; do
  if grep -n -e 'binkd\.conf' -e '/etc/bundor' "$SRC/$file"; then
    fail "$file names binkd.conf or /etc/bundor"
  fi
done

[ $status -eq 0 ] && echo "PASS: the documents agree"
exit $status
