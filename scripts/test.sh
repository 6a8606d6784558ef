#!/bin/sh
# Builds Bundor and runs the whole test suite.
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
bundor_install_packages
# The build the tests run on is the one the Debian package is made of
# (Debian's build flags): the package costs no second build.
./scripts/package.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUNDOR_TESTS=ON
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..
# The package checked, installed, and the mail flow with the installed program.
./scripts/test-package.sh build
# The same suite under AddressSanitizer/UBSan, and the program under valgrind.
./scripts/test-sanitize.sh
# The readers of outside input under libFuzzer, for a bounded time.
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" ./scripts/fuzz.sh
# The Windows build (mingw-w64), its tests under Wine.
./scripts/test-windows.sh
