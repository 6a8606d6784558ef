#!/bin/bash
# Mail from one node to another through real programs, all on 127.0.0.1:
#
#   crashwrite (node 2:5020/1) -> bundor PACK -> binkd of 2:5020/1
#     -> binkd of 2:5020/2 -> bundor UNPACK -> crashmail TOSS -> netmail area
#
# and the same with ifcico (EMSI over TCP) as the mailer of both nodes.
#
# Usage: mailflow.sh BUNDOR MODE [SCENARIO]
#   MODE      BSO, TBOX, TLBOX or LBOX: the outbound layout node 1 packs into
#   SCENARIO  deliver      one message all the way (default)
#             binkd-busy   PACK leaves node 2 alone while binkd talks to it,
#                          and while another program holds an upper-case flag
#             bundor-busy  binkd neither calls node 2 nor accepts its call
#                          while Bundor packs for it
#             hostile      node 1 sends its bundle under a name built to run
#                          a command; node 2 unpacks it with EXTRACT
#                          commands that put %a in double quotes, in single
#                          quotes and into a nested sh -c, and runs nothing
#             ifcico-deliver  mail both ways between two ifcico nodes (BSO):
#                          node 1 calls node 2, then node 2 calls node 1
#             ifcico-busy  ifcico does not call node 2 while Bundor packs
#                          for it ("System locked"), and PACK leaves node 2
#                          alone while ifcico holds its own flag
#             raw-packet   a link sends a raw packet beside a bundle; node 2
#                          unpacks into its secure inbound, where its tosser
#                          finds both
#
# Exit codes: 0 passed, 1 failed, 77 skipped (a needed program is missing).
# Set MAILFLOW_KEEP=1 to keep the work directory for inspection, and
# MAILFLOW_COMPRESS to the compress file to use instead of etc/compress.cfg
# (an installed /etc/ftn/compress.cfg).

set -u

BUNDOR=${1:?usage: mailflow.sh BUNDOR MODE [SCENARIO]}
MODE=${2:?usage: mailflow.sh BUNDOR MODE [SCENARIO]}
SCENARIO=${3:-deliver}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
# Debian installs ifcico outside the PATH.
IFCICO=${IFCICO:-/usr/lib/ifmail/ifcico}
COMPRESS=${MAILFLOW_COMPRESS:-$SRC/etc/compress.cfg}
PASSWORD=mailflow-test
# Archivers run through /bin/sh, whatever the caller's environment says.
unset COMSPEC

W=""
STARTED_PIDS=""
PACK_PID=""

say() { printf '== %s\n' "$*"; }

