#!/bin/sh
# Builds Bundor and runs it on a small FTN system laid out in a temporary
# directory from the shipped examples.
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
bundor_install_packages
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target bundor
./build/bundor || true
