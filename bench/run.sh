#!/usr/bin/env bash
# Measures Bundor against the cost of the archivers it runs.
#
#   bench/run.sh [-b path/to/bundor] [-a path/to/other/bundor]
#                [-r repetitions] [-l repetitions] [-c repetitions]
#                [-n 1000] [-s "1000 10000 100000"] [-u "1000 10000"]
#                [-P "100x1 50x4"] [-N 100] [-o output-dir] [-S] [-X]
#                [-D destinations] [-G repetitions] [-Z]
#
# 0. Side by side with another packer: ifpack and ifunpack of Debian's
#    ifgate package (installed when missing and apt-get can), on the same
#    work with the same zip -9. PACK of K packets for each of D
#    destinations (-P, "DxK" items), UNPACK of N zip bundles (-N), ifunpack
#    with a toss command that does nothing. Interleaved with Bundor and
#    with the direct loop of Bundor's own commands (below), -c repetitions
#    (default 7), medians. -a adds another build of Bundor (say, an
#    earlier one) to the same rounds; -S adds Bundor run under eatmydata
#    (Debian: eatmydata), which turns its fsync calls into nothing: the
#    difference is what writing bundles and deliveries to disk before a
#    packet or bundle is erased costs (the peer syncs nothing). -X adds
#    Bundor with the shipped ZIP block without its built-in engine (zip
#    run as a program). The direct loops always run zip as a program.
# G. With -G: a bundle of 1 MiB that one destination already has, added to
#    by 20 runs of one packet each, with the built-in engine and with zip
#    run as a program; -G repetitions, interleaved, medians.
# 1. PACK of -n (1,000) packets for 50 destinations with zip, against the
#    direct loop: spawn_loop.cc runs the very same commands, each program
#    started directly with posix_spawnp (no shell, as Bundor starts a
#    simple command), and does nothing else; and against the same loop
#    removing the packets after each command, as every packer must.
# 2. UNPACK of -n zip bundles, against the direct loop of the same unzip
#    commands, and against the loop removing each bundle after its command.
#    Besides wall and processor time, each side's own processor time
#    (self_time.cc: the process itself, not the archivers it starts): the
#    difference is what Bundor does around the archiver runs beyond what
#    the loop does, which a busy machine hardly disturbs.
# 3. Bundor's own cost: PACK at each size of -s and UNPACK at each size of
#    -u (destinations: one per 20 packets) with an archiver that does
#    nothing: the archiver is "true %a %f" and the command interpreter
#    (COMSPEC) a static program that exits at once, so that what is left
#    is Bundor and the bare cost of starting one process per item; time
#    per item and peak memory; -D sets the number of destinations. With -Z
#    the scale runs use the shipped ZIP block (the built-in engine, every
#    sync on) instead: what a sysop's run of that size costs.
#
# The commands of the direct loops are the ones Bundor itself ran, captured
# once through a COMSPEC wrapper. Every measurement is repeated (-r, default
# 3; -l for the sizes from 10,000 on, default 1, as one run of 100,000 takes
# minutes), Bundor and the bare loop interleaved, and the median is
# reported: wall time, and the processor time of the whole run with its
# children (user + system). Bundor runs with COMSPEC unset, as sysops run
# it, so that it starts simple archiver commands without the shell.
# 4. What the file system itself charges per packet as PktDir fills:
#    dir_cost.cc looks up and removes each file of a directory of the
#    smallest and of the largest size of -s.
# Needs bash, perl, a C++ compiler, zip, unzip and /usr/bin/time (Debian:
# time); gnuplot (Debian: gnuplot-nox) draws the scaling plot when it is
# there, ifgate gives the side-by-side part. The default run takes about
# twelve minutes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(dirname "$here")
bundor=""
other=""
reps=3
large_reps=1
peer_reps=7
compare_size=1000
sizes="1000 10000 100000"
unpack_sizes="1000 10000"
peer_pack_work="100x1 50x4"
peer_unpack_size=100
out_dir="$here"
nosync=""
external=""
scale_dests=""
grow_reps=0
scale_cfg=""
while getopts "a:b:c:r:l:n:s:u:P:N:o:SXD:G:Z" opt; do
  case $opt in
    a) other=$OPTARG ;;
    b) bundor=$OPTARG ;;
    c) peer_reps=$OPTARG ;;
    r) reps=$OPTARG ;;
    l) large_reps=$OPTARG ;;
    n) compare_size=$OPTARG ;;
    s) sizes=$OPTARG ;;
    u) unpack_sizes=$OPTARG ;;
    P) peer_pack_work=$OPTARG ;;
    N) peer_unpack_size=$OPTARG ;;
    o) out_dir=$OPTARG ;;
    S) nosync=yes ;;
    X) external=yes ;;
    D) scale_dests=$OPTARG ;;
    G) grow_reps=$OPTARG ;;
    Z) scale_cfg="$root_dir/etc/compress.cfg" ;;
    *) echo "usage: $0 [-b bundor] [-a other-bundor] [-c reps] [-r reps]" \
         "[-l reps] [-n size] [-s sizes] [-u unpack-sizes] [-P DxK...]" \
         "[-N bundles] [-o dir] [-S] [-X] [-D dests] [-G reps] [-Z]" >&2
       exit 2 ;;
  esac
