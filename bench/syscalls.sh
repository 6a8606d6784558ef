#!/usr/bin/env bash
# Counts the system calls of a PACK run per destination, read with strace:
# Bundor's own (its process alone), the name lookups among them, and what
# each archiver child does before the archiver itself starts.
#
#   bench/syscalls.sh [-b path/to/bundor] [-a path/to/other/bundor]
#                     [-d destinations] [-k packets-per-destination]
#                     [-c compress-file] [-A archiver-name] [-U bundles]
#
# Default: 20 destinations × 1 packet, BSO outbound, the shipped compress
# file and its ZIP block, COMSPEC unset, the syncs on. -a counts another
# build (say, an earlier one) on the same work. -U counts an UNPACK of that
# many zip bundles of one packet each (made by zip) instead, per bundle,
# with directories made and removed among the calls. Needs strace and perl
# (and zip for -U).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(dirname "$here")
bundor="$root_dir/build/bundor"
other=""
dests=20
per=1
compress="$root_dir/etc/compress.cfg"
archiver=ZIP
bundles=""
while getopts "a:b:d:k:c:A:U:" opt; do
  case $opt in
    a) other=$OPTARG ;;
    b) bundor=$OPTARG ;;
    d) dests=$OPTARG ;;
    k) per=$OPTARG ;;
    c) compress=$OPTARG ;;
    A) archiver=$OPTARG ;;
    U) bundles=$OPTARG ;;
    *) echo "usage: $0 [-b bundor] [-a other] [-d dests] [-k packets]" \
         "[-c compress-file] [-A archiver] [-U bundles]" >&2
       exit 2 ;;
  esac
done
command -v strace >/dev/null || { echo "missing: strace" >&2; exit 2; }

work=$(mktemp -d /tmp/bundor-syscalls.XXXXXX)
trap 'rm -rf "$work"' EXIT

# system ROOT: a BSO system with the packets in its PktDir.
system() {
  local r=$1
  mkdir -p "$r/inb" "$r/pkt-in" "$r/pkt-out" "$r/log"
  cat >"$r/bundor.ctl" <<EOF
MAINADDRESS 2:5020/9999
DOMAIN fidonet 2,1,3,4,5,6 #outbound
DEFAULTDOMAIN fidonet
LOGFILE $r/log/bundor.log
COMPRESSFILE $compress
INCOMINGDIR $r/inb
UNPACKDIR $r/pkt-in
PKTDIR $r/pkt-out
MODE BSO
BSOROOT $r
DEFAULTARCHIVER $archiver
DEFAULTFLAVOUR NORMAL
NAMEFORMAT CRC
QUIET YES
EOF
  perl -e '
    my ($dir, $count, $dests) = @ARGV;
    my $body = "\x02\x00" . ("Bench message text. " x 40) . "\x00\x00\x00";
    for my $i (0 .. $count - 1) {
      my $node = 1 + $i % $dests;
      my $h = pack("v v v6 v v v v C C a8 v v v v C C v v v v v a4",
                   1, $node, 2026, 0, 1, 12, 0, 0, 0, 2, 5020, 5020,
                   0, 0, "", 2, 2, 0, 0x100, 0, 0, 1, 2, 2, 0, 0, "");
      open(my $f, ">", sprintf("%s/%08x.pkt", $dir, $i + 1)) or die;
      binmode $f; print $f $h, $body; close $f;
    }' "$r/pkt-out" $((dests * per)) "$dests"
}

# bundle_inbound ROOT: the packets of ROOT's PktDir as zip bundles of one
# packet each in its inbound.
bundle_inbound() {
  local r=$1 p
  for p in "$r"/pkt-out/*.pkt; do
    zip -q -j "$r/inb/$(basename "${p%.pkt}").su0" "$p" && rm "$p"
  done
}

# count NAME BUNDOR: one traced run, then the figures per destination (per
# bundle with -U).
count() {
  local name=$1 program=$2 r="$work/$1" trace="$work/$1.trace"
  local command=PACK items=$((dests)) left=pkt-out
  system "$r"
  if [[ -n $bundles ]]; then
    bundle_inbound "$r"
    command=UNPACK items=$bundles left=inb
  fi
  env -u COMSPEC strace -f -qq -o "$trace" "$program" "-C$r/bundor.ctl" \
    "$command" >/dev/null
  [[ -z $(ls "$r/$left") ]] || { echo "$name: items left" >&2; exit 1; }
  perl -e '
    my ($name, $dests, $trace, $unit) = @ARGV;
    open(my $t, "<", $trace) or die;
    my ($main, %n, %child_sig, %child_failed, $runs, $sig, $failed);
    while (<$t>) {
      my ($pid, $call) = /^(\d+)\s+(?:<\.\.\. )?(\w+)/ or next;
      $main //= $pid;
      if ($pid == $main) {
        next if /resumed>/;
        $n{all}++;
        $n{lookups}++ if $call =~ /^(newfstatat|stat|lstat|access|faccessat2?|statx)$/;
        $n{opens}++ if $call =~ /^open(at)?$/;
        $n{syncs}++ if $call =~ /^(f(data)?sync|syncfs)$/;
        $n{dirs}++ if $call =~ /^(mkdir(at)?|rmdir)$/ ||
                      ($call eq "unlinkat" && /AT_REMOVEDIR/);
        next;
      }
      $child_sig{$pid}++ if $call eq "rt_sigaction";
      next unless $call eq "execve" && !/unfinished/;
      if (/ = -1 /) { $child_failed{$pid}++; next; }
      $runs++;
      $sig += $child_sig{$pid} // 0;
      $failed += $child_failed{$pid} // 0;
    }
    $runs ||= 1;
    printf "%-8s per %s: %6.1f system calls of its own " .
      "(%5.1f name lookups, %4.1f opens, %3.1f syncs, %3.1f directories " .
      "made or removed); per archiver start in the child before the " .
      "archiver: %5.1f rt_sigaction, %4.1f failed execve\n", $name, $unit,
      $n{all} / $dests, $n{lookups} / $dests, $n{opens} / $dests,
      $n{syncs} / $dests, ($n{dirs} // 0) / $dests, $sig / $runs,
      $failed / $runs;
  ' "$name" "$items" "$trace" "$([[ -n $bundles ]] && echo bundle || echo destination)"
}

if [[ -n $bundles ]]; then
  command -v zip >/dev/null || { echo "missing: zip" >&2; exit 2; }
  dests=$bundles per=1
  echo "UNPACK of $bundles zip bundles of one packet each, PATH=$PATH"
else
  echo "PACK of $dests destinations × $per packets, archiver $archiver," \
    "PATH=$PATH"
fi
count bundor "$bundor"
[[ -z $other ]] || count other "$other"
