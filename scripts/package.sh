#!/bin/sh
# Builds the Debian package bundor_<version>_<arch>.deb with cpack: a build
# with Debian's build flags (dpkg-buildflags) and the package's layout, by
# default a Release build of the program alone in build-deb.
#
# Usage: scripts/package.sh [BUILD_DIR [CMAKE_ARGS...]]
# Prints the path of the package. An existing BUILD_DIR keeps its settings
# (the test command packages the build its tests ran on).
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
bundor_install_packages
dir=${1:-build-deb}
[ $# -eq 0 ] || shift
if [ ! -f "$dir/CMakeCache.txt" ]; then
  set -- -DCMAKE_BUILD_TYPE=Release -DBUNDOR_TESTS=OFF "$@"
fi
cmake -S . -B "$dir" -DBUNDOR_DEBIAN=ON \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/bundor_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/bundor_*.deb