done

for tool in perl c++ zip unzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

if [[ -z $bundor ]]; then
  build="$root_dir/build-bench"
  cmake -S "$root_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DBUNDOR_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target bundor >/dev/null
  bundor="$build/bundor"
fi
bundor=$(cd "$(dirname "$bundor")" && pwd)/$(basename "$bundor")
[[ -z $other ]] || other=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")

# The peer: Debian's ifgate package.
ifpack=/usr/lib/ifmail/ifpack
ifunpack=/usr/lib/ifmail/ifunpack
if [[ ! -x $ifpack && -n $peer_pack_work$peer_unpack_size ]]; then
  echo "installing ifgate (ifpack, ifunpack)"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get install -y ifgate >/dev/null ||
    echo "ifgate could not be installed: no side-by-side figures" >&2
fi

work=$(mktemp -d /tmp/bundor-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [[ -n $nosync ]]; then
  command -v eatmydata >/dev/null || { echo "missing: eatmydata" >&2; exit 2; }
  printf '#!/bin/sh\nexec eatmydata %q "$@"\n' "$bundor" >"$work/bundor-nosync"
  chmod +x "$work/bundor-nosync"
fi
results="$work/results.txt"
# The shipped ZIP block without its built-in engine: zip runs as a program.
external_cfg="$work/compress-external.cfg"
grep -v '^ *BUILTIN' "$root_dir/etc/compress.cfg" >"$external_cfg"
mkdir -p "$out_dir"
c++ -O2 -I"$root_dir/src" -o "$work/spawn_loop" "$here/spawn_loop.cc" \
  "$root_dir/src/support/platform/simple_command.cc"
c++ -O2 -o "$work/dir_cost" "$here/dir_cost.cc"
c++ -O2 -o "$work/self_time" "$here/self_time.cc"
# The interpreter that does nothing but make the bundle that the command
# "true <bundle> <packet>" names when it does not exist yet, as an archiver
# would (PACK erases no packet whose bundle is missing); static where the
# toolchain can, as loading shared libraries would be most of its cost.
cat >"$work/noop.cc" <<'EOF'
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc < 3 || strncmp(argv[2], "true ", 5) != 0) return 0;
  char bundle[4096];
  const char* start = argv[2] + 5;
  const char* end = strchr(start, ' ');
  size_t size = end ? (size_t)(end - start) : strlen(start);
  if (size >= sizeof bundle) return 0;
  memcpy(bundle, start, size);
  bundle[size] = 0;
  int fd = open(bundle, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    if (write(fd, "b", 1) != 1) return 1;
    close(fd);
  }
  return 0;
}
EOF
c++ -O2 -static -o "$work/noop_shell" "$work/noop.cc" 2>/dev/null ||
  c++ -O2 -o "$work/noop_shell" "$work/noop.cc"
: >"$results"

# ---------------------------------------------------------------------------
# Test material.