show_logs() {
  [ -n "$W" ] || return 0
  local f
  for f in "$W"/n1/bundor.log "$W"/n2/bundor.log "$W"/*.out \
           "$W"/n?/crashmail.log "$W"/n?/ifcico.log; do
    [ -s "$f" ] || continue
    printf -- '---- %s\n' "${f#"$W"/}"
    tr -d '\r' <"$f"
  done
  printf -- '---- files\n'
  (cd "$W" && find n1 n2 -type f | sort)
}

fail() {
  printf 'FAIL: %s\n' "$*"
  show_logs
  exit 1
}

skip() {
  printf 'SKIP: %s\n' "$*"
  exit 77
}

# Ends every mailer this script started: each runs in its own session, so
# the signal to its process group reaches the session children it forked.
stop_started() {
  local pid
  for pid in $STARTED_PIDS; do
    kill -TERM -- "-$pid" 2>/dev/null
  done
  for pid in $STARTED_PIDS; do
    wait_until 10 gone "$pid" || kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  STARTED_PIDS=""
}

cleanup() {
  stop_started
  if [ -n "$PACK_PID" ]; then
    # Let the waiting archiver finish, so that Bundor ends on its own.
    : >"$W/archiver-go"
    wait_until 30 gone "$PACK_PID"
    wait "$PACK_PID" 2>/dev/null
  fi
  if [ -n "$W" ] && [ -z "${MAILFLOW_KEEP:-}" ]; then
    rm -rf "$W"
  elif [ -n "$W" ]; then
    printf 'work directory kept: %s\n' "$W"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

gone() { ! kill -0 "$1" 2>/dev/null; }

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds, false
# when it has not within SECONDS.
wait_until() {
  local limit=$(($1 * 10)) i=0
  shift
  while ! "$@"; do
    i=$((i + 1))
    [ "$i" -le "$limit" ] || return 1
    sleep 0.1
  done
}

# A TCP port on 127.0.0.1 that nothing listens on right now.
free_port() {
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1",
                                  LocalPort => 0) or die "no port: $!\n";
    print $s->sockport, "\n";'
}

# ---------------------------------------------------------------- the nodes

# Node 1 (2:5020/1) writes mail and sends it, node 2 (2:5020/2) receives
# and tosses it. Each has its binkd outbound under ftn/outbound, which is
# Bundor's BSOROOT ftn with "#outbound".
write_bundor_ctl() {  # node-dir address mode
  cat >"$1/bundor.ctl" <<EOF
; Bundor at $2
MAINADDRESS $2
DOMAIN fidonet 2,1,3,4,5,6 #outbound
DEFAULTDOMAIN fidonet
LOGFILE $1/bundor.log
COMPRESSFILE $COMPRESS
INCOMINGDIR $1/inb
UNPACKDIR $1/pkt-in
PKTDIR $1/pkt-out
MODE $3
BSOROOT $1/ftn
TBOXES $1/ftn/tboxes
TLBOXES $1/ftn/tlboxes
LONGBOXES $1/ftn/longboxes
DEFAULTARCHIVER ZIP
DEFAULTFLAVOUR NORMAL
QUIET YES
EOF
}

# The box lines binkd of node 1 needs to find what Bundor writes in MODE.
# TBOX uses the global T-Mail box root, TLBOX the box on the node line.
binkd_box_line() {
  case $MODE in
    TBOX) echo "filebox $W/n1/ftn/tboxes" ;;
    LBOX) echo "brakebox $W/n1/ftn/longboxes" ;;
  esac
}

node_line_box() {
  [ "$MODE" = TLBOX ] && echo " - $W/n1/ftn/tlboxes/024SS002.00"
}

write_binkd_cfg() {  # node-dir address own-port peer-address peer-port extra
  cat >"$1/binkd.cfg" <<EOF
# binkd of $2: listens on 127.0.0.1 only and knows only its peer there.
sysname "Bundor mailflow $2"
location "127.0.0.1"
sysop "Mailflow Test"
nodeinfo 115200,TCP,BINKP
address $2@fidonet
domain fidonet $1/ftn/outbound 2
inbound $1/inb
inbound-nonsecure $1/inb
log $1/binkd.log
loglevel 6
conlog 4
printq
listen 127.0.0.1:$3
$6
node $4@fidonet ${7:-}127.0.0.1:$5 $PASSWORD${8:-}
EOF
}

# ifcico of a node: BSO outbound and inbound shared with Bundor, the peer
# known by its password; no nodelist (calls name the peer's address).
write_ifcico_cfg() {  # node-dir address peer-address
  cat >"$1/ifcico.cfg" <<EOF
logfile $1/ifcico.log
debugfile $1/ifcico.debug
verbose 0
address $2@fidonet
password $3 $PASSWORD
inbound $1/inb
listinbound $1/inb
protinbound $1/inb
outbound $1/ftn/outbound
nodelist $1/nodelist
sequencer $1/ifcico.seq
options NoHold
Name Bundor mailflow $2
Location 127.0.0.1
SysOp Mailflow Test
Phone -Unpublished-
Speed 9600
Flags XA,IBN
EOF
}

write_crashmail_prefs() {  # node-dir address
  mkdir -p "$1/cm/netmail" "$1/cm/bad" "$1/cm/tmp" "$1/cm/outb"
  cat >"$1/crashmail.prefs" <<EOF
SYSOP "Mailflow Test"
LOGFILE "$1/crashmail.log"
LOGLEVEL 3
DUPEFILE "$1/cm/dupes" 200
DUPEMODE BAD
INBOUND "$1/pkt-in"
OUTBOUND "$1/cm/outb"
TEMPDIR "$1/cm/tmp"
CREATEPKTDIR "$1/cm/tmp"
PACKETDIR "$1/cm/outb"
STATSFILE "$1/cm/stats"
AKA $2
DOMAIN "fidonet"
NETMAIL "NETMAIL" $2 MSG "$1/cm/netmail"
AREA "BAD" $2 MSG "$1/cm/bad"
EOF
}

setup() {
  local p1 p2
  W=$(mktemp -d "${TMPDIR:-/tmp}/mailflow.XXXXXX") || fail "no temp dir"
  case $W in
    *[!A-Za-z0-9/._-]*) fail "work directory $W has characters the configs cannot take" ;;
  esac
  mkdir -p "$W/n1/pkt-out" "$W/n1/inb" "$W/n1/pkt-in" "$W/n2/pkt-out" \
    "$W/n2/inb" "$W/n2/pkt-in" || fail "mkdir"
  { p1=$(free_port) && p2=$(free_port); } || fail "no free port on 127.0.0.1"
  [ "$p1" != "$p2" ] || p2=$(free_port)
  write_bundor_ctl "$W/n1" 2:5020/1 "$MODE"
  write_bundor_ctl "$W/n2" 2:5020/2 BSO
  write_binkd_cfg "$W/n1" 2:5020/1 "$p1" 2:5020/2 "$p2" \
    "$(binkd_box_line)" "" "$(node_line_box)"
  write_binkd_cfg "$W/n2" 2:5020/2 "$p2" 2:5020/1 "$p1" ""
  write_crashmail_prefs "$W/n2" 2:5020/2
  write_crashmail_prefs "$W/n1" 2:5020/1
  write_ifcico_cfg "$W/n1" 2:5020/1 2:5020/2
  write_ifcico_cfg "$W/n2" 2:5020/2 2:5020/1
  PORT1=$p1
  PORT2=$p2
  N1_OUT=$W/n1/ftn/outbound
  case $MODE in
    BSO) BOX=$N1_OUT ;;
    TBOX) BOX=$W/n1/ftn/tboxes/024SS002.00 ;;
    TLBOX) BOX=$W/n1/ftn/tlboxes/024SS002.00 ;;
    LBOX) BOX=$W/n1/ftn/longboxes/fidonet.2.5020.2.0.Normal ;;
    *) fail "unknown mode $MODE" ;;
  esac
}

# ---------------------------------------------------------------- steps

# write_netmail TEXT [FROM]: a netmail from 2:5020/FROM (default 1) to the
# other node becomes a packet in the sender's packet directory.
write_netmail() {
  local from=${2:-1} to before after
  to=$((3 - from))
  before=$(count_packets "$W/n$from/pkt-out")
  printf 'Hello from 2:5020/%s.\n%s\n' "$from" "$1" >"$W/msg.txt"
  # crashwrite names packets by the clock: in the same second as a packet
  # already packed it would reuse that name, and zip replaces a member of
  # the same name in today's bundle.
  sleep 1
  crashwrite DIR "$W/n$from/pkt-out" FROMADDR "2:5020/$from" \
    TOADDR "2:5020/$to" PKTFROMADDR "2:5020/$from" PKTTOADDR "2:5020/$to" \
    FROMNAME "Node $from" TONAME "Node $to" SUBJECT "mailflow $MODE" \
    TEXT "$W/msg.txt" >>"$W/crashwrite.out" 2>&1 || fail "crashwrite failed"
  after=$(count_packets "$W/n$from/pkt-out")
  [ "$after" -eq $((before + 1)) ] || fail "crashwrite made no packet"
}

count_packets() { find "$1" -maxdepth 1 -name '*.pkt' | wc -l; }

# Bundles: eight hex digits and a day-of-week extension.
list_bundles() {
  find "$1" -maxdepth 1 -type f | grep -E '/[0-9a-f]{8}\.(su|mo|tu|we|th|fr|sa)[0-9a-z]$' | sort
}

bundor1() { "$BUNDOR" "-C$W/n1/bundor.ctl" "$@" >>"$W/bundor1.out" 2>&1; }
bundor2() { "$BUNDOR" "-C$W/n2/bundor.ctl" "$@" >>"$W/bundor2.out" 2>&1; }

log_has() {  # node text
  tr -d '\r' 2>/dev/null <"$W/$1/bundor.log" | grep -qF -- "$2"
}

start_binkd() {  # name args...
  local name=$1
  shift
  # The output of an earlier binkd of that name must not count: its "listen
  # on" line would let the caller go on before this binkd listens. The
  # background job truncates the file only once it runs, so remove it here.
  rm -f "$W/$name.out"
  setsid binkd "$@" >"$W/$name.out" 2>&1 &
  STARTED_PIDS="$STARTED_PIDS $!"
}

listening() { grep -q "listen on 127.0.0.1:" "$W/$1.out" 2>/dev/null; }

start_server() {  # node
  start_binkd "$1-server" -s "$W/$1/binkd.cfg"
  wait_until 15 listening "$1-server" || fail "binkd of $1 does not listen"
}

# poll FROM-NODE TO-ADDRESS OUTPUT: one call by binkd, bounded in time
# (timeout signals binkd's whole process group).
poll() {
  timeout 60 binkd -p -P "$2" "$W/$1/binkd.cfg" >"$W/$3.out" 2>&1
  [ $? -ne 124 ] || fail "binkd poll of $2 by $1 did not end in 60 s"
}

# Packs node 1's packets and checks that they went into the outbound of
# MODE.
pack_node1() {
  local n
  bundor1 PACK || fail "bundor PACK exited with $?"
  log_has n1 "Packing for 2:5020/2@fidonet" || fail "PACK did not pack for 2:5020/2"
  [ "$(count_packets "$W/n1/pkt-out")" -eq 0 ] || fail "packets left in PktDir"
  n=$(list_bundles "$BOX" | wc -l)
  [ "$n" -eq 1 ] || fail "expected one bundle in $BOX, found $n"
  [ ! -e "$N1_OUT/139c0002.bsy" ] || fail "busy flag left behind"
  if [ "$MODE" = BSO ]; then
    tr -d '\r' <"$N1_OUT/139c0002.flo" | grep -qxF "^$(list_bundles "$BOX")" ||
      fail "bundle not listed in 139c0002.flo"
  fi
}

# Node 1 calls node 2 and hands over every bundle waiting for it.
deliver() {
  local bundles b
  bundles=$(list_bundles "$BOX")
  [ -n "$bundles" ] || fail "no bundle to deliver in $BOX"
  mkdir -p "$W/sent"
  for b in $bundles; do cp "$b" "$W/sent/"; done
  start_server n2
  poll n1 2:5020/2 poll1
  grep -q "done (to 2:5020/2@fidonet, OK" "$W/poll1.out" ||
    fail "binkd session did not succeed"
  check_delivered n2 $bundles
  stop_started
}

# check_delivered TO-NODE BUNDLES...: the mailer sent each bundle and
# removed it, and it arrived whole (the copies were kept in $W/sent).
check_delivered() {
  local to=$1 b
  shift
  for b in "$@"; do
    [ ! -e "$b" ] || fail "the mailer did not send $b"
    cmp -s "$W/sent/${b##*/}" "$W/$to/inb/${b##*/}" ||
      fail "$to did not receive ${b##*/} intact"
  done
}

