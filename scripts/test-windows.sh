#!/bin/sh
# Builds Bundor for Windows with the mingw-w64 cross compilers and runs the
# Windows tests under Wine: build-win64 (x86_64, with tests) and build-win32
# (i686, the program only). Runs headless: Wine needs no display here.
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
bundor_install_packages $BUNDOR_WINDOWS_PACKAGES

jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2

# Wine without its debug chatter, and without the offers to install Mono and
# Gecko (which would wait for somebody to click).
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG WINEDLLOVERRIDES

# The Windows programs must need nothing but the system's own DLLs
# (ADVAPI32 for the random numbers of libzip's temporary names).
check_imports() {
  imports=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
  for dll in $imports; do
    case "$dll" in
      KERNEL32.dll|msvcrt.dll|ADVAPI32.dll) ;;
      *) echo "$2 needs $dll"; exit 1 ;;
    esac
  done
}

# libarchive, liblzma, libbz2 and libzip from Debian's sources, once per
# build tree; the two at once, since their configure checks run one by one.
bundor_enable_sources
scripts/windows-deps.sh i686-w64-mingw32 build-win32/deps &
deps32=$!
scripts/windows-deps.sh x86_64-w64-mingw32 build-win64/deps || {
  wait $deps32
  exit 1
}
wait $deps32

cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUNDOR_TESTS=OFF
cmake --build build-win32 -j"$jobs" --target bundor
check_imports i686-w64-mingw32-objdump build-win32/bundor.exe

cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release
cmake --build build-win64 -j"$jobs"
check_imports x86_64-w64-mingw32-objdump build-win64/bundor.exe

# A Wine prefix of the build tree (the one the tests are registered with),
# set up once before the tests so that no test waits for it.
WINEPREFIX=$(sed -n 's/^BUNDOR_WINEPREFIX:PATH=//p' build-win64/CMakeCache.txt)
export WINEPREFIX
timeout 300 wineboot -i >/dev/null 2>&1 || true

status=0
(cd build-win64 && ctest --output-on-failure -j"$jobs") || status=$?
# Ends this prefix's Wine server and the Wine services it started.
wineserver -k 2>/dev/null || true
exit $status