# gen_packets DIR COUNT DESTINATIONS: Type 2+ packets (58-byte header, one
# small message body) for 2:5020/1 .. 2:5020/DESTINATIONS, round robin.
gen_packets() {
  mkdir -p "$1"
  perl -e '
    my ($dir, $count, $dests) = @ARGV;
    my $body = "\x02\x00" . ("Bench message text. " x 40) . "\x00\x00\x00";
    for my $i (0 .. $count - 1) {
      my $node = 1 + $i % $dests;
      # orig node, dest node, y m d h m s, baud, type 2, orig net, dest net,
      # prod, rev, password, qorig zone, qdest zone, aux net, cw copy,
      # prod hi, rev minor, cw, orig zone, dest zone, orig point, dest point,
      # product data.
      my $h = pack("v v v6 v v v v C C a8 v v v v C C v v v v v a4",
                   1, $node, 2026, 0, 1, 12, 0, 0, 0, 2, 5020, 5020,
                   0, 0, "", 2, 2, 0, 0x100, 0, 0, 1, 2, 2, 0, 0, "");
      my $name = sprintf("%s/%08x.pkt", $dir, $i + 1);
      open(my $f, ">", $name) or die "$name: $!";
      binmode $f;
      print $f $h, $body;
      close $f;
    }' "$@"
}

# gen_opk OUTBOUND COUNT DESTINATIONS: the same packets for ifpack, which
# takes them from one directory per destination (<net><node>.opk) in its
# BSO outbound.
gen_opk() {
  local out=$1 count=$2 dests=$3 tmp="$work/gen" i node
  rm -rf "$tmp" && gen_packets "$tmp" "$count" "$dests"
  for ((i = 0; i < count; i++)); do
    node=$((1 + i % dests))
    mkdir -p "$out/$(printf '%04x%04x' 5020 "$node").opk"
    mv "$tmp/$(printf '%08x' $((i + 1))).pkt" \
      "$out/$(printf '%04x%04x' 5020 "$node").opk/"
  done
}

# gen_zip_bundles DIR COUNT: real zip bundles, one packet each, named with a
# day-code extension as a mailer receives them.
gen_zip_bundles() {
  local dir=$1 count=$2 tmp="$work/gen"
  rm -rf "$tmp" && gen_packets "$tmp" "$count" 50
  mkdir -p "$dir"
  (cd "$tmp" && for p in *.pkt; do
     zip -q -j "$dir/${p%.pkt}.su0" "$p"
   done)
  rm -rf "$tmp"
}

# gen_fake_bundles DIR COUNT: files that carry the zip signature, for the
# archiver that does nothing.
gen_fake_bundles() {
  mkdir -p "$1"
  perl -e 'my ($dir, $n) = @ARGV;
    for my $i (1 .. $n) {
      my $name = sprintf("%s/%08x.su0", $dir, $i);
      open(my $f, ">", $name) or die; print $f "PK\x03\x04", "x" x 60; close $f;
    }' "$@"
}

# write_config ROOT COMPRESSFILE: a BSO system under ROOT.
write_config() {
  local r=$1
  mkdir -p "$r/inb" "$r/pkt-in" "$r/pkt-out" "$r/log"
  cat >"$r/bundor.ctl" <<EOF
MAINADDRESS 2:5020/9999
DOMAIN fidonet 2,1,3,4,5,6 #outbound
DEFAULTDOMAIN fidonet
LOGFILE $r/log/bundor.log
COMPRESSFILE $2
INCOMINGDIR $r/inb
UNPACKDIR $r/pkt-in
PKTDIR $r/pkt-out
MODE BSO
BSOROOT $r
DEFAULTARCHIVER ZIP
DEFAULTFLAVOUR NORMAL
NAMEFORMAT CRC
QUIET YES
EOF
}

# write_ifmail_config ROOT: ifpack and ifunpack on the system in ROOT: the
# same outbound and inbound, zip -9 as Bundor's compress file has it, and a
# toss command that does nothing.
write_ifmail_config() {
  local r=$1
  cat >"$r/ifmail.cfg" <<EOF
logfile $r/log/iflog
debugfile $r/log/ifdebug
verbose 0
address 2:5020/9999
inbound $r/inb
listinbound $r/inb
protinbound $r/inb
outbound $r/outbound
packer /usr/bin/zip -q9 \$F \$P
unzip /usr/bin/unzip -Lojq \$F
iftoss /bin/true
EOF
}