# Node 2 unpacks and tosses; the message text must be in its netmail area.
unpack_and_toss() {  # texts...
  unpack_and_toss_at n2 "$@"
}

unpack_and_toss_at() {  # node texts...
  local node=$1 text
  shift
  "$BUNDOR" "-C$W/$node/bundor.ctl" UNPACK >>"$W/bundor-$node.out" 2>&1 ||
    fail "bundor UNPACK at $node exited with $?"
  [ "$(list_bundles "$W/$node/inb" | wc -l)" -eq 0 ] || fail "bundle left in inbound"
  [ "$(count_packets "$W/$node/pkt-in")" -ge 1 ] || fail "UNPACK extracted no packet"
  log_has "$node" "(ZIP)" || fail "UNPACK did not log the bundle"
  crashmail TOSS SETTINGS "$W/$node/crashmail.prefs" >"$W/crashmail.out" 2>&1 ||
    fail "crashmail TOSS failed"
  for text in "$@"; do
    grep -lqF -- "$text" "$W/$node"/cm/netmail/*.msg 2>/dev/null ||
      fail "\"$text\" is not in $node's netmail area"
  done
  [ -z "$(ls "$W/$node/cm/bad")" ] || fail "crashmail put mail into BAD"
}

# ---------------------------------------------------------------- scenarios

# The bundle goes to node 2 under a name that runs "id" into a file in
# $HOME (node 2's Bundor runs with HOME=$W) wherever a shell interprets it.
scenario_hostile() {
  local text="Mailflow hostile $$ $RANDOM" b name shape n=0
  local name='$(cd;id>PWNED)`cd;id>PWNED2`;x.mo0'
  [ "$MODE" = BSO ] || fail "the hostile scenario runs in BSO mode"
  setup
  write_netmail "$text"
  pack_node1
  b=$(list_bundles "$BOX")
  mv "$b" "$BOX/$name" || fail "rename"
  printf '^%s\r\n' "$BOX/$name" >"$N1_OUT/139c0002.flo"
  cp "$BOX/$name" "$W/sent.bundle"
  start_server n2
  poll n1 2:5020/2 poll1
  stop_started
  cmp -s "$W/sent.bundle" "$W/n2/inb/$name" ||
    fail "binkd did not store the bundle under the name sent"
  for shape in 'unzip -o -j -qq "%a"' "unzip -o -j -qq '%a'" \
               'sh -c "unzip -o -j -qq %a"'; do
    n=$((n + 1))
    [ -e "$W/n2/inb/$name" ] || cp "$W/sent.bundle" "$W/n2/inb/$name"
    printf 'ARCHIVER ZIP\n  IDENT 0,504B0304\n  EXTRACT %s\nEND\n' "$shape" \
      >"$W/n2/compress$n.cfg"
    sed -i "s|^COMPRESSFILE .*|COMPRESSFILE $W/n2/compress$n.cfg|" \
      "$W/n2/bundor.ctl"
    HOME=$W bundor2 UNPACK || fail "bundor UNPACK exited with $? ($shape)"
    [ -z "$(find "$W" -name 'PWNED*')" ] || fail "a name ran a command ($shape)"
    [ ! -e "$W/n2/inb/$name" ] || fail "bundle not unpacked ($shape)"
  done
  [ "$(count_packets "$W/n2/pkt-in")" -ge 1 ] || fail "UNPACK extracted no packet"
  crashmail TOSS SETTINGS "$W/n2/crashmail.prefs" >"$W/crashmail.out" 2>&1 ||
    fail "crashmail TOSS failed"
  grep -lqF -- "$text" "$W"/n2/cm/netmail/*.msg 2>/dev/null ||
    fail "\"$text\" is not in node 2's netmail area"
}

scenario_deliver() {
  local text="Mailflow $MODE $$ $RANDOM"
  setup
  say "crashwrite: netmail 2:5020/1 -> 2:5020/2"
  write_netmail "$text"
  say "bundor PACK at 2:5020/1 into the $MODE outbound"
  pack_node1
  say "binkd 2:5020/1 -> binkd 2:5020/2 on 127.0.0.1"
  deliver
  say "bundor UNPACK and crashmail TOSS at 2:5020/2"
  unpack_and_toss "$text"
  say "the message arrived in node 2's netmail area"
}

# A file of random bytes (which binkd's compression cannot shrink) for a
# session that lasts for as long as the test holds it.
slow_session_file() {
  head -c 100000 /dev/urandom >"$W/slow.dat"
  cp "$W/slow.dat" "$W/slow.orig"
  mkdir -p "$N1_OUT"
  printf '^%s\r\n' "$W/slow.dat" >>"$N1_OUT/139c0002.flo"
}

# start_hold_relay TARGET-PORT GO-FILE: a relay on a port of its own
# (HOLD_PORT) takes one connection and passes it on to 127.0.0.1:TARGET-PORT.
# From the caller it passes only the first 20000 bytes until GO-FILE
# exists, so that a session through it, once under way, cannot end before
# the test lets it, however slow or fast the machine is.
start_hold_relay() {
  rm -f "$W/hold-relay.out"
  setsid perl -MIO::Socket::INET -MIO::Select -e '
    my ($target, $go) = @ARGV;
    my $limit = 20000;
    my $server = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1",
      LocalPort => 0) or die "listen: $!\n";
    $| = 1;
    print "listening ", $server->sockport, "\n";
    my $caller = $server->accept or die "accept: $!\n";
    close $server;
    my $callee = IO::Socket::INET->new(PeerAddr => "127.0.0.1",
      PeerPort => $target) or die "connect: $!\n";
    my %peer = ($caller => $callee, $callee => $caller);
    my %open = ($caller => 1, $callee => 1);
    my $passed = 0;
    while ($open{$caller} || $open{$callee}) {
      my $held = !-e $go && $passed >= $limit;
      my @from = grep { $open{$_} } $callee, ($held ? () : $caller);
      for my $from (IO::Select->new(@from)->can_read(0.1)) {
        my $max = $from == $caller && !-e $go ? $limit - $passed : 65536;
        my $n = sysread($from, my $data, $max);
        if (!$n) {
          $open{$from} = 0;
          shutdown($peer{$from}, 1);
          next;
        }
        $passed += $n if $from == $caller;
        for (my $off = 0; $off < $n;) {
          my $w = syswrite($peer{$from}, $data, $n - $off, $off);
          defined $w or die "write: $!\n";
          $off += $w;
        }
      }
    }' "$1" "$2" >"$W/hold-relay.out" 2>&1 &
  STARTED_PIDS="$STARTED_PIDS $!"
  wait_until 15 grep -q '^listening ' "$W/hold-relay.out" ||
    fail "the holding relay does not listen"
  HOLD_PORT=$(sed -n 's/^listening //p' "$W/hold-relay.out")
}

busy_lines() {
  tr -d '\r' 2>/dev/null <"$W/n1/bundor.log" | grep -c ' 2:5020/2@fidonet busy$'
}

expect_busy_run() {  # why
  local before
  before=$(busy_lines)
  bundor1 PACK || fail "bundor PACK exited with $?"
  [ "$(busy_lines)" -gt "$before" ] || fail "PACK did not find 2:5020/2 busy ($1)"
  [ "$(count_packets "$W/n1/pkt-out")" -eq 1 ] || fail "packet gone ($1)"
  [ "$(list_bundles "$BOX" | wc -l)" -eq 0 ] || fail "bundle made ($1)"
}

scenario_binkd_busy() {
  local text="Mailflow busy $MODE $$ $RANDOM"
  setup
  write_netmail "$text"
  slow_session_file
  say "binkd 2:5020/1 sends a file to 2:5020/2 in a session the test holds"
  start_server n2
  start_hold_relay "$PORT2" "$W/session-go"
  # The same node 1, calling node 2 through the relay.
  sed "s|127\.0\.0\.1:$PORT2 |127.0.0.1:$HOLD_PORT |" "$W/n1/binkd.cfg" \
    >"$W/n1/binkd-held.cfg"
  grep -q ":$HOLD_PORT $PASSWORD" "$W/n1/binkd-held.cfg" || fail "no relay in binkd-held.cfg"
  start_binkd poll-slow -p -P 2:5020/2 "$W/n1/binkd-held.cfg"
  wait_until 20 test -e "$N1_OUT/139c0002.bsy" ||
    fail "binkd did not make 139c0002.bsy"
  wait_until 20 grep -qF "sending $W/slow.dat" "$W/poll-slow.out" ||
    fail "binkd did not start sending slow.dat"
  say "bundor PACK during the session: binkd's 139c0002.bsy is there"
  expect_busy_run "binkd in session"
  [ -e "$N1_OUT/139c0002.bsy" ] || fail "session too short to prove anything"
  ! grep -q "done (to 2:5020/2@fidonet" "$W/poll-slow.out" ||
    fail "session ended before the test let it"
  : >"$W/session-go"
  wait_until 30 grep -q "done (to 2:5020/2@fidonet" "$W/poll-slow.out" ||
    fail "slow session did not end"
  stop_started
  cmp -s "$W/slow.orig" "$W/n2/inb/slow.dat" || fail "slow session failed"
  [ ! -e "$N1_OUT/139c0002.bsy" ] || fail "binkd left its flag"
  say "bundor PACK while another program holds 139C0002.BSY"
  : >"$N1_OUT/139C0002.BSY"
  expect_busy_run "upper-case flag"
  [ -e "$N1_OUT/139C0002.BSY" ] || fail "PACK removed the flag of another program"
  rm -f "$N1_OUT/139C0002.BSY" "$N1_OUT/139c0002.flo"
  say "flag gone: bundor PACK packs, and the mail still arrives"
  pack_node1
  deliver
  unpack_and_toss "$text"
}

# The archiver of this compress file waits until the test lets it go, so
# that Bundor holds its busy flag for as long as the test needs.
write_slow_compress() {
  cat >"$W/slowzip.sh" <<EOF
#!/bin/sh
: >"$W/archiver-started"
i=0
while [ ! -e "$W/archiver-go" ] && [ \$i -lt 600 ]; do
  sleep 0.1
  i=\$((i + 1))
done
exec zip -9 -j -q "\$@"
EOF
  chmod +x "$W/slowzip.sh"
  cat >"$W/slow-compress.cfg" <<EOF
ARCHIVER ZIP
  IDENT 0,504B0304
  ADD $W/slowzip.sh %a %f
  EXTRACT unzip -o -j -qq -C %a %f
END
EOF
}

# Bundor packs for 2:5020/2 at node 1 with the waiting archiver and holds
# its flag, which names its process as the mailers read it.
start_slow_pack() {
  say "bundor PACK for 2:5020/2 with an archiver that waits"
  "$BUNDOR" "-C$W/n1/bundor.ctl" "-S$W/slow-compress.cfg" PACK \
    >>"$W/bundor1.out" 2>&1 &
  PACK_PID=$!
  wait_until 20 test -e "$W/archiver-started" || fail "archiver did not start"
  [ -e "$N1_OUT/139c0002.bsy" ] || fail "Bundor holds no 139c0002.bsy"
  [ "$(head -n 1 "$N1_OUT/139c0002.bsy")" = "$PACK_PID" ] ||
    fail "Bundor's flag does not name its process"
}

finish_slow_pack() {
  : >"$W/archiver-go"
  wait_until 30 gone "$PACK_PID" || fail "PACK did not end"
  wait "$PACK_PID" || fail "bundor PACK exited with $?"
  PACK_PID=""
  [ ! -e "$N1_OUT/139c0002.bsy" ] || fail "Bundor left its flag"
  [ "$(count_packets "$W/n1/pkt-out")" -eq 0 ] || fail "second packet not packed"
}

scenario_bundor_busy() {
  local first="Mailflow first $MODE $$ $RANDOM"
  local second="Mailflow second $MODE $$ $RANDOM"
  setup
  write_slow_compress
  write_netmail "$first"
  pack_node1
  write_netmail "$second"
  start_slow_pack
  say "binkd 2:5020/1 polls 2:5020/2: it must not call"
  start_server n2
  poll n1 2:5020/2 poll-busy
  grep -q "2:5020/2@fidonet.*busy" "$W/poll-busy.out" ||
    fail "binkd did not report 2:5020/2 busy"
  ! grep -q "call to 2:5020/2" "$W/poll-busy.out" || fail "binkd called 2:5020/2"
  say "binkd 2:5020/2 calls 2:5020/1: the session must be refused"
  start_server n1
  poll n2 2:5020/1 call-busy
  wait_until 10 grep -q "2:5020/2@fidonet busy" "$W/n1-server.out" ||
    fail "binkd of 2:5020/1 did not refuse the busy node"
  [ -z "$(ls "$W/n2/inb")" ] || fail "binkd sent mail while Bundor packed"
  stop_started
  say "archiver finishes: flag gone, both messages arrive"
  finish_slow_pack
  deliver
  unpack_and_toss "$first" "$second"
}

# ---------------------------------------------------------------- ifcico

# A listener on 127.0.0.1:PORT takes one call and starts the given command
# on it as inetd would (the connection as standard input and output).
start_listener() {  # name port command...
  local name=$1 port=$2
  shift 2
  # The output of an earlier listener of that name must not count.
  rm -f "$W/$name.out"
  setsid perl -MIO::Socket::INET -e '
    my ($port, @command) = @ARGV;
    my $server = IO::Socket::INET->new(Listen => 1, ReuseAddr => 1,
      LocalAddr => "127.0.0.1", LocalPort => $port) or die "listen: $!\n";
    $| = 1;
    print "listening\n";
    my $peer = $server->accept or die "accept: $!\n";
    close $server;
    open STDIN, "<&", $peer or die "stdin: $!\n";
    open STDOUT, ">&", $peer or die "stdout: $!\n";
    exec @command or die "exec: $!\n";' "$port" "$@" >"$W/$name.out" 2>&1 &
  LISTENER_PID=$!
  STARTED_PIDS="$STARTED_PIDS $LISTENER_PID"
  wait_until 15 grep -q '^listening' "$W/$name.out" ||
    fail "listener $name does not listen"
}

# ifcico_call FROM-NODE TO-NUMBER PORT OUTPUT: ifcico of FROM-NODE calls
# 2:5020/TO-NUMBER once; its exit code is left in RC.
ifcico_call() {
  timeout 60 "$IFCICO" -I "$W/$1/ifcico.cfg" -a "127.0.0.1:$3" \
    "f$2.n5020.z2.fidonet" >"$W/$4.out" 2>&1
  RC=$?
  [ "$RC" -ne 124 ] || fail "ifcico call by $1 did not end in 60 s"
}

# ifcico_deliver FROM-NODE TO-NUMBER PORT: FROM-NODE calls the other node,
# whose ifcico answers, and hands over every bundle waiting for it.
ifcico_deliver() {
  local from=$1 to=n$2 bundles b
  bundles=$(list_bundles "$W/$from/ftn/outbound")
  [ -n "$bundles" ] || fail "no bundle to deliver at $from"
  mkdir -p "$W/sent"
  for b in $bundles; do cp "$b" "$W/sent/"; done
  start_listener "$to-answer" "$3" "$IFCICO" -I "$W/$to/ifcico.cfg"
  ifcico_call "$from" "$2" "$3" "call-$from"
  [ "$RC" -eq 0 ] || fail "ifcico call by $from failed with exit code $RC"
  # The answering ifcico ends on its own once it has cleaned up.
  wait_until 20 gone "$LISTENER_PID" || fail "answering ifcico did not end"
  stop_started
  check_delivered "$to" $bundles
}

scenario_ifcico_deliver() {
  local to2="Mailflow ifcico to 2 $$ $RANDOM" to1="Mailflow ifcico to 1 $$ $RANDOM"
  setup
  say "crashwrite and bundor PACK at 2:5020/1"
  write_netmail "$to2"
  pack_node1
  say "ifcico 2:5020/1 calls ifcico 2:5020/2 on 127.0.0.1"
  ifcico_deliver n1 2 "$PORT2"
  unpack_and_toss_at n2 "$to2"
  say "crashwrite and bundor PACK at 2:5020/2"
  write_netmail "$to1" 2
  bundor2 PACK || fail "bundor PACK at 2:5020/2 exited with $?"
  log_has n2 "Packing for 2:5020/1@fidonet" || fail "PACK did not pack for 2:5020/1"
  [ "$(count_packets "$W/n2/pkt-out")" -eq 0 ] || fail "packets left at 2:5020/2"
  say "ifcico 2:5020/2 calls ifcico 2:5020/1 on 127.0.0.1"
  ifcico_deliver n2 1 "$PORT1"
  unpack_and_toss_at n1 "$to1"
  say "mail arrived both ways"
}

scenario_ifcico_busy() {
  local first="Mailflow ifcico first $$ $RANDOM"
  local second="Mailflow ifcico second $$ $RANDOM"
  setup
  write_slow_compress
  write_netmail "$first"
  say "ifcico 2:5020/1 calls a peer that does not answer, and holds its flag"
  start_listener silent-peer "$PORT2" sh -c \
    "i=0; while [ ! -e '$W/peer-go' ] && [ \$i -lt 300 ]; do sleep 0.1; i=\$((i+1)); done"
  setsid timeout 60 "$IFCICO" -I "$W/n1/ifcico.cfg" -a "127.0.0.1:$PORT2" \
    f2.n5020.z2.fidonet >"$W/call-silent.out" 2>&1 &
  STARTED_PIDS="$STARTED_PIDS $!"
  local call_pid=$!
  wait_until 20 test -e "$N1_OUT/139c0002.bsy" || fail "ifcico made no flag"
  say "bundor PACK while ifcico holds 139c0002.bsy"
  expect_busy_run "ifcico in a call"
  [ -e "$N1_OUT/139c0002.bsy" ] || fail "call too short to prove anything"
  : >"$W/peer-go"
  wait_until 30 gone "$call_pid" || fail "ifcico call did not end"
  stop_started
  [ ! -e "$N1_OUT/139c0002.bsy" ] || fail "ifcico left its flag"
  pack_node1
  write_netmail "$second"
  start_slow_pack
  say "ifcico 2:5020/1 calls 2:5020/2 while Bundor packs: System locked"
  start_listener n2-answer "$PORT2" "$IFCICO" -I "$W/n2/ifcico.cfg"
  ifcico_call n1 2 "$PORT2" call-locked
  [ "$RC" -eq 4 ] || fail "ifcico did not keep off (exit code $RC; 4 is System locked)"
  grep -q "locked" "$W/n1/ifcico.log" || fail "ifcico did not log the lock"
  ! grep -q "stale" "$W/n1/ifcico.log" || fail "ifcico took Bundor's flag for stale"
  [ "$(head -n 1 "$N1_OUT/139c0002.bsy")" = "$PACK_PID" ] ||
    fail "Bundor's flag is gone or changed"
  [ ! -e "$W/n2/ifcico.log" ] || fail "ifcico called 2:5020/2 while Bundor packed"
  stop_started
  say "archiver finishes: ifcico calls, both messages arrive"
  finish_slow_pack
  ifcico_deliver n1 2 "$PORT2"
  unpack_and_toss "$first" "$second"
}

# ---------------------------------------------------------------- raw packets

# Node 2 as the README sets up a node whose links send raw packets: no
# UNPACKDIR, so bundles are extracted into INCOMINGDIR, binkd's secure
# inbound, which is also crashmail's INBOUND. crashmail knows ZIP, so that a
# bundle arriving after UNPACK is unpacked rather than set aside as unknown;
# it packs nothing (no NODE names a packer).
raw_packet_node2() {
  write_bundor_ctl "$W/n2" 2:5020/2 BSO
  sed -i '/^UNPACKDIR /d' "$W/n2/bundor.ctl"
  sed -i "s|^INBOUND .*|INBOUND \"$W/n2/inb\"|" "$W/n2/crashmail.prefs"
  echo 'PACKER "ZIP" "zip -j -q %a %f" "unzip -j -qq %a" "PK"' >>"$W/n2/crashmail.prefs"
}

# queue_raw_packet TEXT: node 1's tosser sends a netmail unpacked: a packet
# listed as it is in node 1's flow file for node 2. Sets RAW to its name.
queue_raw_packet() {
  mkdir -p "$W/raw" "$N1_OUT"
  printf 'Raw packet from 2:5020/1.\n%s\n' "$1" >"$W/raw.txt"
  # A second apart from the packet in the bundle, so that the names differ.
  sleep 1
  crashwrite DIR "$W/raw" FROMADDR 2:5020/1 TOADDR 2:5020/2 \
    PKTFROMADDR 2:5020/1 PKTTOADDR 2:5020/2 FROMNAME "Node One" \
    TONAME "Node Two" SUBJECT "raw packet" TEXT "$W/raw.txt" \
    >>"$W/crashwrite.out" 2>&1 || fail "crashwrite failed"
  [ "$(count_packets "$W/raw")" -eq 1 ] || fail "crashwrite made no raw packet"
  RAW=$(find "$W/raw" -name '*.pkt')
  cp "$RAW" "$W/raw.orig"
  RAW=${RAW##*/}
  printf '^%s\r\n' "$W/raw/$RAW" >>"$N1_OUT/139c0002.flo"
}

