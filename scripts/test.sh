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
