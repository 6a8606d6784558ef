// The PACK command of the real program, with real packets, real archivers
// and the outbound layouts that real mailers read.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "outbound/outbound_area.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"
#include "testing/line_ends.h"
#include "testing/log_events.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::LogEvents;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunResult;
using testing::Shell;
using testing::WriteFile;
using Lines = std::vector<std::string>;
using Contents = std::map<std::string, std::string>;  // name -> bytes

// "<mark> <message>" of each log line on the console, without the time,
// the banner and the progress line.
Lines ConsoleEvents(const std::string& out) {
  static const std::regex kLine("(.) [0-9]{2}:[0-9]{2}:[0-9]{2} (.*)");
  Lines events;
  size_t start = 0;
  for (size_t end; (end = out.find(kLineEnd, start)) != std::string::npos;
       start = end + std::string(kLineEnd).size()) {
    std::string line = out.substr(start, end - start);
    const size_t cr = line.rfind('\r');
    if (cr != std::string::npos) line = line.substr(cr + 1);
    std::smatch m;
    if (std::regex_match(line, m, kLine))
      events.push_back(m[1].str() + " " + m[2].str());
  }
  return events;
}

// The console output with every HH:MM:SS replaced by "TT:TT:TT".
std::string WithoutTimes(const std::string& out) {
  static const std::regex kTime("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(out, kTime, "TT:TT:TT");
}

Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Extraction commands of the archivers in the shipped compress file, run in
// an empty directory.
std::string ExtractCommand(const std::string& archiver,
                           const std::string& bundle) {
  const std::string b = "'" + bundle + "'";
  if (archiver == "ARJ") return "arj e -y " + b;
  if (archiver == "7Z") return "7z e -y " + b;
  if (archiver == "ARC") return "arc eo " + b;
  return "unzip -o -qq " + b;
}

// Test archivers beside the shipped ones; @DIR@ becomes the test directory.
// A command must not end in a lone digit: QUIET appends ">/dev/null"
// directly, which would make the digit a file descriptor.
// ZIPCMD is the shipped ZIP without its built-in engine (zip runs as a
// program); FAIL notes the file it was given and fails; FLAKY fails for
// names with "bad"; ZAP removes a packet of another destination.
const char kTestArchivers[] =
    "ARCHIVER ZIPCMD\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -9 -j -q %a %f\n"
    "  ADDMANY YES\n"
    "END\n"
    "ARCHIVER FAIL\n"
    "  IDENT 0,504B0304\n"
    "  ADD echo %f >>@DIR@/tried; (exit 3)\n"
    "END\n"
    "ARCHIVER FLAKY\n"
    "  IDENT 0,504B0304\n"
    "  ADD case %f in *bad*) exit 4;; esac; zip -j -q %a %f\n"
    "END\n"
    "ARCHIVER ZAP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j -q %a %f && rm -f @DIR@/pkt/gone.pkt\n"
    "END\n";

class PackE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string archivers = kTestArchivers;
    for (size_t at; (at = archivers.find("@DIR@")) != std::string::npos;) {
      archivers.replace(at, 5, dir_.path());
    }
    WriteFile(dir_.Sub("compress.cfg"),
              ReadFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg") + archivers);
    // The directories a sysop makes; a missing one is told.
    MakeDirs(pkt_);
    MakeDirs(dir_.Sub("in"));
    MakeDirs(dir_.Sub("ftn"));
    MakeDirs(cwd_);
    MakeDirs(dir_.Sub("log"));
  }

  // The lines every configuration of these tests has.
  std::string Core() const {
    return "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
           "\nINCOMINGDIR " + dir_.Sub("in") + "\nPKTDIR " + pkt_ +
           "\nLOGFILE " + log_ + "\nQUIET YES\n";
  }
  // A BSO node with ZIP and the flavour Normal for everyone.
  std::string Standard() const {
    return Core() + "DOMAIN fidonet 2,1,3,4,5,6 #outbound\nBSOROOT " +
           dir_.Sub("ftn") + "\nDEFAULTARCHIVER ZIP\nDEFAULTFLAVOUR NORMAL\n";
  }

  // Runs "bundor -C<ctl> <args...> PACK" in an empty directory of its own.
  RunResult Pack(const std::string& ctl_text,
                 const std::vector<std::string>& args = {},
                 const std::vector<std::string>& env = {}) {
    WriteFile(dir_.Sub("bundor.ctl"), ctl_text);
    std::vector<std::string> words = {"-C" + dir_.Sub("bundor.ctl")};
    words.insert(words.end(), args.begin(), args.end());
    words.push_back("PACK");
    RunResult r = testing::RunBundor(words, cwd_, env);
    EXPECT_EQ(r.out.find("Memory leak"), std::string::npos) << r.out;
    return r;
  }
  // Pack, expecting a normal end.
  Lines PackEvents(const std::string& ctl_text,
                   const std::vector<std::string>& args = {},
                   const std::vector<std::string>& env = {}) {
    RunResult r = Pack(ctl_text, args, env);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return ConsoleEvents(r.out);
  }

  std::string Packet(const std::string& name, int zone, int net, int node,
                     int point = 0) {
    const std::string bytes =
        MakePacket(zone, net, node, point, "body of " + name + "\r\n");
    WriteFile(pkt_ + name, bytes);
    return bytes;
  }

  // The members of a bundle, extracted by the archiver that made it.
  Contents Extract(const std::string& archiver, const std::string& bundle) {
    const std::string into = dir_.Sub("extract");
    Shell("rm -rf '" + into + "'");
    MakeDirs(into);
    EXPECT_EQ(Shell("cd '" + into + "' && " + ExtractCommand(archiver, bundle) +
                    " >/dev/null 2>&1"),
              0)
        << bundle;
    Contents members;
    for (const std::string& name : ListDir(into)) {
      members[name] = ReadFile(into + "/" + name);
    }
    return members;
  }

  // The files below the test directory that fit the find(1) expression.
  Lines FindFiles(const std::string& expression) {
    const std::string list = dir_.Sub("found");
    Shell("find '" + dir_.path() + "' -type f \\( " + expression +
          " \\) -print | sort >'" + list + "'");
    Lines files;
    std::string text = ReadFile(list);
    for (size_t at; (at = text.find('\n')) != std::string::npos;
         text.erase(0, at + 1)) {
      files.push_back(text.substr(0, at));
    }
    return files;
  }

  std::string BundleName() const { return "b09d72d7." + day_ + "0"; }
  std::string Bundle() const { return outbound_ + BundleName(); }

  // First: the day of the names below stays while the test runs.
  testing::MiddayZone zone_;
  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt/");
  const std::string cwd_ = dir_.Sub("cwd");
  const std::string log_ = dir_.Sub("log/bundor.log");
  const std::string outbound_ = dir_.Sub("ftn/outbound/");
  const std::string day_ = LowerString(DaySuffix());
};

