#!/bin/bash
# The Debian package as built: its files, its dependencies (one for every
# shared library the program needs, found from the program itself), the
# recommended and suggested archivers, the conffiles and their contents, the
# version the program prints, and lintian without an error or a warning.
#
# Usage: deb.sh PACKAGE.deb
# Exit codes: 0 passed, 1 failed.

set -u
DEB=${1:?usage: deb.sh PACKAGE.deb}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
W=$(mktemp -d "${TMPDIR:-/tmp}/deb.XXXXXX") || exit 1
trap 'rm -rf "$W"' EXIT
status=0

fail() {
  printf 'FAIL: %s\n' "$*"
  status=1
}

dpkg-deb -x "$DEB" "$W/root" && dpkg-deb -e "$DEB" "$W/control" ||
  { echo "FAIL: $DEB is no Debian package"; exit 1; }
field() { dpkg-deb -f "$DEB" "$1"; }

# The files, and nothing else.
cat >"$W/files.expected" <<'LIST'
/etc/ftn/bundor.ctl
/etc/ftn/compress.cfg
/lib/systemd/system/bundor-.service.d/directories.conf
/lib/systemd/system/bundor-pack.service
/lib/systemd/system/bundor-pack.timer
/lib/systemd/system/bundor-unpack.path
/lib/systemd/system/bundor-unpack.service
/lib/systemd/system/bundor-unpack.timer
/usr/bin/bundor
/usr/share/doc/bundor/changelog.gz
/usr/share/doc/bundor/copyright
/usr/share/doc/bundor/examples/bundor.ctl
/usr/share/doc/bundor/examples/compress.cfg
/usr/share/man/man1/bundor.1.gz
/usr/share/man/man5/bundor.ctl.5.gz
/usr/share/man/man5/compress.cfg.5.gz
LIST
(cd "$W/root" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort) >"$W/files"
diff -u "$W/files.expected" "$W/files" >"$W/files.diff" ||
  fail "the package holds other files: $(cat "$W/files.diff")"

# The configuration files are conffiles and are the shipped examples.
printf '/etc/ftn/bundor.ctl\n/etc/ftn/compress.cfg\n' >"$W/conffiles.expected"
diff -u "$W/conffiles.expected" "$W/control/conffiles" >"$W/conffiles.diff" ||
  fail "other conffiles: $(cat "$W/conffiles.diff")"
for f in bundor.ctl compress.cfg; do
  cmp -s "$SRC/etc/$f" "$W/root/etc/ftn/$f" || fail "/etc/ftn/$f is not etc/$f"
  cmp -s "$SRC/etc/$f" "$W/root/usr/share/doc/bundor/examples/$f" ||
    fail "examples/$f is not etc/$f"
done
for f in "$SRC"/packaging/systemd/*.service "$SRC"/packaging/systemd/*.timer \
         "$SRC"/packaging/systemd/*.path "$SRC"/packaging/systemd/*/*; do
  cmp -s "$f" "$W/root/lib/systemd/system/${f#"$SRC"/packaging/systemd/}" ||
    fail "the package's ${f##*/} is not the source's"
done

# One dependency for each shared library the program needs: the package
# that holds the library on this machine.
depends=$(field Depends)
for lib in $(objdump -p "$W/root/usr/bin/bundor" | awk '$1 == "NEEDED" { print $2 }'); do
  path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib { print $NF; exit }')
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || { fail "no package holds $lib"; continue; }
  case ", $depends," in
    *", $owner "* | *", $owner,"*) ;;
    *) fail "Depends ($depends) lacks $owner for $lib" ;;
  esac
done
case ", $depends," in *", adduser,"* | *", adduser "*) ;; *) fail "Depends lacks adduser" ;; esac
[ "$(field Recommends)" = "zip, unzip" ] || fail "Recommends: $(field Recommends)"
[ "$(field Suggests)" = "arj, arc, p7zip-full, lhasa" ] || fail "Suggests: $(field Suggests)"

# The version is the one the program prints, in Debian's spelling.
printed=$("$W/root/usr/bin/bundor" --version | tr -d '\r' | sed -n 's/^Bundor v//p')
[ "$(field Version)" = "$(printf '%s' "$printed" | sed 's/\([0-9]\)\([a-z]\)/\1~\2/')" ] ||
  fail "Version $(field Version), the program prints $printed"
[ "$(field Package)" = bundor ] || fail "Package: $(field Package)"
case ${DEB##*/} in
  "bundor_$(field Version)_$(field Architecture).deb") ;;
  *) fail "the file is called ${DEB##*/}" ;;
esac
for script in postinst prerm postrm; do
  sh -n "$W/control/$script" || fail "$script is no shell script"
done

# lintian: no error and no warning.
lintian --fail-on error,warning "$DEB" >"$W/lintian" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$W/lintian")"

[ $status -eq 0 ] && echo "PASS: the package holds what it should"
exit $status
