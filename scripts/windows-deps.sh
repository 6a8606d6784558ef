#!/bin/sh
# Builds the static libraries of the Windows build's built-in engine
# (libarchive with liblzma, libbz2 and zlib, libzip) for one mingw-w64 target from
# Debian's own source packages, into DIR/prefix, which the toolchain files
# search (BUNDOR_WINDOWS_DEPS). Only the libraries, with the readers that
# bundles need; no tools, tests or optional compressors. A second run with
# this script unchanged does nothing.
#
# Usage: scripts/windows-deps.sh TRIPLET DIR   (TRIPLET: x86_64-w64-mingw32
# or i686-w64-mingw32)
set -e
triplet=$1
dir=$2
[ -n "$triplet" ] && [ -n "$dir" ] || {
  echo "usage: $0 TRIPLET DIR" >&2
  exit 2
}
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
prefix=$dir/prefix
key=$(sha256sum "$script" | cut -d' ' -f1)
# Each library is built once per version of this script.
built() { [ "$(cat "$prefix/.$1" 2>/dev/null)" = "$key" ]; }
if built bzip2 && built lzma && built libarchive && built libzip; then
  exit 0
fi

jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2
started=$(date +%s)

# The source package unpacked (with Debian's patches) under $dir/src.
fetch() {
  mkdir -p "$dir/src"
  if ! ls -d "$dir/src/$2"-*/ >/dev/null 2>&1; then
    (cd "$dir/src" && apt-get source -qq "$1" >/dev/null 2>&1) || {
      echo "apt-get source $1 failed" >&2
      exit 1
    }
  fi
  src=$(ls -d "$dir/src/$2"-*/ | head -n 1)
}

write_toolchain() {
  cat >"$dir/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# Configures $src in $dir/build-$1 with the remaining arguments.
configure() {
  name=$1
  shift
  rm -rf "$dir/build-$name"
  cmake -S "$src" -B "$dir/build-$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$dir/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -Wno-dev "$@" >"$dir/build-$name.log" 2>&1 || {
    tail -n 30 "$dir/build-$name.log" >&2
    exit 1
  }
}

build() {
  cmake --build "$dir/build-$1" -j"$jobs" --target "$2" \
    >>"$dir/build-$1.log" 2>&1 || {
    tail -n 30 "$dir/build-$1.log" >&2
    exit 1
  }
}

# libbz2 (bzip2 members of zips and 7z): its seven sources, without its
# makefile's programs and tests.
build_bzip2() {
  fetch bzip2 bzip2
  rm -rf "$dir/build-bzip2"
  mkdir -p "$dir/build-bzip2"
  for c in blocksort huffman crctable randtable compress decompress bzlib; do
    "$triplet-gcc-posix" -O2 -c "$src/$c.c" \
      -o "$dir/build-bzip2/$c.o"
  done
  rm -f "$prefix/lib/libbz2.a"
  "$triplet-ar" rcs "$prefix/lib/libbz2.a" "$dir"/build-bzip2/*.o
  cp "$src/bzlib.h" "$prefix/include/"
}

# liblzma only (7z's LZMA, xz members of zips); not the xz programs.
build_lzma() {
  fetch xz-utils xz-utils
  configure lzma
  build lzma liblzma
  cp "$dir/build-lzma/liblzma.a" "$prefix/lib/liblzma.a"
  cp -r "$src/src/liblzma/api/lzma.h" "$src/src/liblzma/api/lzma" \
    "$prefix/include/"
}

# The static library alone: no tar, cpio or cat, no crypto, no filters
# beyond zlib, libbz2 and liblzma.
build_libarchive() {
  fetch libarchive libarchive
  # Debian's zlib for mingw-w64 uses the C calling convention; said here,
  # because the build cannot run a test program to find out.
  zlib=/usr/$triplet/lib/libz.a
  off=""
  for o in MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO ZSTD LIBXML2 EXPAT \
    PCREPOSIX CNG TAR CPIO CAT XATTR ACL ICONV TEST; do
    off="$off -DENABLE_$o=OFF"
  done
  # shellcheck disable=SC2086
  configure libarchive $off -DENABLE_ZLIB=ON -DENABLE_LZMA=ON \
    -DENABLE_BZip2=ON \
    -DBZIP2_INCLUDE_DIR="$prefix/include" \
    -DBZIP2_LIBRARIES="$prefix/lib/libbz2.a" \
    -DENABLE_WERROR=OFF -DZLIB_LIBRARY="$zlib" \
    -DZLIB_WINAPI=OFF -DZLIB_WINAPI_WITH_LIB="$zlib" \
    -DLIBLZMA_INCLUDE_DIR="$prefix/include" \
    -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" -DPOSIX_REGEX_LIB=NONE
  build libarchive archive_static
  cp "$dir/build-libarchive/libarchive/libarchive.a" "$prefix/lib/" \
    2>/dev/null ||
    cp "$dir/build-libarchive/libarchive/libarchive_static.a" \
      "$prefix/lib/libarchive.a"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" \
    "$prefix/include/"
}

build_libzip() {
  fetch libzip libzip
  configure libzip -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  build libzip zip
  cp "$dir/build-libzip/lib/libzip.a" "$prefix/lib/"
  cp "$src/lib/zip.h" "$dir/build-libzip/zipconf.h" "$prefix/include/"
}

step() {
  built "$1" && return 0
  "build_$1"
  echo "$key" >"$prefix/.$1"
}

. "$(dirname "$script")/packages.sh"
bundor_enable_sources
mkdir -p "$prefix/lib" "$prefix/include"
write_toolchain
step bzip2
step lzma
step libarchive
step libzip
echo "Windows libraries for $triplet built in $(($(date +%s) - started)) s"