TEST_F(PackE2eTest, RealPacketsGoIntoOneAnnouncedZipBundle) {
  ASSERT_TRUE(testing::HaveProgram("crashwrite"));
  Contents packets;
  packets["0000abcd.pkt"] = Packet("0000abcd.pkt", 2, 5020, 2);
  WriteFile(dir_.Sub("text"), "Hello from the tosser.\n");
  ASSERT_EQ(Shell("crashwrite DIR '" + pkt_ +
                  "' FROMADDR 2:5020/1 TOADDR 2:5020/2 PKTFROMADDR 2:5020/1 "
                  "PKTTOADDR 2:5020/2 FROMNAME a TONAME b SUBJECT s TEXT '" +
                  dir_.Sub("text") + "' >/dev/null"),
            0);
  for (const std::string& name : ListDir(pkt_)) {
    packets[name] = ReadFile(pkt_ + name);
  }
  ASSERT_EQ(packets.size(), 2u);

  Lines events = PackEvents(Standard());
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "p Packing for 2:5020/2@fidonet");
  Lines expected;
  for (const auto& p : packets) {
    expected.push_back("p " + p.first + " -> " + BundleName() + " (ZIP)");
  }
  EXPECT_EQ(Sorted({events[1], events[2]}), expected);
  // The log ends with the run's summary, which only it holds.
  std::size_t bytes = 0;
  for (const auto& p : packets) bytes += p.second.size();
  events.push_back("p PACK summary: packets 2, bundles 1, bytes " +
                   std::to_string(bytes) + ", nodes 1, failures 0, seconds N");
  EXPECT_EQ(LogEvents(ReadFile(log_)), events);

  EXPECT_EQ(Extract("ZIP", Bundle()), packets);
  EXPECT_EQ(ReadFile(outbound_ + "139c0002.flo"), "^" + Bundle() + kLineEnd);
  EXPECT_TRUE(ListDir(pkt_).empty());
  EXPECT_EQ(ListDir(outbound_), (Lines{"139c0002.flo", BundleName()}));

  // Later the same day: the same bundle grows, and is not listed twice.
  // The bundle was made by an earlier run, so the packet goes in under a
  // fresh name that cannot replace a member.
  const std::string later = Packet("0000abce.pkt", 2, 5020, 2);
  events = PackEvents(Standard());
  EXPECT_EQ(events, (Lines{"p Packing for 2:5020/2@fidonet",
                           "p 0000abce.pkt -> " + BundleName() + " (ZIP)"}));
  Contents members = Extract("ZIP", Bundle());
  ASSERT_EQ(members.size(), 3u);
  for (const auto& p : packets) EXPECT_EQ(members[p.first], p.second);
  members.erase(packets.begin()->first);
  members.erase(std::next(packets.begin())->first);
  EXPECT_EQ(members.begin()->second, later);
  EXPECT_EQ(members.begin()->first.size(), 12u);
  EXPECT_EQ(members.begin()->first.substr(8), ".pkt");
  EXPECT_EQ(ReadFile(outbound_ + "139c0002.flo"), "^" + Bundle() + kLineEnd);
}

// Only regular files are packets: a link would send the file it points to
// (to the address read from that file's own bytes), and opening a FIFO
// would wait for ever. Both stay, with a "!" line each.
TEST_F(PackE2eTest, LinksAndFifosInPktDirAreLeftAlone) {
  Contents packets;
  packets["0000abcd.pkt"] = Packet("0000abcd.pkt", 2, 5020, 2);
  const std::string secret = dir_.Sub("secret.txt");
  WriteFile(secret, MakePacket(2, 5020, 2, 0, "not for anybody\r\n"));
  ASSERT_EQ(symlink(secret.c_str(), (pkt_ + "aaaa0001.pkt").c_str()), 0);
  ASSERT_EQ(mkfifo((pkt_ + "aaaa0002.pkt").c_str(), 0600), 0);
  Lines events = PackEvents(Standard());
  EXPECT_EQ(Sorted(events),
            (Lines{"! aaaa0001.pkt: not a regular file, left alone",
                   "! aaaa0002.pkt: not a regular file, left alone",
                   "p 0000abcd.pkt -> " + BundleName() + " (ZIP)",
                   "p Packing for 2:5020/2@fidonet"}));
  EXPECT_EQ(Extract("ZIP", Bundle()), packets);
  EXPECT_EQ(ListDir(pkt_), (Lines{"aaaa0001.pkt", "aaaa0002.pkt"}));
  EXPECT_EQ(ReadFile(secret), MakePacket(2, 5020, 2, 0, "not for anybody\r\n"));
}

// Tossers reuse a packet name once the earlier packet is gone. An archiver
// replaces a member of the same name, so the earlier packet would be lost
// from the bundle before the mailer sent it.
TEST_F(PackE2eTest, ReusedPacketNameNeverReplacesAMember) {
  const std::string first = Packet("00000001.pkt", 2, 5020, 2);
  PackEvents(Standard());
  const std::string second =
      MakePacket(2, 5020, 2, 0, "a different message\r\n");
  WriteFile(pkt_ + "00000001.pkt", second);
  Lines events = PackEvents(Standard());
  EXPECT_EQ(events.back(), "p 00000001.pkt -> " + BundleName() + " (ZIP)");
  EXPECT_TRUE(ListDir(pkt_).empty());
  std::multiset<std::string> contents;
  for (const auto& member : Extract("ZIP", Bundle())) {
    contents.insert(member.second);
  }
  EXPECT_EQ(contents, (std::multiset<std::string>{first, second}));
}

