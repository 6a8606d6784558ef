#!/usr/bin/env bash
# What it costs to put each bundle on disk before its packet is erased.
#
#   bench/sync_cost.sh [-b path/to/bundor] [-d directory] [-r repetitions]
#
# 1. sync_cost.cc: the update PACK makes for every packet (copy beside the
#    bundle, the archiver's append, rename over the bundle) without and with
#    the fsync of the copy and of its directory, for bundles of 16 KiB to
#    4 MiB, in the directory given (default: a fresh one under /var/tmp, on
#    the disk a real outbound would use; /tmp is often memory).
# 2. With -b: PACK of 200 packets for 10 nodes with zip, wall time per
#    packet, for the figure the fsync adds to.
# Needs a C++ compiler; zip for 2.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundor=""
dir=""
reps=50
while getopts "b:d:r:" opt; do
  case $opt in
    b) bundor=$OPTARG ;;
    d) dir=$OPTARG ;;
    r) reps=$OPTARG ;;
    *) echo "usage: $0 [-b bundor] [-d dir] [-r reps]" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d "${dir:-/var/tmp}/sync_cost.XXXXXX")
trap 'rm -rf "$work"' EXIT

${CXX:-c++} -O2 -std=c++17 -o "$work/sync_cost" "$here/sync_cost.cc"
mkdir "$work/d"
echo "file system: $(df -T "$work" | awk 'NR==2 {print $2}')"
"$work/sync_cost" "$work/d" "$reps" 16 256 4096

if [ -n "$bundor" ]; then
  mkdir -p "$work/pkt" "$work/ftn" "$work/in"
  cat >"$work/bundor.ctl" <<CTL
MAINADDRESS 2:5020/1
COMPRESSFILE $(dirname "$here")/etc/compress.cfg
INCOMINGDIR $work/in
PKTDIR $work/pkt
LOGFILE $work/bundor.log
BSOROOT $work/ftn
DOMAIN fidonet 2 #outbound
DEFAULTARCHIVER ZIP
QUIET YES
CTL
  for i in $(seq 1 200); do
    node=$(( i % 10 + 2 ))
    # A 58-byte type 2 header for 2:5020/<node>, then 2 KiB of body.
    {
      printf '\x01\x00'; printf "\\x$(printf %02x $node)\\x00"
      head -c 18 /dev/zero; printf '\x9c\x13'; head -c 24 /dev/zero
      printf '\x02\x00\x00\x00\x00\x00'; head -c 4 /dev/zero
      head -c 2048 /dev/urandom | base64
    } >"$work/pkt/$(printf %08x "$i").pkt"
  done
  start=$(date +%s%N)
  "$bundor" "-C$work/bundor.ctl" PACK >/dev/null
  end=$(date +%s%N)
  echo "PACK of 200 packets for 10 nodes with zip:" \
       "$(( (end - start) / 200000 )) µs per packet" \
       "($(ls "$work/pkt" | wc -l) left)"
fi
