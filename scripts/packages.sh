# The Debian packages that building, testing and the demo need: the one list,
# sourced by the other scripts and by CI; installs what is missing (as root,
# or through sudo).
BUNDOR_PACKAGES="cmake make g++ libgtest-dev zip unzip arj arc p7zip-full \
lhasa unrar-free crashmail binkd ifcico clang libclang-rt-14-dev valgrind groff-base \
strace procps dpkg-dev file lintian systemd libarchive-dev libzip-dev \
faketime libfaketime"
# The cross compilers and Wine of the Windows build and its tests, and zlib
# for the libraries scripts/windows-deps.sh builds from Debian's sources.
BUNDOR_WINDOWS_PACKAGES="g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 \
libz-mingw-w64-dev"

# Runs apt-get with the arguments, as root or through sudo. While another
# package manager run holds the lock (an unattended upgrade after boot, apt
# in another terminal), it waits and says so, for at most BUNDOR_APT_WAIT
# seconds (default 900), trying again every BUNDOR_APT_POLL seconds.
bundor_apt_get() {
  _limit=${BUNDOR_APT_WAIT:-900}
  _deadline=$(($(date +%s) + _limit))
  _sudo=""
  [ "$(id -u)" = 0 ] || _sudo=sudo
  _err=$(mktemp) || return 1
  _told=""
  while :; do
    if $_sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$_err"; then
      cat "$_err" >&2
      rm -f "$_err"
      return 0
    fi
    if ! grep -q -e 'Could not get lock' -e 'Unable to lock' \
         -e 'Unable to acquire the dpkg frontend lock' "$_err"; then
      cat "$_err" >&2
      rm -f "$_err"
      return 1
    fi
    if [ "$(date +%s)" -ge "$_deadline" ]; then
      cat "$_err" >&2
      echo "The package manager is still busy after ${_limit} s: another" \
        "apt or dpkg run holds its lock. Run this again when it has ended." >&2
      rm -f "$_err"
      return 1
    fi
    if [ -z "$_told" ]; then
      echo "Another apt or dpkg run holds the package manager's lock;" \
        "waiting for it to end (at most ${_limit} s)..." >&2
      _told=1
    fi
    sleep "${BUNDOR_APT_POLL:-5}"
  done
}

bundor_install_packages() {
  missing=""
  for p in $BUNDOR_PACKAGES "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  bundor_apt_get update &&
    bundor_apt_get install -y --no-install-recommends $missing
}

# apt-get source needs deb-src entries; when the machine has none, they are
# made from Debian's own deb entries (debian.sources, sources.list), for
# the same suites, and the package lists are read again.
bundor_enable_sources() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list \
    /etc/apt/sources.list.d/ && return 0
  _sudo=""
  [ "$(id -u)" = 0 ] || _sudo=sudo
  _list=/etc/apt/sources.list.d/debian.sources
  if [ -f "$_list" ]; then
    sed 's/^Types:.*/Types: deb-src/' "$_list" |
      $_sudo tee /etc/apt/sources.list.d/bundor-deb-src.sources >/dev/null
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      $_sudo tee /etc/apt/sources.list.d/bundor-deb-src.list >/dev/null
  fi
  bundor_apt_get update
}