TEST_F(PackE2eTest, ConsoleOutputIsExact) {
  Packet("0000abcd.pkt", 2, 5020, 2);
  RunResult r = Pack(Standard());
  EXPECT_EQ(WithoutTimes(r.out),
            BannerText() +
                WithLineEnds("p TT:TT:TT Packing for 2:5020/2@fidonet\n") +
                "p TT:TT:TT 0000abcd.pkt -> " + BundleName() +
                WithLineEnds(" (ZIP)\n"));
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(PackE2eTest, EmptyPacketDirectory) {
  WriteFile(pkt_ + "readme.txt", MakePacket(2, 5020, 2, 0));
  RunResult r = Pack(Standard());
  EXPECT_EQ(WithoutTimes(r.out),
            BannerText() + WithLineEnds("p TT:TT:TT Nothing to pack.\n"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(LogEvents(ReadFile(log_)), Lines{"p Nothing to pack."});
}

TEST_F(PackE2eTest, OtherArchiversHoldThePacketsByteForByte) {
  for (const char* archiver : {"ARJ", "7Z", "ARC"}) {
    SCOPED_TRACE(archiver);
    Shell("rm -rf '" + outbound_ + "'");
    Contents packets;
    packets["0000abcd.pkt"] = Packet("0000abcd.pkt", 2, 5020, 2);
    packets["0000abce.pkt"] = Packet("0000abce.pkt", 2, 5020, 2);
    Lines events =
        PackEvents(Standard() + "ARCHIVER " + archiver + " 2:5020/2\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(
        Sorted({events[1], events[2]}),
        (Lines{"p 0000abcd.pkt -> " + BundleName() + " (" + archiver + ")",
               "p 0000abce.pkt -> " + BundleName() + " (" + archiver + ")"}));
    EXPECT_EQ(Extract(archiver, Bundle()), packets);
    EXPECT_EQ(ReadFile(outbound_ + "139c0002.flo"), "^" + Bundle() + kLineEnd);
    EXPECT_TRUE(ListDir(pkt_).empty());
  }
}

TEST_F(PackE2eTest, FlavourPicksTheFlowFileAndBehaviourTheMark) {
  const struct {
    const char* lines;
    const char* flow;
    const char* mark;
  } cases[] = {
      {"", "139c0002.flo", "^"},
      {"BINKSENTBEHAVIOR TRUNCATE\n", "139c0002.flo", "#"},
      {"BINKSENTBEHAVIOR KILL\nFLAVOUR CRASH 2:5020/2\n", "139c0002.clo", "^"},
      {"FLAVOUR HOLD 2:5020/2\nBINKSENTBEHAVIOR TRUNCATE\n", "139c0002.hlo",
       "#"},
      {"FLAVOUR DIRECT 2:5020/2\n", "139c0002.dlo", "^"},
      {"FLAVOUR IMMEDIATE 2:5020/2\n", "139c0002.ilo", "^"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Shell("rm -rf '" + outbound_ + "'");
    const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
    PackEvents(Standard() + c.lines);
    EXPECT_EQ(ListDir(outbound_), (Lines{c.flow, BundleName()}));
    EXPECT_EQ(ReadFile(outbound_ + c.flow),
              std::string(c.mark) + Bundle() + kLineEnd);
    EXPECT_EQ(Extract("ZIP", Bundle())["0000abcd.pkt"], packet);
  }
}

TEST_F(PackE2eTest, DestinationsInAscendingAddressOrder) {
  Packet("a.pkt", 2, 5020, 2);
  Packet("b.pkt", 2, 5020, 2);
  Packet("c.pkt", 1, 1, 1);
  Packet("d.pkt", 2, 5020, 1, 5);
  Lines events = PackEvents(Standard());
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0], "p Packing for 1:1/1@fidonet");
  EXPECT_EQ(events[2], "p Packing for 2:5020/1.5@fidonet");
  EXPECT_EQ(events[4], "p Packing for 2:5020/2@fidonet");
  EXPECT_EQ(Sorted({events[5], events[6]}),
            (Lines{"p a.pkt -> " + BundleName() + " (ZIP)",
                   "p b.pkt -> " + BundleName() + " (ZIP)"}));
  // Zone 1 lies in the zone directory outbound.001, the point in its own.
  Lines zone1 = ListDir(dir_.Sub("ftn/outbound.001"));
  ASSERT_EQ(zone1.size(), 2u);
  EXPECT_EQ(zone1[0], "00010001.flo");
  EXPECT_EQ(ReadFile(dir_.Sub("ftn/outbound.001/00010001.flo")),
            "^" + dir_.Sub("ftn/outbound.001/") + zone1[1] + kLineEnd);
  Lines point = ListDir(outbound_ + "139c0001.pnt");
  ASSERT_EQ(point.size(), 2u);
  EXPECT_EQ(point[0], "00000005.flo");
  EXPECT_TRUE(ListDir(pkt_).empty());
}

TEST_F(PackE2eTest, BusyDestinationIsLeftAndCounted) {
  for (const char* flag :
       {"139C0002.BSY", "139c0002.bsy", "139c0002.csy", "139C0002.CSY"}) {
    SCOPED_TRACE(flag);
    Shell("rm -rf '" + dir_.Sub("ftn") + "' '" + log_ + "'");
    MakeDirs(dir_.Sub("ftn"));
    WriteFile(outbound_ + flag, "binkd");
    const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
    Lines events = PackEvents(Standard());
    EXPECT_EQ(events, Lines{"p 2:5020/2@fidonet busy"});
    EXPECT_EQ(ListDir(outbound_), Lines{flag});
    EXPECT_EQ(ReadFile(outbound_ + flag), "binkd");
    EXPECT_EQ(ReadFile(pkt_ + "0000abcd.pkt"), packet);
  }
}

TEST_F(PackE2eTest, BusyDestinationDoesNotStopTheOthers) {
  WriteFile(outbound_ + "139c0002.bsy", "");
  Packet("a.pkt", 2, 5020, 2);
  Packet("c.pkt", 1, 1, 1);
  Lines events = PackEvents(Standard());
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "p Packing for 1:1/1@fidonet");
  EXPECT_EQ(events[2], "p 2:5020/2@fidonet busy");
  EXPECT_EQ(ListDir(pkt_), Lines{"a.pkt"});
  EXPECT_FALSE(Exists(dir_.Sub("ftn/outbound.001/00010001.bsy")));
}

TEST_F(PackE2eTest, IgnoreBsyPacksAndLeavesTheForeignFlag) {
  WriteFile(outbound_ + "139c0002.bsy", "binkd");
  Packet("a.pkt", 2, 5020, 2);
  Lines events = PackEvents(Standard() + "IGNOREBSY YES\n");
  EXPECT_EQ(events, (Lines{"p Packing for 2:5020/2@fidonet",
                           "p a.pkt -> " + BundleName() + " (ZIP)"}));
  EXPECT_EQ(ReadFile(outbound_ + "139c0002.bsy"), "binkd");
}

TEST_F(PackE2eTest, UndefinedDomainAndArchiverLeaveThePackets) {
  const std::string bso = "BSOROOT " + dir_.Sub("ftn") + "\n";
  const struct {
    std::string lines;
    Lines events;
  } cases[] = {
      {Core() + bso + "DOMAIN othernet 1 #other\nDEFAULTARCHIVER ZIP\n",
       {"p 2:5020/2@unknown undefined domain", "p Nothing to pack."}},
      {Core() + bso + "DOMAIN fidonet 2 #outbound\n",
       {"p 2:5020/2@fidonet undefined archiver", "p Nothing to pack."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
    EXPECT_EQ(PackEvents(c.lines), c.events);
    EXPECT_EQ(ReadFile(pkt_ + "0000abcd.pkt"), packet);
    EXPECT_FALSE(Exists(Bundle()));
  }
}

TEST_F(PackE2eTest, NoPackUntilTheSwitchSaysOtherwise) {
  const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
  const std::string ctl = Standard() + "NOPACK 2:5020/2\n";
  EXPECT_EQ(PackEvents(ctl), Lines{"p Nothing to pack."});
  EXPECT_EQ(ReadFile(pkt_ + "0000abcd.pkt"), packet);
  EXPECT_EQ(PackEvents(ctl, {"-NP"}),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt -> " + BundleName() + " (ZIP)"}));
  EXPECT_TRUE(ListDir(pkt_).empty());
}

TEST_F(PackE2eTest, OutPacketIsPackedUnderItsPktName) {
  const std::string packet = Packet("0000abcd.out", 2, 5020, 2);
  EXPECT_EQ(PackEvents(Standard() + "TREATOUTASPKT YES\n"),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.out -> " + BundleName() + " (ZIP)"}));
  EXPECT_EQ(Extract("ZIP", Bundle()), (Contents{{"0000abcd.pkt", packet}}));
  EXPECT_TRUE(ListDir(pkt_).empty());
}

TEST_F(PackE2eTest, OutPacketThatFailsGetsItsNameBackUnlessBig) {
  const struct {
    const char* treat;
    size_t body;
    const char* left;
  } cases[] = {
      {"TREATOUTASPKT YES\n", 5000, "0000abcd.out"},
      {"TREATOUTASPKT YES 1\n", 900, "0000abcd.out"},
      {"TREATOUTASPKT YES 1\n", 1024 - 58, "0000abcd.pkt"},
      {"TREATOUTASPKT YES 1\n", 5000, "0000abcd.pkt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.treat) + std::to_string(c.body));
    Shell("rm -f '" + pkt_ + "'* '" + dir_.Sub("tried") + "'");
    const std::string packet =
        MakePacket(2, 5020, 2, 0, std::string(c.body, 'x'));
    WriteFile(pkt_ + "0000abcd.out", packet);
    EXPECT_EQ(PackEvents(Standard() + c.treat + "ARCHIVER FAIL 2:5020/2\n"),
              (Lines{"p Packing for 2:5020/2@fidonet",
                     "p 0000abcd.out: archiver reported rc=#3"}));
    EXPECT_EQ(ReadFile(dir_.Sub("tried")), pkt_ + "0000abcd.pkt\n");
    EXPECT_EQ(ListDir(pkt_), Lines{c.left});
    EXPECT_EQ(ReadFile(pkt_ + c.left), packet);
  }
}

TEST_F(PackE2eTest, OutFilesAreNotPacketsByDefault) {
  for (const char* lines : {"", "TREATOUTASPKT NO\n"}) {
    SCOPED_TRACE(lines);
    const std::string packet = Packet("0000abcd.out", 2, 5020, 2);
    RunResult r = Pack(Standard() + lines);
    EXPECT_EQ(ConsoleEvents(r.out), Lines{"p Nothing to pack."});
    EXPECT_EQ(r.out.find("0000abcd"), std::string::npos);
    EXPECT_EQ(ListDir(pkt_), Lines{"0000abcd.out"});
  }
}

TEST_F(PackE2eTest, LockedPacketIsLeftForTheNextRun) {
  const std::string locked = Packet("a.pkt", 2, 5020, 2);
  Packet("b.pkt", 2, 5020, 2);
  Lines events;
  {
    testing::FileHolder tosser(pkt_ + "a.pkt");
    ASSERT_TRUE(tosser.holding());
    events = PackEvents(Standard());
  }
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(Sorted({events[1], events[2]}),
            (Lines{"p " + pkt_ + "a.pkt is locked",
                   "p b.pkt -> " + BundleName() + " (ZIP)"}));
  EXPECT_EQ(ListDir(pkt_), Lines{"a.pkt"});
  EXPECT_EQ(ReadFile(pkt_ + "a.pkt"), locked);
  EXPECT_EQ(PackEvents(Standard()),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p a.pkt -> " + BundleName() + " (ZIP)"}));
}

TEST_F(PackE2eTest, PacketThatVanishedIsAbsent) {
  Packet("c.pkt", 1, 1, 1);
  Packet("gone.pkt", 2, 5020, 2);
  Lines events = PackEvents(Standard() + "ARCHIVER ZAP 1:1/1\n");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2], "p Packing for 2:5020/2@fidonet");
  EXPECT_EQ(events[3], "p " + pkt_ + "gone.pkt is absent");
  EXPECT_FALSE(Exists(Bundle()));
  EXPECT_FALSE(Exists(outbound_ + "139c0002.flo"));
}

TEST_F(PackE2eTest, FailingArchiverLeavesThePacket) {
  const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
  EXPECT_EQ(PackEvents(Standard() + "ARCHIVER FAIL 2:5020/2\n"),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt: archiver reported rc=#3"}));
  EXPECT_EQ(ReadFile(pkt_ + "0000abcd.pkt"), packet);
  EXPECT_TRUE(ListDir(outbound_).empty());
  // The log alone holds the command that failed.
  const std::string command = "!   command: echo " + pkt_ + "0000abcd.pkt >>" +
                              dir_.Sub("tried") + "; (exit 3)";
  EXPECT_EQ(LogEvents(ReadFile(log_)),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt: archiver reported rc=#3", command,
                   "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, "
                   "failures 1, seconds N"}));
}

TEST_F(PackE2eTest, MissingCommandInterpreter) {
  const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
  EXPECT_EQ(PackEvents(Standard() + "ARCHIVER ZIPCMD 2:5020/2\n", {},
                       {"COMSPEC=/nonexistent/sh"}),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt: failed to pack, exec rc=#2, the command "
                   "interpreter /nonexistent/sh cannot be started: No such "
                   "file or directory"}));
  EXPECT_EQ(ReadFile(pkt_ + "0000abcd.pkt"), packet);
  EXPECT_FALSE(Exists(Bundle()));
}

TEST_F(PackE2eTest, ShortPacketIsToldAndLeftAsItIs) {
  WriteFile(pkt_ + "short.pkt", MakePacket(2, 5020, 2, 0).substr(0, 57));
  const Lines expected = {"! Packet \"" + pkt_ +
                              "short.pkt\" is shorter than a packet header "
                              "(57 of 58 bytes), left in PktDir",
                          "p Nothing to pack."};
  EXPECT_EQ(PackEvents(Standard()), expected);
  EXPECT_EQ(LogEvents(ReadFile(log_)), expected);
  EXPECT_EQ(ReadFile(pkt_ + "short.pkt"),
            MakePacket(2, 5020, 2, 0).substr(0, 57));
}

TEST_F(PackE2eTest, LockedBundleStopsItsDestinationOnly) {
  Packet("first.pkt", 2, 5020, 2);
  PackEvents(Standard());
  ASSERT_TRUE(Exists(Bundle()));
  const std::string a = Packet("a.pkt", 2, 5020, 2);
  const std::string b = Packet("b.pkt", 2, 5020, 2);
  Packet("c.pkt", 1, 1, 1);
  Lines events;
  {
    testing::FileHolder mailer(Bundle());
    ASSERT_TRUE(mailer.holding());
    events = PackEvents(Standard());
  }
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], "p Packing for 1:1/1@fidonet");
  EXPECT_EQ(events[2], "p Packing for 2:5020/2@fidonet");
  EXPECT_EQ(events[3], "p Unable to think out bundle name");
  EXPECT_EQ(ListDir(pkt_), (Lines{"a.pkt", "b.pkt"}));
  EXPECT_FALSE(Exists(outbound_ + "139c0002.bsy"));

  // Allowed to take the next name, it starts and lists a second bundle.
  const std::string second = "b09d72d7." + day_ + "1";
  {
    testing::FileHolder mailer(Bundle());
    ASSERT_TRUE(mailer.holding());
    events = PackEvents(Standard() + "CREATEUNIQUEIFLOCKED YES\n");
  }
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(Sorted({events[1], events[2]}),
            (Lines{"p a.pkt -> " + second + " (ZIP)",
                   "p b.pkt -> " + second + " (ZIP)"}));
  EXPECT_EQ(
      ReadFile(outbound_ + "139c0002.flo"),
      "^" + Bundle() + WithLineEnds("\n^") + outbound_ + second + kLineEnd);
  EXPECT_EQ(Extract("ZIP", outbound_ + second),
            (Contents{{"a.pkt", a}, {"b.pkt", b}}));
}