scenario_raw_packet() {
  local bundled="Mailflow bundled $$ $RANDOM" raw="Mailflow raw $$ $RANDOM"
  setup
  raw_packet_node2
  write_netmail "$bundled"
  pack_node1
  queue_raw_packet "$raw"
  say "binkd 2:5020/1 sends a bundle and the raw packet $RAW"
  deliver
  [ ! -e "$W/raw/$RAW" ] || fail "binkd did not send the raw packet"
  cmp -s "$W/raw.orig" "$W/n2/inb/$RAW" || fail "raw packet not received intact"
  say "bundor UNPACK into the inbound leaves the raw packet as it is"
  bundor2 UNPACK || fail "bundor UNPACK exited with $?"
  log_has n2 "(ZIP)" || fail "UNPACK did not unpack the bundle"
  [ "$(list_bundles "$W/n2/inb" | wc -l)" -eq 0 ] || fail "bundle left in inbound"
  cmp -s "$W/raw.orig" "$W/n2/inb/$RAW" || fail "UNPACK changed the raw packet"
  [ "$(count_packets "$W/n2/inb")" -eq 2 ] || fail "expected two packets in the inbound"
  say "crashmail TOSS reads the inbound: both messages arrive"
  crashmail TOSS SETTINGS "$W/n2/crashmail.prefs" >"$W/crashmail.out" 2>&1 ||
    fail "crashmail TOSS failed"
  for text in "$bundled" "$raw"; do
    grep -lqF -- "$text" "$W"/n2/cm/netmail/*.msg 2>/dev/null ||
      fail "\"$text\" is not in node 2's netmail area"
  done
  [ -z "$(ls "$W/n2/cm/bad")" ] || fail "crashmail put mail into BAD"
  [ -z "$(ls "$W/n2/inb")" ] || fail "files left in the inbound: $(ls "$W/n2/inb")"
}

# ---------------------------------------------------------------- main

for program in crashmail crashwrite zip unzip perl setsid timeout; do
  command -v "$program" >/dev/null 2>&1 ||
    skip "$program is not installed (Debian packages crashmail zip unzip)"
done
case $SCENARIO in
  ifcico-*)
    [ -x "$IFCICO" ] || skip "$IFCICO is not installed (Debian package ifcico)"
    [ "$MODE" = BSO ] || fail "ifcico reads the BSO outbound only" ;;
  *)
    command -v binkd >/dev/null 2>&1 || skip "binkd is not installed" ;;
esac
[ -x "$BUNDOR" ] || fail "no program $BUNDOR"

case $SCENARIO in
  deliver) scenario_deliver ;;
  hostile) scenario_hostile ;;
  binkd-busy) scenario_binkd_busy ;;
  bundor-busy) scenario_bundor_busy ;;
  ifcico-deliver) scenario_ifcico_deliver ;;
  ifcico-busy) scenario_ifcico_busy ;;
  raw-packet) scenario_raw_packet ;;
  *) fail "unknown scenario $SCENARIO" ;;
esac
say "PASS: $MODE $SCENARIO"