cat >"$work/null.cfg" <<'EOF'
ARCHIVER ZIP
  IDENT 0,504B0304
  ADD true %a %f
  EXTRACT true %a %f
END
EOF

# A COMSPEC that records each command (with the directory it runs in) and
# then runs it as /bin/sh would.
cat >"$work/capture.sh" <<'EOF'
#!/bin/sh
printf '%s\t%s\n' "$PWD" "$2" >>"$BENCH_CAPTURE"
exec /bin/sh -c "$2"
EOF
chmod +x "$work/capture.sh"

# ---------------------------------------------------------------------------
# Measurement.

# timed OUTFILE CMD...: runs CMD, appends "<wall µs> <peak KiB> <cpu µs>
# <own cpu µs>" to OUTFILE: the processor time counts CMD and the children
# it waited for, the own processor time CMD alone (self_time.cc).
timed() {
  local out=$1
  shift
  local start end
  rm -f "$work/self.tmp"
  start=$(date +%s%N)
  /usr/bin/time -f "%M %U %S" -o "$work/time.tmp" \
    "$work/self_time" "$work/self.tmp" "$@" >/dev/null 2>&1 ||
    { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v wall=$(( (end - start) / 1000 )) -v own="$(cat "$work/self.tmp")" '{
    printf "%d %d %d %d\n", wall, $1, ($2 + $3) * 1e6, own }' \
    "$work/time.tmp" >>"$out"
}

# median FILE COLUMN
median() {
  sort -n -k"$2","$2" "$1" | awk -v c="$2" '{v[NR]=$c} END {
    if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2 }'
}

# run_bundor OUTFILE ROOT COMMAND [COMSPEC] [BUNDOR]: the program alone, so
# that its peak memory is what /usr/bin/time reports; COMSPEC unset unless
# one is given.
run_bundor() {
  if [[ -n ${4:-} ]]; then
    timed "$1" env COMSPEC="$4" "${5:-$bundor}" "-C$2/bundor.ctl" "$3"
  else
    timed "$1" env -u COMSPEC "${5:-$bundor}" "-C$2/bundor.ctl" "$3"
  fi
}

# next_root: a new directory for the next system in $root. The systems of
# earlier runs are only removed at the end: ext4 skips inodes freed in the
# last half minute or so when it allocates one, so a tree removed just
# before a run would slow the files that run creates, and more for one side
# of a comparison than for the other.
systems=0
next_root() { systems=$((systems + 1)); root="$work/sys-$systems"; }

# prepare_pack CFG N D / prepare_unpack CFG N KIND: a fresh system in a new
# $root.
prepare_pack() {
  next_root && write_config "$root" "$1" && gen_packets "$root/pkt-out" "$2" "$3"
}
prepare_unpack() {
  next_root && write_config "$root" "$1"
  rmdir "$root/inb" && cp -r "$work/bundles-$3-$2" "$root/inb"
}