TEST_F(PackE2eTest, EveryOutboundModeGetsTheBundleWhereItsMailerLooks) {
  const struct {
    const char* mode;
    const char* root_keyword;  // "" for the BSO root of Standard()
    const char* directory;     // of the bundle, below the root
    const char* flow;          // below the root; "" for box modes
  } cases[] = {
      {"BSO", "", "outbound/", "outbound/139c0002.flo"},
      {"LBSO", "LBSOROOT", "", "fidonet.2.5020.2.0.Normal.List"},
      {"LBOX", "LONGBOXES", "fidonet.2.5020.2.0.Normal/", ""},
      {"TBOX", "TBOXES", "024SS002.00/", ""},
      {"TLBOX", "TLBOXES", "024SS002.00/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string root =
        *c.root_keyword ? dir_.Sub("box/") : dir_.Sub("ftn/");
    Shell("rm -rf '" + dir_.Sub("box") + "' '" + dir_.Sub("ftn") + "'");
    MakeDirs(dir_.Sub("ftn"));
    MakeDirs(root);
    const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
    std::string ctl = Standard() + "MODE " + c.mode + "\n";
    if (*c.root_keyword) ctl += std::string(c.root_keyword) + " " + root + "\n";
    EXPECT_EQ(PackEvents(ctl),
              (Lines{"p Packing for 2:5020/2@fidonet",
                     "p 0000abcd.pkt -> " + BundleName() + " (ZIP)"}));
    const std::string bundle = root + c.directory + BundleName();
    EXPECT_EQ(Extract("ZIP", bundle), (Contents{{"0000abcd.pkt", packet}}));
    // Flow files only where the layout has them; no busy flag stays.
    const Lines flows = FindFiles("-iname '*.?lo' -o -name '*.List'");
    if (*c.flow) {
      EXPECT_EQ(flows, Lines{root + c.flow});
      EXPECT_EQ(ReadFile(root + c.flow), "^" + bundle + kLineEnd);
    } else {
      EXPECT_TRUE(flows.empty()) << flows[0];
    }
    EXPECT_TRUE(FindFiles("-iname '*.bsy' -o -name '*.Busy'").empty());
    EXPECT_TRUE(ListDir(pkt_).empty());
  }
}

// T-Mail boxes have boxes for Normal and Hold only; Immediate, Crash and
// Direct bundles lie in the Normal box. In every flavour and name format,
// a later run of the day adds to the bundle in the box.
TEST_F(PackE2eTest, TBoxesAddToTodaysBundleInEveryFlavour) {
  const char* const modes[][2] = {{"TBOX", "TBOXES"}, {"TLBOX", "TLBOXES"}};
  const char* const flavours[] = {"IMMEDIATE", "CRASH", "DIRECT", "NORMAL",
                                  "HOLD"};
  for (const auto& mode : modes)
    for (const char* flavour : flavours)
      for (const char* format : {"CRC", "TIME"}) {
        SCOPED_TRACE(std::string(mode[0]) + " " + flavour + " " + format);
        Shell("rm -rf '" + dir_.Sub("box") + "'");
        const std::string box =
            dir_.Sub("box/024SS002.00") +
            (std::string(flavour) == "HOLD" ? "H/" : "/");
        const std::string ctl =
            Standard() + "MODE " + mode[0] + "\n" + mode[1] + " " +
            dir_.Sub("box") + "\nDEFAULTFLAVOUR " + flavour +
            "\nNAMEFORMAT " + format + "\n";
        Contents sent;
        for (const char* name : {"a.pkt", "b.pkt", "c.pkt"}) {
          sent[name] = Packet(name, 2, 5020, 2);
          PackEvents(ctl);
        }
        const Lines bundles = FindFiles("-path '" + dir_.Sub("box") + "/*'");
        ASSERT_EQ(bundles.size(), 1u) << bundles[0] << " " << bundles[1];
        EXPECT_EQ(AddBackslash(ExtractDirectory(bundles[0])), box);
        // Later runs add under fresh names: count by content.
        Contents held = Extract("ZIP", bundles[0]);
        std::set<std::string> got, want;
        for (const auto& m : held) got.insert(m.second);
        for (const auto& m : sent) want.insert(m.second);
        EXPECT_EQ(got, want);
        EXPECT_TRUE(ListDir(pkt_).empty());
      }
}

// Outbounds that other programs wrote hold names in another letter case.
// Whatever exists is used under its name on disk: the packet goes into the
// bundle a flow file lists, in the directory that exists, and nothing is
// made that no flow file lists.
TEST_F(PackE2eTest, NamesOnDiskInAnotherCaseAreUsedAsTheyAre) {
  const std::string day = UpperString(day_);
  const struct {
    const char* name;
    const char* mode;
    const char* root_keyword;  // "" for the BSO root of Standard()
    const char* flavour;
    int point_of_zone_1;            // 0: 2:5020/2; 1: 1:1/1; 2: 2:5020/1.1
    std::vector<std::string> dirs;  // made by hand, below the root
    std::string bundle;             // listed beforehand, below the root; or ""
    std::string directory;          // where the packet must go, below the root
    std::string flow;               // below the root; "" for box modes
  } cases[] = {
      {"upper-case bundle in .flo",
       "BSO",
       "",
       "NORMAL",
       0,
       {"outbound"},
       "outbound/B09D72D7." + day + "0",
       "outbound/",
       "outbound/139c0002.flo"},
      {"upper-case bundle in .ilo",
       "BSO",
       "",
       "IMMEDIATE",
       0,
       {"outbound"},
       "outbound/B09D72D7." + day + "0",
       "outbound/",
       "outbound/139c0002.ilo"},
      {"OUTBOUND.001",
       "BSO",
       "",
       "NORMAL",
       1,
       {"OUTBOUND.001"},
       "",
       "OUTBOUND.001/",
       "OUTBOUND.001/00010001.flo"},
      {"139C0001.PNT",
       "BSO",
       "",
       "NORMAL",
       2,
       {"outbound/139C0001.PNT"},
       "",
       "outbound/139C0001.PNT/",
       "outbound/139C0001.PNT/00000001.flo"},
      {"OUTBOUND for #outbound",
       "BSO",
       "",
       "NORMAL",
       0,
       {"OUTBOUND"},
       "",
       "OUTBOUND/",
       "OUTBOUND/139c0002.flo"},
      {"lower-case T-box",
       "TBOX",
       "TBOXES",
       "NORMAL",
       0,
       {"024ss002.00"},
       "",
       "024ss002.00/",
       ""},
      {"upper-case long box",
       "LBOX",
       "LONGBOXES",
       "NORMAL",
       0,
       {"FIDONET.2.5020.2.0.NORMAL"},
       "",
       "FIDONET.2.5020.2.0.NORMAL/",
       ""},
      {"upper-case LBSO list",
       "LBSO",
       "LBSOROOT",
       "NORMAL",
       0,
       {},
       "FIDONET.2.5020.2.0.NORMAL.LIST",
       "",
       "FIDONET.2.5020.2.0.NORMAL.LIST"},
  };
  // Each row on its own: a failed assertion ends only its row.
  for (const auto& row : cases)
    [&](const auto& c) {
      SCOPED_TRACE(c.name);
      const std::string root =
          *c.root_keyword ? dir_.Sub("box/") : dir_.Sub("ftn/");
      Shell("rm -rf '" + dir_.Sub("box") + "' '" + dir_.Sub("ftn") + "'");
      MakeDirs(dir_.Sub("ftn"));
      MakeDirs(root);
      for (const std::string& d : c.dirs) MakeDirs(root + d);
      Contents expected;
      if (c.mode == std::string("LBSO")) {
        WriteFile(root + c.flow, "");  // an empty list in another case
      } else if (!c.bundle.empty()) {
        // Today's bundle, listed in upper case by another program.
        expected["old.pkt"] = Packet("old.pkt", 2, 5020, 2);
        ASSERT_EQ(Shell("zip -j -q '" + root + c.bundle + "' '" + pkt_ +
                        "old.pkt' && rm '" + pkt_ + "old.pkt'"),
                  0);
        WriteFile(root + c.flow, "^" + root + c.bundle + "\r\n");
      }
      const int zone = c.point_of_zone_1 == 1 ? 1 : 2;
      const std::string packet =
          c.point_of_zone_1 == 1   ? Packet("0000abcd.pkt", 1, 1, 1)
          : c.point_of_zone_1 == 2 ? Packet("0000abcd.pkt", 2, 5020, 1, 1)
                                   : Packet("0000abcd.pkt", zone, 5020, 2);
      expected["0000abcd.pkt"] = packet;
      std::string ctl = Core() + "DOMAIN fidonet 2,1,3,4,5,6 #outbound\n" +
                        "BSOROOT " + dir_.Sub("ftn") +
                        "\nDEFAULTARCHIVER ZIP\nDEFAULTFLAVOUR " + c.flavour +
                        "\nMODE " + c.mode + "\n";
      if (*c.root_keyword)
        ctl += std::string(c.root_keyword) + " " + root + "\n";
      const Lines events = PackEvents(ctl);
      ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
      EXPECT_EQ(events[1].find("rc=#"), std::string::npos) << events[1];

      // Every file below the root is a flow file or a bundle that one lists.
      const Lines flows = FindFiles("-iname '*.?lo' -o -iname '*.list'");
      const Lines all = FindFiles("-path '" + root + "*'");
      Lines bundles;
      for (const std::string& f : all) {
        if (std::find(flows.begin(), flows.end(), f) == flows.end()) {
          bundles.push_back(f);
        }
      }
      ASSERT_EQ(bundles.size(), 1u) << ::testing::PrintToString(all);
      const std::string bundle = bundles[0];
      EXPECT_EQ(bundle.substr(0, bundle.rfind('/') + 1), root + c.directory);
      if (!c.bundle.empty() && c.mode != std::string("LBSO")) {
        EXPECT_EQ(bundle, root + c.bundle);
      }
      if (!c.flow.empty()) {
        EXPECT_EQ(flows, Lines{root + c.flow});
        // A line another program wrote stays as it was written.
        const bool listed_before =
            c.mode != std::string("LBSO") && !c.bundle.empty();
        EXPECT_EQ(ReadFile(root + c.flow),
                  "^" + bundle + (listed_before ? "\r\n" : kLineEnd));
      } else {
        EXPECT_TRUE(flows.empty()) << flows[0];
      }
      // Counted by content: a packet added to an earlier run's bundle goes in
      // under a fresh name.
      Lines got, wanted;
      for (const auto& m : Extract("ZIP", bundle)) got.push_back(m.second);
      for (const auto& m : expected) wanted.push_back(m.second);
      EXPECT_EQ(Sorted(got), Sorted(wanted));
      EXPECT_TRUE(FindFiles("-iname '*.bsy' -o -iname '*busy'").empty());
      EXPECT_TRUE(ListDir(pkt_).empty());
    }(row);
}

// A packet directory configured in another letter case than it has on
// disk: the packed packet is erased, not packed again by the next run.
TEST_F(PackE2eTest, PacketDirectoryConfiguredInAnotherCase) {
  const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
  EXPECT_EQ(PackEvents(Standard(), {"-P" + dir_.Sub("PKT/")}),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt -> " + BundleName() + " (ZIP)"}));
  EXPECT_EQ(Extract("ZIP", Bundle()), (Contents{{"0000abcd.pkt", packet}}));
  EXPECT_TRUE(ListDir(pkt_).empty());
  EXPECT_FALSE(Exists(dir_.Sub("PKT")));
}

// Directories configured in another letter case than they have on disk
// are those directories: none is made anew beside them, the packet in
// PktDir is packed, and UNPACK reads IncomingDir and fills UnpackDir.
TEST_F(PackE2eTest, ConfiguredDirectoriesInAnotherCaseAreUsed) {
  const std::string packet = Packet("0000abcd.pkt", 2, 5020, 2);
  MakeDirs(dir_.Sub("in"));
  MakeDirs(dir_.Sub("unp"));
  std::string ctl = Standard();
  ctl.replace(ctl.find("PKTDIR " + pkt_), 7 + pkt_.size(),
              "PKTDIR " + dir_.Sub("PKT/"));
  ctl.replace(ctl.find("INCOMINGDIR " + dir_.Sub("in")),
              12 + dir_.Sub("in").size(), "INCOMINGDIR " + dir_.Sub("IN"));
  ctl += "UNPACKDIR " + dir_.Sub("Unp") + "\n";
  EXPECT_EQ(PackEvents(ctl),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt -> " + BundleName() + " (ZIP)"}));
  EXPECT_TRUE(ListDir(pkt_).empty());
  ASSERT_EQ(Shell("mv '" + Bundle() + "' '" + dir_.Sub("in/") + "'"), 0);
  WriteFile(dir_.Sub("bundor.ctl"), ctl);
  const RunResult r =
      testing::RunBundor({"-C" + dir_.Sub("bundor.ctl"), "UNPACK"}, cwd_);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir_.Sub("unp/0000abcd.pkt")), packet);
  EXPECT_TRUE(ListDir(dir_.Sub("in")).empty());
  for (const char* made : {"PKT", "IN", "Unp"}) {
    EXPECT_FALSE(Exists(dir_.Sub(made))) << made;
  }
}

// A packet whose header names zone 0 in both its Type 2+ and its older
// destination zone field goes to the zone of the main address, with a
// line; one with the older field only goes to that zone.
TEST_F(PackE2eTest, ZoneZeroHeadersGoToARealZone) {
  std::string none = MakePacket(0, 5020, 2, 0, "no zone\r\n");
  WriteFile(pkt_ + "none.pkt", none);
  std::string old = MakePacket(3, 5020, 2, 0, "old zone\r\n");
  for (int i = 48; i < 54; ++i) old[i] = '\0';
  WriteFile(pkt_ + "old.pkt", old);
  const Lines events = PackEvents(Standard());
  EXPECT_NE(std::find(events.begin(), events.end(),
                      "! Packet \"" + pkt_ +
                          "none.pkt\" names no destination zone, zone 2 of "
                          "MAINADDRESS taken"),
            events.end());
  EXPECT_EQ(Extract("ZIP", Bundle()), (Contents{{"none.pkt", none}}));
  const Lines zone3 = FindFiles("-path '*/outbound.003/*." + day_ + "0'");
  ASSERT_EQ(zone3.size(), 1u);
  EXPECT_EQ(Extract("ZIP", zone3[0]), (Contents{{"old.pkt", old}}));
  EXPECT_FALSE(Exists(dir_.Sub("ftn/outbound.000")));
  EXPECT_TRUE(ListDir(pkt_).empty());
}

// A flow file or LBSO list that the mailer owns, relying on group write,
// keeps its owner, group and mode when a purge of sent bundles rewrites it.
// Run as another user, the owner cannot be kept: group and mode are, and
// the log says so once, also when the packets go in one archiver run.
TEST_F(PackE2eTest, RewrittenFlowFilesKeepOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to others";
  ASSERT_TRUE(testing::HaveProgram("setpriv"));
  const struct passwd* nobody = ::getpwnam("nobody");
  const struct group* nogroup = ::getgrnam("nogroup");
  ASSERT_TRUE(nobody != nullptr && nogroup != nullptr);
  const struct {
    const char* name;
    const char* mode;
    const char* root_keyword;  // "" for the BSO root of Standard()
    const char* directory;     // of the bundles, below the root
    const char* flow;          // below the root
    bool as_nobody;
    int packets;  // two go into the bundle in one run (ZIP takes several)
  } cases[] = {
      {"flow file", "BSO", "", "outbound/", "outbound/139c0002.flo", false, 1},
      {"LBSO list", "LBSO", "LBSOROOT", "", "fidonet.2.5020.2.0.Normal.List",
       false, 1},
      {"flow file, another user", "BSO", "", "outbound/",
       "outbound/139c0002.flo", true, 1},
      {"LBSO list, another user", "LBSO", "LBSOROOT", "",
       "fidonet.2.5020.2.0.Normal.List", true, 1},
      {"flow file, another user, one run", "BSO", "", "outbound/",
       "outbound/139c0002.flo", true, 2},
      {"LBSO list, another user, one run", "LBSO", "LBSOROOT", "",
       "fidonet.2.5020.2.0.Normal.List", true, 2},
  };
  for (const auto& row : cases)
    [&](const auto& c) {
      SCOPED_TRACE(c.name);
      const std::string root =
          *c.root_keyword ? dir_.Sub("box/") : dir_.Sub("ftn/");
      Shell("rm -rf '" + dir_.Sub("box") + "' '" + dir_.Sub("ftn") + "' '" +
            log_ + "'");
      MakeDirs(dir_.Sub("ftn"));
      // Today's bundle, sent and truncated by the mailer.
      const std::string sent = root + c.directory + BundleName();
      WriteFile(sent, "");
      const std::string flow = root + c.flow;
      WriteFile(flow, "^" + sent + "\r\n");
      Contents packets;
      for (int i = 0; i < c.packets; ++i) {
        const std::string name = "0000abc" + std::to_string(i) + ".pkt";
        packets[name] = Packet(name, 2, 5020, 2);
      }
      ASSERT_EQ(Shell("chmod -R a+rwX '" + dir_.path() + "'"), 0);
      // Written a while ago: a packet of root's, which nobody cannot see
      // being written, is left alone while it is fresh.
      ASSERT_EQ(Shell("touch -d '-1 minute' '" + pkt_ + "'*"), 0);
      // The mailer's file: its user (root when Bundor runs as nobody), its
      // group, read and write for both and nothing for others.
      const uid_t owner = c.as_nobody ? 0 : nobody->pw_uid;
      ASSERT_EQ(::chown(flow.c_str(), owner, nogroup->gr_gid), 0);
      ASSERT_EQ(::chmod(flow.c_str(), 0660), 0);

      std::string ctl = Standard() + "MODE " + c.mode + "\n";
      if (*c.root_keyword)
        ctl += std::string(c.root_keyword) + " " + root + "\n";
      WriteFile(dir_.Sub("bundor.ctl"), ctl);
      std::vector<std::string> words;
      if (c.as_nobody) {
        words = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                 "--clear-groups"};
      }
      words.push_back(testing::BundorBinary());
      words.push_back("-C" + dir_.Sub("bundor.ctl"));
      words.push_back("PACK");
      const RunResult r = testing::RunProgram(words, cwd_);
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
      Lines warnings;
      for (const std::string& e : ConsoleEvents(r.out)) {
        if (e[0] == '!') warnings.push_back(e);
      }
      if (c.as_nobody) {
        EXPECT_EQ(warnings, Lines{"! Unable to keep the owner of " + flow +
                                  " when rewriting it; group and mode are "
                                  "kept"});
      } else {
        EXPECT_TRUE(warnings.empty()) << warnings[0];
      }

      struct stat st;
      ASSERT_EQ(::stat(flow.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.as_nobody ? nobody->pw_uid : owner);
      EXPECT_EQ(st.st_gid, nogroup->gr_gid);
      EXPECT_EQ(st.st_mode & 07777, 0660u);
      // The sent bundle is gone from disk and list; the packet is in the one
      // bundle the file lists now.
      EXPECT_FALSE(Exists(sent));
      const std::string text = ReadFile(flow);
      ASSERT_EQ(text.substr(0, 1), "^");
      ASSERT_EQ(text.find(kLineEnd), text.size() - std::string(kLineEnd).size())
          << text;
      const std::string bundle = testing::WithoutLineEnd(text).substr(1);
      EXPECT_EQ(Extract("ZIP", bundle), packets);
      EXPECT_TRUE(ListDir(pkt_).empty());
    }(row);
}

// A crash right after PACK must find every packet either still in PktDir
// or in a bundle that a flow file lists: the bundle's copy and the record
// of the add are forced to the disk before the rename, and the names in
// the outbound with the flow line before the packet goes, by one barrier
// each (syncfs) and no other sync. Read from the system calls of the real
// program.
TEST_F(PackE2eTest, BundleAndFlowLineAreOnDiskBeforeThePacketGoes) {
  if (!testing::CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const std::string outbound = dir_.Sub("ftn/outbound");
  const std::string trace = dir_.Sub("trace");
  WriteFile(dir_.Sub("bundor.ctl"), Standard());
  // The first packet makes the bundle and the flow file; the second is
  // added to that bundle.
  for (const char* name : {"00000001.pkt", "00000002.pkt"}) {
    SCOPED_TRACE(name);
    Packet(name, 2, 5020, 2);
    const RunResult r = testing::RunProgram(
        {"strace", "-f", "-qq", "-y", "-o", trace, "-e",
         "trace=syncfs,fsync,fdatasync,sync,write,unlink,unlinkat,rename,"
         "renameat,renameat2",
         testing::BundorBinary(), "-C" + dir_.Sub("bundor.ctl"), "PACK"},
        cwd_);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> lines = testing::FileLines(trace);
    const std::string text = ReadFile(trace);
    auto first = [&lines](const std::string& call, const std::string& part) {
      return testing::FirstLineWith(lines, call, part);
    };
    const std::string bundle = BundleName();
    // The packet goes under its own name or a fresh one.
    const int erased = first("unlink", "\"" + pkt_);
    const int copy = first("syncfs(", ".add>");
    const int renamed = first("rename", "\"" + outbound + "/" + bundle + "\"");
    const int listing = first("syncfs(", "<" + outbound + ">");
    ASSERT_GE(erased, 0) << text;
    EXPECT_GE(copy, 0) << text;
    EXPECT_LT(copy, renamed) << text;
    EXPECT_LT(renamed, listing) << text;
    EXPECT_LT(listing, erased) << text;
    int syncs = 0;
    for (const std::string& line : lines) {
      // "<pid> <call>(...": a sync call of any process of the run.
      const std::string call =
          line.substr(line.find_first_not_of("0123456789 "));
      for (const char* sync : {"syncfs(", "fsync(", "fdatasync(", "sync("}) {
        if (call.compare(0, strlen(sync), sync) == 0) ++syncs;
      }
    }
    EXPECT_EQ(syncs, 2) << text;
    if (std::string(name) == "00000001.pkt") {
      const int listed = first("write(", "139c0002.flo>");
      EXPECT_GE(listed, 0) << text;
      EXPECT_LT(listed, listing) << text;
    }
  }
  EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{});
}

TEST_F(PackE2eTest, PacketNamesNeverBecomeCommands) {
  const Lines names = {"x;touch PWNED;.pkt",
                       "$(touch PWNED).pkt",
                       "`touch PWNED`.pkt",
                       "a b.pkt",
                       "-rf.pkt",
                       "it's.pkt",
                       "x&&touch PWNED.pkt",
                       "x|touch PWNED.pkt",
                       "x>PWNED.pkt",
                       "%f %a.pkt",
                       "*.pkt",
                       "\\.pkt"};
  Contents packets;
  for (const std::string& name : names) {
    packets[name] = Packet(name, 2, 5020, 2);
  }
  Lines events = PackEvents(Standard());
  Lines expected = {"p Packing for 2:5020/2@fidonet"};
  for (const std::string& name : names) {
    expected.push_back("p " + name + " -> " + BundleName() + " (ZIP)");
  }
  EXPECT_EQ(Sorted(events), Sorted(expected));
  EXPECT_EQ(Extract("ZIP", Bundle()), packets);
  EXPECT_TRUE(ListDir(pkt_).empty());
  EXPECT_TRUE(FindFiles("-name PWNED").empty());
  EXPECT_TRUE(ListDir(cwd_).empty());
}

TEST_F(PackE2eTest, NoPacketIsLostWhenSomeFail) {
  Contents packets;
  for (const char* name : {"ok1.pkt", "bad1.pkt", "ok2.pkt", "bad2.pkt"}) {
    packets[name] = Packet(name, 2, 5020, 2);
  }
  for (const char* name : {"ok3.pkt", "bad3.pkt"}) {
    packets[name] = Packet(name, 1, 1, 1);
  }
  Lines events = PackEvents(Standard() + "DEFAULTARCHIVER FLAKY\n");
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) {
                            return e.find(": archiver reported rc=#4") !=
                                   std::string::npos;
                          }),
            3);
  // Each packet is in PktDir, or in a bundle that a flow file announces.
  Contents found;
  for (const std::string& name : ListDir(pkt_)) {
    found[name] = ReadFile(pkt_ + name);
  }
  for (const char* flow :
       {"outbound/139c0002.flo", "outbound.001/00010001.flo"}) {
    const std::string text = ReadFile(dir_.Sub("ftn/") + flow);
    ASSERT_FALSE(text.empty()) << flow;
    ASSERT_EQ(text.substr(0, 1), "^");
    for (const auto& member :
         Extract("ZIP", testing::WithoutLineEnd(text).substr(1))) {
      found.insert(member);
    }
  }
  EXPECT_EQ(found, packets);
  EXPECT_EQ(ListDir(pkt_), (Lines{"bad1.pkt", "bad2.pkt", "bad3.pkt"}));
}

