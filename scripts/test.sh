#!/bin/sh
# Builds Bundor and runs the whole test suite.
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
bundor_install_packages
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..
# The same suite under AddressSanitizer/UBSan, and the program under valgrind.
./scripts/test-sanitize.sh
# The readers of outside input under libFuzzer, for a bounded time.
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" ./scripts/fuzz.sh
# The Windows build (mingw-w64), its tests under Wine.
./scripts/test-windows.sh