ms_per() { awk -v us="$1" -v n="$2" 'BEGIN { printf "%.3f", us / n / 1000 }'; }
secs() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# loop_commands [DIR]: the captured commands on the files of the system in
# $root, into $work/cmds.now; with DIR, each line names the files under
# $root/DIR in its command as the ones to remove after it. Makes the
# directories that Bundor makes as it goes (the outbound, its own
# extraction directory). PACK's archiver works on a copy of the bundle in a
# directory of the run (.bundor-<pid>); the loop has the archiver write the
# bundle itself. UNPACK gives the archiver a link of its own to each bundle
# (.bundor-<pid>-<hex>.tmp/<slot>/bundle.<ext>); the loop takes the bundles of
# IncomingDir in turn instead.
loop_commands() {
  find "$root/inb" -maxdepth 1 -type f | sort >"$work/inb.list"
  sed -e "s|$captured/|$root/|g" -e 's|/\.bundor-[0-9]*/|/|g' "$work/cmds" |
    awk -F'\t' -v dir="${1:+$root/$1/}" -v list="$work/inb.list" '
    BEGIN { alias = "[^ \t>'"'"']*/\\.bundor-[0-9]+-[0-9a-f]+\\.tmp/([0-9]+/)?bundle\\.[a-z0-9]+" }
    $2 ~ alias && (getline bundle <list) > 0 {
      command = $2; sub(alias, bundle, command); $0 = $1 "\t" command
    }
    {
      if (dir == "") { print; next }
      line = $0; rest = $2
      while ((i = index(rest, dir)) > 0) {
        file = substr(rest, i); sub(/[ >'"'"'].*/, "", file)
        line = line "\t" file; rest = substr(rest, i + length(file))
      }
      if (line == $0) { print "no file of " dir ": " $0 >"/dev/stderr"; exit 1 }
      print line }' >"$work/cmds.now"
  mkdir -p "$root/outbound"
  cut -f1 "$work/cmds.now" | sort -u | xargs -d '\n' mkdir -p
}

# capture COMMAND: Bundor's archiver commands on the system in $root, into
# $work/cmds (one "<directory>\t<command>" line per run); the system is
# used up.
capture() {
  rm -f "$work/cmds"
  BENCH_CAPTURE="$work/cmds" COMSPEC="$work/capture.sh" \
    "$bundor" "-C$root/bundor.ctl" "$1" >/dev/null
  [[ -s $work/cmds ]] || { echo "$1: no archiver run" >&2; exit 1; }
  captured=$root
}

# compare NAME PREPARE N ARG: Bundor against the direct loop of its own
# commands, and against that loop removing what a packer must remove (the
# packet from PktDir, the bundle from IncomingDir), interleaved.
compare() {
  local name=$1 prepare=$2 n=$3 arg=$4
  local cfg=$external_cfg command removed=pkt-out
  command=$(tr a-z A-Z <<<"$name")
  [[ $name == pack ]] || removed=inb
  $prepare "$cfg" "$n" "$arg"
  rm -f "$work/cmds"
  capture "$command"
  rm -f "$work/$name-bundor" "$work/$name-spawn" "$work/$name-removing"
  for ((i = 0; i < reps; i++)); do
    $prepare "$cfg" "$n" "$arg"
    run_bundor "$work/$name-bundor" "$root" "$command"
    $prepare "$cfg" "$n" "$arg"
    loop_commands
    timed "$work/$name-spawn" "$work/spawn_loop" "$work/cmds.now"
    $prepare "$cfg" "$n" "$arg"
    loop_commands "$removed"
    timed "$work/$name-removing" "$work/spawn_loop" "$work/cmds.now"
  done
  local tb cb ob
  tb=$(median "$work/$name-bundor" 1)
  cb=$(median "$work/$name-bundor" 3)
  ob=$(median "$work/$name-bundor" 4)
  printf '%-7s %6d items: bundor %7ss (%s ms/item), cpu %7ss, own cpu %s ms/item\n' \
    "$command" "$n" "$(secs "$tb")" "$(ms_per "$tb" "$n")" "$(secs "$cb")" \
    "$(ms_per "$ob" "$n")"
  local side t c o
  for side in spawn removing; do
    t=$(median "$work/$name-$side" 1)
    c=$(median "$work/$name-$side" 3)
    o=$(median "$work/$name-$side" 4)
    printf '%s %s %s %s %s %s %s %s %s\n' "$name" "$side" "$n" "$tb" "$t" \
      "$cb" "$c" "$ob" "$o" >>"$results"
    printf '  %-20s %7ss (%s ms/item), cpu %7ss, own cpu %s ms/item\n' \
      "$([[ $side == spawn ]] && echo "direct loop" ||
         echo "direct loop, removing")" "$(secs "$t")" "$(ms_per "$t" "$n")" \
      "$(secs "$c")" "$(ms_per "$o" "$n")"
    # Bundor's own work beyond the loop's, against the loop's time.
    printf '  %20s ratio wall %s, cpu %s; own work beyond the loop: %s %%\n' \
      "" "$(ratio "$tb" "$t")" "$(ratio "$cb" "$c")" \
      "$(awk -v b="$ob" -v l="$o" -v t="$t" \
           'BEGIN { printf "%.1f", (b - l) / t * 100 }')"
  done
}

# overhead COMMAND N: PACK or UNPACK of N items with the archiver that does
# nothing.
overhead() {
  local command=$1 n=$2 d=${scale_dests:-$(($2 / 20))}
  local cfg=${scale_cfg:-$work/null.cfg} label=no-op
  [[ -z $scale_cfg ]] || label=built-in
  local k=$reps t m c o
  ((n < 10000)) || k=$large_reps
  rm -f "$work/null-$command"
  if [[ $command == UNPACK && ! -d $work/bundles-null-$n ]]; then
    gen_fake_bundles "$work/bundles-null-$n" "$n"
  fi
  for ((i = 0; i < k; i++)); do
    if [[ $command == PACK ]]; then
      prepare_pack "$cfg" "$n" "$d"
    else
      prepare_unpack "$cfg" "$n" null
    fi
    run_bundor "$work/null-$command" "$root" "$command" "$work/noop_shell"
  done
  t=$(median "$work/null-$command" 1)
  m=$(median "$work/null-$command" 2)
  c=$(median "$work/null-$command" 3)
  o=$(median "$work/null-$command" 4)
  printf 'null %s %s %s %s %s %s\n' "$command" "$n" "$d" "$t" "$m" "$o" \
    >>"$results"
  printf '%s %-7s %6d items, %4d destinations: %s ms/item (cpu %s, own cpu %s), peak %s KiB\n' \
    "$label" "$command" "$n" "$d" "$(ms_per "$t" "$n")" "$(ms_per "$c" "$n")" \
    "$(ms_per "$o" "$n")" "$m"
}

# prepare_ifpack N D / prepare_ifunpack N: the same work for the peer.
prepare_ifpack() {
  next_root && write_config "$root" /dev/null && write_ifmail_config "$root"
  gen_opk "$root/outbound" "$1" "$2"
}
prepare_ifunpack() {
  next_root && write_config "$root" /dev/null && write_ifmail_config "$root"
  rmdir "$root/inb" && cp -r "$work/bundles-zip-$1" "$root/inb"
}

# peer_line LABEL FILE N: the medians of one side in the side-by-side table.
peer_line() {
  local t c o
  t=$(median "$2" 1)
  c=$(median "$2" 3)
  o=$(median "$2" 4)
  printf '  %-24s %7ss (%s ms/item), cpu %7ss, own cpu %s ms/item\n' \
    "$1" "$(secs "$t")" "$(ms_per "$t" "$3")" "$(secs "$c")" \
    "$(ms_per "$o" "$3")"
}

# side_by_side NAME COMMAND N PREPARE PEER PREPARE-PEER ARG: Bundor, the
# other Bundor (-a), the peer and the direct loop of Bundor's commands
# (removing what a packer removes), interleaved; then the medians and the
# ratios to the peer.
side_by_side() {
  local name=$1 command=$2 n=$3 prepare=$4 peer=$5 prepare_peer=$6 arg=$7
  local cfg="$root_dir/etc/compress.cfg" removed=pkt-out side
  [[ $command == PACK ]] || removed=inb
  $prepare "$external_cfg" "$n" "$arg" && capture "$command"
  rm -f "$work/$name-"*
  for ((i = 0; i < peer_reps; i++)); do
    $prepare "$cfg" "$n" "$arg"
    run_bundor "$work/$name-bundor" "$root" "$command"
    if [[ -n $other ]]; then
      # An earlier build may not know every keyword of today's file.
      cp "$cfg" "$work/compress-other.cfg"
      for keyword in ADDMANY BUILTIN; do
        grep -q "$keyword" "$other" ||
          sed -i "/^ *$keyword/d" "$work/compress-other.cfg"
      done
      $prepare "$work/compress-other.cfg" "$n" "$arg"
      run_bundor "$work/$name-other" "$root" "$command" "" "$other"
    fi
    if [[ -n $nosync ]]; then
      $prepare "$cfg" "$n" "$arg"
      run_bundor "$work/$name-nosync" "$root" "$command" "" "$work/bundor-nosync"
    fi
    if [[ -n $external ]]; then
      $prepare "$external_cfg" "$n" "$arg"
      run_bundor "$work/$name-external" "$root" "$command"
    fi
    $prepare_peer "$n" "$arg"
    timed "$work/$name-peer" "$peer" "-I$root/ifmail.cfg"
    $prepare "$cfg" "$n" "$arg"
    loop_commands "$removed"
    timed "$work/$name-loop" "$work/spawn_loop" "$work/cmds.now"
  done
  echo "$name: $(wc -l <"$work/cmds") archiver runs for $n items"
  peer_line Bundor "$work/$name-bundor" "$n"
  [[ -z $other ]] || peer_line "Bundor (-a)" "$work/$name-other" "$n"
  [[ -z $nosync ]] || peer_line "Bundor, no fsync" "$work/$name-nosync" "$n"
  [[ -z $external ]] || peer_line "Bundor, zip as a program" "$work/$name-external" "$n"
  peer_line "$(basename "$peer")" "$work/$name-peer" "$n"
  peer_line "direct loop, removing" "$work/$name-loop" "$n"
  local tp
  tp=$(median "$work/$name-peer" 1)
  for side in bundor other nosync external loop; do
    [[ -s $work/$name-$side ]] || continue
    printf '  ratio to %s: %-7s %s\n' "$(basename "$peer")" "$side" \
      "$(ratio "$(median "$work/$name-$side" 1)" "$tp")"
    printf 'peer %s %s %s %s %s %s\n' "$name" "$side" "$n" \
      "$(median "$work/$name-$side" 1)" "$tp" \
      "$(median "$work/$name-$side" 4)" >>"$results"
  done
}

# grow: one destination's bundle of 1 MiB (a packet that does not deflate),
# then 20 runs adding one packet each; the time of the 20 runs.
grow_once() {
  local cfg=$1 out=$2 i start end
  next_root && write_config "$root" "$cfg"
  gen_packets "$root/pkt-out" 1 1
  head -c 1048576 /dev/urandom >>"$root/pkt-out/00000001.pkt"
  env -u COMSPEC "$bundor" "-C$root/bundor.ctl" PACK >/dev/null
  start=$(date +%s%N)
  for ((i = 0; i < 20; i++)); do
    gen_packets "$root/pkt-out" 1 1
    env -u COMSPEC "$bundor" "-C$root/bundor.ctl" PACK >/dev/null
  done
  end=$(date +%s%N)
  [[ -z $(ls "$root/pkt-out") ]] || { echo "grow: packets left" >&2; exit 1; }
  echo $(( (end - start) / 1000 )) >>"$out"
}

grow() {
  rm -f "$work/grow-"*
  for ((i = 0; i < grow_reps; i++)); do
    grow_once "$root_dir/etc/compress.cfg" "$work/grow-builtin"
    grow_once "$external_cfg" "$work/grow-external"
  done
  local b x
  b=$(median "$work/grow-builtin" 1)
  x=$(median "$work/grow-external" 1)
  printf 'a 1 MiB bundle added to 20 times: built-in %s ms per add, zip as a program %s ms per add (ratio %s)\n' \
    "$(ms_per "$b" 20)" "$(ms_per "$x" 20)" "$(ratio "$b" "$x")"
}

echo "Bundor benchmark: $bundor"
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
# With "discard", removing a file whose blocks are on disk waits for the
# device: that shows in every packer's time, and more in one that syncs.
echo "file system: $(findmnt -no FSTYPE,OPTIONS -T "$work" 2>/dev/null || echo unknown)"
echo "repetitions: $reps, from 10,000 items on $large_reps (median)"

[[ -z $other ]] || echo "and side by side: $other"

if [[ -x $ifpack ]]; then
  echo "side by side with ifpack and ifunpack ($peer_reps rounds, medians)"
  for item in $peer_pack_work; do
    d=${item%x*} k=${item#*x}
    side_by_side "pack-$item" PACK $((d * k)) prepare_pack "$ifpack" \
      prepare_ifpack "$d"
  done
  if [[ -n $peer_unpack_size ]]; then
    gen_zip_bundles "$work/bundles-zip-$peer_unpack_size" "$peer_unpack_size"
    side_by_side "unpack-$peer_unpack_size" UNPACK "$peer_unpack_size" \
      prepare_unpack "$ifunpack" prepare_ifunpack zip
  fi
fi

((grow_reps == 0)) || grow

if [[ -n $compare_size ]]; then
  [[ -d $work/bundles-zip-$compare_size ]] ||
    gen_zip_bundles "$work/bundles-zip-$compare_size" "$compare_size"
  compare pack prepare_pack "$compare_size" 50
  compare unpack prepare_unpack "$compare_size" zip
fi
for n in $sizes; do overhead PACK "$n"; done
for n in $unpack_sizes; do overhead UNPACK "$n"; done

# The floor of the no-op series: starting the interpreter that does
# nothing, once per item, and nothing else.
for ((i = 0; i < 1000; i++)); do printf '%s\ttrue\n' "$work"; done >"$work/noop.cmds"
rm -f "$work/floor"
for ((i = 0; i < reps; i++)); do
  timed "$work/floor" "$work/spawn_loop" "$work/noop.cmds" "$work/noop_shell"
done
floor=$(median "$work/floor" 1)
printf 'floor %s\n' "$floor" >>"$results"
printf 'floor: starting the no-op interpreter alone: %s ms/item\n' \
  "$(ms_per "$floor" 1000)"

# The file system's own share of the growth.
smallest=$(tr ' ' '\n' <<<"$sizes" | sort -n | head -1)
largest=$(tr ' ' '\n' <<<"$sizes" | sort -n | tail -1)
for n in $smallest $largest; do
  rm -rf "$work/dir"
  printf 'file system: lstat + unlink in a directory of %6d files: %s µs\n' \
    "$n" "$("$work/dir_cost" "$work/dir" "$n")"
done

# Growth of the cost per item from the smallest size to the largest: in
# all, without the floor, and of Bundor's own processor time.
for command in PACK UNPACK; do
  awk -v c="$command" -v f="$floor" '$1 == "null" && $2 == c {
    if (!first) { first = $5 / $3; own1 = $7 / $3 }
    last = $5 / $3; own = $7 / $3; n = $3 } END { if (first)
    printf "growth %s: %.2f times the time per item at %d items " \
      "(%.2f without the floor; own processor time %.2f times)\n", c,
      last / first, n, (last - f / 1000) / (first - f / 1000),
      own / own1 }' "$results"
done

# The scaling plot: time per item and peak memory against the size.
awk '$1 == "null" { printf "%s %s %.4f %.1f %.4f\n", $2, $3, $5 / $3 / 1000,
  $6 / 1024, $7 / $3 / 1000 }' "$results" >"$out_dir/scaling.dat"