// The compressed data of the first member of a zip file.
std::string FirstMemberData(const std::string& zip) {
  auto number = [&zip](size_t at, int bytes) {
    size_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(zip[at + i]);
    }
    return value;
  };
  if (zip.size() < 30) return "";
  const size_t start = 30 + number(26, 2) + number(28, 2);
  return zip.substr(start, number(18, 4));
}

// "<permissions> <system> <size> <kind> <method> <date> <time>" of each
// member, as zipinfo lists them, without the version of the program that
// made it and the name; sorted.
Lines MemberListing(const std::string& zip) {
  const std::string list = zip + ".list";
  Shell("zipinfo -s '" + zip + "' | awk '/^-/ { print $1, $3, $4, $5, $6, "
        "$7, $8 }' | sort >'" + list + "'");
  Lines lines;
  std::string text = ReadFile(list);
  for (size_t at; (at = text.find('\n')) != std::string::npos;
       text.erase(0, at + 1)) {
    lines.push_back(text.substr(0, at));
  }
  return lines;
}

std::multiset<std::string> Values(const Contents& contents) {
  std::multiset<std::string> values;
  for (const auto& entry : contents) values.insert(entry.second);
  return values;
}

// The built-in engine adds to a bundle zip made: the member already there
// keeps its compressed bytes, the new ones read back the same through unzip
// and 7z, both test the bundle without a warning, and each new member is
// listed as zip lists the same packet added by zip -9 itself.
TEST_F(PackE2eTest, BuiltinAddsAreReadBackByteForByteByUnzipAnd7z) {
  ASSERT_TRUE(testing::HaveProgram("7z"));
  Contents packets;
  packets["00000001.pkt"] = Packet("00000001.pkt", 2, 5020, 2);
  // The first packet by zip itself.
  PackEvents(Standard() + "ARCHIVER ZIPCMD 2:5020/2\n");
  const std::string before = ReadFile(Bundle());
  ASSERT_FALSE(FirstMemberData(before).empty());
  for (const char* name : {"00000002.pkt", "00000003.pkt"}) {
    packets[name] = Packet(name, 2, 5020, 2);
    testing::SetFileTime(pkt_ + name, 2026, 11, 30, 23, 59, 58);
  }
  // The same packets added by zip -9, for their listing.
  const std::string reference = dir_.Sub("reference.zip");
  ASSERT_EQ(Shell("cd '" + pkt_ + "' && zip -9 -q '" + reference +
                  "' 00000002.pkt 00000003.pkt"),
            0);
  EXPECT_EQ(PackEvents(Standard()),
            (Lines{"p Packing for 2:5020/2@fidonet",
                   "p 00000002.pkt -> " + BundleName() + " (ZIP)",
                   "p 00000003.pkt -> " + BundleName() + " (ZIP)"}));
  EXPECT_TRUE(ListDir(pkt_).empty());
  EXPECT_EQ(FirstMemberData(ReadFile(Bundle())), FirstMemberData(before));
  // Tested without a warning by both.
  const std::string unzip_out = dir_.Sub("unzip.out");
  EXPECT_EQ(Shell("unzip -t '" + Bundle() + "' >'" + unzip_out + "' 2>&1"), 0);
  EXPECT_EQ(ReadFile(unzip_out).find("arning"), std::string::npos)
      << ReadFile(unzip_out);
  const std::string sz_out = dir_.Sub("7z.out");
  EXPECT_EQ(Shell("7z t '" + Bundle() + "' >'" + sz_out + "' 2>&1"), 0);
  EXPECT_EQ(ReadFile(sz_out).find("arning"), std::string::npos)
      << ReadFile(sz_out);
  // The bundle was made by an earlier run: the new packets went in under
  // fresh names, so they are compared by content.
  const Contents by_unzip = Extract("ZIP", Bundle());
  EXPECT_EQ(Values(by_unzip), Values(packets));
  EXPECT_EQ(Extract("7Z", Bundle()), by_unzip);
  EXPECT_EQ(by_unzip.count("00000001.pkt"), 1u);
  // The old member is listed with today's time, the new ones with theirs.
  const Lines listing = MemberListing(Bundle());
  ASSERT_EQ(listing.size(), 3u);
  const Lines new_ones = MemberListing(reference);
  ASSERT_EQ(new_ones.size(), 2u);
  for (const std::string& line : new_ones) {
    EXPECT_EQ(std::count(listing.begin(), listing.end(), line),
              std::count(new_ones.begin(), new_ones.end(), line))
        << line;
  }
}

