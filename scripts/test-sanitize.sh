#!/bin/sh
# Runs the whole test suite built with AddressSanitizer and UBSan, then runs
# the real program under valgrind on real bundles and on its error paths.
# Fails on any sanitizer report, any valgrind error or leak, and any
# "Memory leak" report of the program itself.
#
#   ASAN_BUILD_DIR   sanitizer build tree (default: build-asan)
#   PLAIN_BUILD_DIR  plain build tree for the valgrind run (default: build)
#   SKIP_ASAN=1      only the valgrind run
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/packages.sh
bundor_install_packages valgrind
jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2

asan_dir=${ASAN_BUILD_DIR:-build-asan}
plain_dir=${PLAIN_BUILD_DIR:-build}

if [ "${SKIP_ASAN:-0}" != 1 ]; then
  echo "== sanitizer build in $asan_dir"
  cmake -S . -B "$asan_dir" -DCMAKE_BUILD_TYPE=Debug -DBUNDOR_SANITIZE=ON \
    >/dev/null
  cmake --build "$asan_dir" -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan_dir" --output-on-failure -j"$jobs"
fi

echo "== valgrind run of $plain_dir/bundor"
cmake -S . -B "$plain_dir" >/dev/null
cmake --build "$plain_dir" -j"$jobs" --target bundor
bundor="$root/$plain_dir/bundor"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# vg <name> <expected exit code> <args...>: runs the program in $work under
# valgrind and checks the exit code, valgrind's verdict and the output.
vg() {
  name=$1
  expected=$2
  shift 2
  set +e
  (cd "$work/run" && valgrind -q --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible \
    --log-file="$work/vg.$name" "$bundor" "$@" >"$work/out.$name" 2>&1)
  rc=$?
  set -e
  if [ "$rc" != "$expected" ] || [ -s "$work/vg.$name" ] ||
     grep -q "Memory leak" "$work/out.$name"; then
    echo "FAIL valgrind $name: exit code $rc (expected $expected)"
    cat "$work/vg.$name" "$work/out.$name"
    failures=$((failures + 1))
  else
    echo "ok   valgrind $name"
  fi
}

# packet <path> <zone> <net> <node> <body>: a Type 2+ packet header with
# the destination fields and a body.
packet() {
  python3 - "$@" <<'EOF'
import struct, sys
path, zone, net, node, body = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
h = bytearray(58)
struct.pack_into('<hhhhhhhhhhhh', h, 0, 1, node, 2026, 0, 1, 12, 0, 0, 0, 2, 5020, net)
h[44:46] = struct.pack('<H', 1)  # capability word of a Type 2+ header
struct.pack_into('<hhhh', h, 46, 2, zone, 0, 0)
open(path, 'wb').write(bytes(h) + body.encode() + b'\0\0')
EOF
}

mkdir -p "$work/run" "$work/pkt" "$work/in" "$work/unpacked" "$work/ftn"
cp etc/compress.cfg "$work/compress.cfg"
cat >"$work/bundor.ctl" <<EOF
MAINADDRESS 2:5020/1
COMPRESSFILE $work/compress.cfg
INCOMINGDIR $work/in
UNPACKDIR $work/unpacked
PKTDIR $work/pkt
LOGFILE $work/bundor.log
BSOROOT $work/ftn
DOMAIN fidonet 2,1,3,4,5,6 #outbound
DEFAULTDOMAIN fidonet
DEFAULTARCHIVER ZIP
DEFAULTFLAVOUR NORMAL
QUIET YES
EOF
printf 'MAINADDRESS 2:5020/1\nNOSUCHKEYWORD 1\n' >"$work/bad.ctl"
head -c 4096 /dev/urandom >"$work/garbage.ctl"

packet "$work/pkt/00000001.pkt" 2 5020 2 "first"
packet "$work/pkt/00000002.pkt" 2 5020 2 "second"
packet "$work/pkt/00000003.pkt" 1 1 1 "third"

vg usage 255
vg missing-config 255 "-C$work/none.ctl" PACK
vg bad-config 255 "-C$work/bad.ctl" PACK
vg garbage-config 255 "-C$work/garbage.ctl" PACK
vg nothing-to-unpack 0 "-C$work/bundor.ctl" UNPACK
vg pack 0 "-C$work/bundor.ctl" PACK
if [ -n "$(ls "$work/pkt")" ]; then
  echo "FAIL valgrind pack: packets left: $(ls "$work/pkt")"
  failures=$((failures + 1))
fi
# The bundles PACK made arrive at the next node; one more is garbage.
n=0
for b in $(find "$work/ftn" -type f -name '*.??[0-9]'); do
  n=$((n + 1))
  cp "$b" "$work/in/0000000$n.mo0"
done
# Random bytes behind a fixed start: a random first byte would be taken for
# an ARC bundle (signature 1A) once in 256 runs and left as still arriving.
{
  printf 'not a bundle'
  head -c 288 /dev/urandom
} >"$work/in/0000beef.tu0"
vg unpack 0 "-C$work/bundor.ctl" UNPACK
for p in 00000001 00000002 00000003; do
  if [ ! -f "$work/unpacked/$p.pkt" ]; then
    echo "FAIL valgrind unpack: $p.pkt not extracted"
    failures=$((failures + 1))
  fi
done
if [ ! -f "$work/in/0000beef.bad" ]; then
  echo "FAIL valgrind unpack: garbage bundle not set aside"
  failures=$((failures + 1))
fi
vg pack-unpack-empty 0 "-C$work/bundor.ctl" UNPACK PACK

if [ "$failures" != 0 ]; then
  echo "$failures valgrind check(s) failed"
  exit 1
fi
echo "valgrind: all runs clean"