if [[ ! -s $out_dir/scaling.dat ]]; then
  :
elif command -v gnuplot >/dev/null; then
  gnuplot <<EOF
set terminal png size 900,560
set output "$out_dir/scaling.png"
set title "Bundor with an archiver that does nothing"
set logscale x
set xlabel "packets (bundles)"
set ylabel "ms per item"
set y2label "peak memory, MiB"
set yrange [0:*]
set y2range [0:*]
set ytics nomirror
set y2tics
set key below
set xrange [500:200000]
plot "< grep '^PACK ' '$out_dir/scaling.dat'" using 2:3 \
       with linespoints title "PACK ms/packet", \
     "< grep '^UNPACK ' '$out_dir/scaling.dat'" using 2:3 \
       with linespoints title "UNPACK ms/bundle", \
     "< grep '^PACK ' '$out_dir/scaling.dat'" using 2:5 \
       with linespoints title "PACK, Bundor's own processor time, ms/packet", \
     "< grep '^UNPACK ' '$out_dir/scaling.dat'" using 2:5 \
       with linespoints title "UNPACK, Bundor's own processor time, ms/bundle", \
     "< grep '^PACK ' '$out_dir/scaling.dat'" using 2:4 \
       axes x1y2 with linespoints title "PACK peak MiB", \
     "< grep '^UNPACK ' '$out_dir/scaling.dat'" using 2:4 \
       axes x1y2 with linespoints title "UNPACK peak MiB"
EOF
  echo "plot: $out_dir/scaling.png"
else
  echo "gnuplot not found: no plot (data in $out_dir/scaling.dat)"
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