// A bundle whose members cannot be read is left as it is: the built-in
// engine puts the packet into a new bundle beside it, which the flow file
// lists and unzip reads.
TEST_F(PackE2eTest, BuiltinAddBesideABrokenBundleLeavesItAsItIs) {
  Packet("00000001.pkt", 2, 5020, 2);
  PackEvents(Standard());
  const std::string broken = "PK\3\4 and then nothing a zip reader takes";
  WriteFile(Bundle(), broken);
  const std::string packet = Packet("00000002.pkt", 2, 5020, 2);
  const Lines events = PackEvents(Standard());
  const std::string beside = "b09d72d7." + day_ + "1";
  ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[1].rfind("! " + BundleName() + ": ", 0), 0u) << events[1];
  EXPECT_EQ(events[2], "p 00000002.pkt -> " + beside + " (ZIP)");
  EXPECT_EQ(ReadFile(Bundle()), broken);
  EXPECT_TRUE(ListDir(pkt_).empty());
  EXPECT_EQ(ListDir(outbound_), (Lines{"139c0002.flo", BundleName(), beside}));
  EXPECT_NE(ReadFile(outbound_ + "139c0002.flo").find("^" + outbound_ + beside),
            std::string::npos);
  EXPECT_EQ(Extract("ZIP", outbound_ + beside),
            (Contents{{"00000002.pkt", packet}}));
}

// A size limit starts a new bundle as it does with zip run as a program.
TEST_F(PackE2eTest, BuiltinAddsKeepTheSizeLimit) {
  std::string noise;  // does not deflate
  uint32_t x = 1;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  WriteFile(pkt_ + "00000001.pkt", MakePacket(2, 5020, 2, 0, noise));
  const std::string limited = Standard() + "ADDMODE YES\nMAXARCHIVE 16\n";
  PackEvents(limited);
  ASSERT_GT(ReadFile(Bundle()).size(), 16u * 1024);
  Packet("00000002.pkt", 2, 5020, 2);
  const Lines events = PackEvents(limited);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].find(" -> " + BundleName()), std::string::npos)
      << events[1];
  EXPECT_EQ(ListDir(outbound_).size(), 3u);  // two bundles, one flow file
}

}  // namespace
}  // namespace bundor
