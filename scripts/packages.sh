# The Debian packages that building, testing and the demo need. Sourced by
# the other scripts; installs what is missing (as root, or through sudo).
BUNDOR_PACKAGES="cmake make g++ libgtest-dev zip unzip arj arc p7zip-full \
lhasa unrar-free crashmail binkd clang libclang-rt-14-dev valgrind groff-base \
strace"

bundor_install_packages() {
  missing=""
  for p in $BUNDOR_PACKAGES "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  if [ "$(id -u)" = 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y \
      --no-install-recommends $missing
  else
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y \
      --no-install-recommends $missing
  fi
}
