// The Windows program run as a user runs it, with cmd.exe as COMSPEC and the
// test archiver tinyarc: banner and usage, configuration errors with Windows
// paths, the W32 lines of the compress file, PACK into BSO and TBOX
// outbounds, UNPACK, exit codes through cmd.exe, names cmd.exe cannot
// take safely, and the built-in engine in PACK and UNPACK.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "archivers/builtin_extract.h"
#include "archivers/member_list.h"
#include "driver/command_line.h"
#include "support/platform/platform.h"
#include "testing/log_events.h"
#include "testing/test_util.h"
#include "usage_testing.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::LogEvents;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunBundor;
using testing::RunResult;
using testing::ScopedTempDir;
using testing::TinyarcBinary;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// A file name with its bytes: either a packet given to the program or a member read back from a
// bundle.
struct Member {
  std::string name;
  std::string content;
};

// Appends the lowest `bytes` bytes of value, least significant first, so 0x0102 with 4 bytes gives
// 02 01 00 00. Bytes above that count are dropped.
void PutNumber(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// A tinyarc archive made here, independently of the archiver.
std::string TinyArchive(const std::vector<Member>& members) {
  // The layout is the 8-byte magic, then for each member a 4-byte name length, the name, an 8-byte
  // content length and the content, with no count or trailer. An empty list gives the magic alone.
  std::string archive = "TINYARC1";
  for (const Member& m : members) {
    PutNumber(&archive, m.name.size(), 4);
    archive += m.name;
    PutNumber(&archive, m.content.size(), 8);
    archive += m.content;
  }
  return archive;
}

// TINY adds and extracts with tinyarc; SEVEN and NEGATIVE end with those
// codes. "%p" removes nothing but keeps a space before QUIET's ">nul", since
// cmd.exe takes a lone digit before ">" for a handle number.
std::string CompressText() {
  // TINY's lines follow a comment and end in CRLF, while SEVEN's and NEGATIVE's end in LF alone,
  // so one compress file mixes both line ends. NEGATIVE has an ADD line only.
  const std::string t = TinyarcBinary();
  return "; test archivers\r\n"
         "ARCHIVER TINY\r\n"
         "  IDENT 0,54494E5941524331\r\n"
         "  ADD " +
         t +
         " a %a %f\r\n"
         "  EXTRACT " +
         t +
         " e %a %f\r\n"
         "END\r\n"
         "ARCHIVER SEVEN\n"
         "  IDENT 0,534556454E\n"
         "  ADD " +
         t +
         " fail 7 %p\n"
         "  EXTRACT " +
         t +
         " fail 7 %p\n"
         "END\n"
         "ARCHIVER NEGATIVE\n"
         "  IDENT 0,4E4547\n"
         "  ADD " +
         t +
         " fail -1073741819 %p\n"
         "END\n";
}

// WHICH recognises tinyarc archives; only its line tagged W32 extracts them,
// its untagged line and the lines of the other builds fail with their own
// exit codes. `tagged_first` puts the W32 line before the untagged one.
std::string TaggedCompressText(bool tagged_first) {
  // The W32 line starts with a tab and the others with spaces. The VIEW line carries the tag in
  // lower case with arbitrary text, and the file must still be read.
  const std::string t = TinyarcBinary();
  const std::string w32 = "\tW32 EXTRACT " + t + " e %a %f\r\n";
  const std::string untagged = "  EXTRACT " + t + " fail 9 %p\r\n";
  return "ARCHIVER WHICH\r\n"
         "  IDENT 0,54494E5941524331\r\n"
         "  DOS EXTRACT " +
         t + " fail 5 %p\r\n" +
         (tagged_first ? w32 + untagged : untagged + w32) + "  OS2 EXTRACT " +
         t +
         " fail 6 %p\r\n"
         "  w32 VIEW anything at all\r\n"
         "END\r\n";
}

// ZIP and 7Z with the built-in engine; their commands fail with 7, so a
// bundle that reached them would show.
std::string BuiltinCompressText() {
  // Both archivers say BUILTIN YES. ZIP gets ADD and EXTRACT, 7Z only EXTRACT, and each of these
  // commands runs tinyarc fail 7.
  const std::string fail = "  ADD " + TinyarcBinary() + " fail 7 %p\r\n";
  const std::string extract = "  EXTRACT " + TinyarcBinary() + " fail 7 %p\r\n";
  return "ARCHIVER ZIP\r\n  IDENT 0,504B0304\r\n  BUILTIN YES\r\n" + fail +
         extract +
         "END\r\nARCHIVER 7Z\r\n  IDENT 0,377ABCAF271C\r\n"
         "  BUILTIN YES\r\n" +
         extract + "END\r\n";
}

class Win32E2eTest : public ::testing::Test {
 protected:
  // cwd is the working directory of every run. It stays empty, so a file left there by an
  // extraction would show.
  void SetUp() override {
    for (const char* sub : {"in", "unpack", "pkt", "ftn", "cwd"}) {
      MakeDirs(dir_.Sub(sub));
    }
    WriteFile(dir_.Sub("compress.cfg"), CompressText());
  }

  // The lines every configuration of these tests has, then `extra`.
  std::string Configure(const std::string& extra) {
    std::string ctl = dir_.Sub("bundor.ctl");
    // All lines end in CRLF, and `extra` goes after DEFAULTFLAVOUR with its own line ends. In()
    // and Pkt() with no name give the directory with a trailing backslash.
    WriteFile(ctl,
              "MAINADDRESS 2:5020/1\r\n"
              "COMPRESSFILE " +
                  dir_.Sub("compress.cfg") +
                  "\r\n"
                  "INCOMINGDIR " +
                  In() +
                  "\r\n"
                  "UNPACKDIR " +
                  dir_.Sub("unpack") +
                  "\r\n"
                  "PKTDIR " +
                  Pkt() +
                  "\r\n"
                  "LOGFILE " +
                  dir_.Sub("bundor.log") +
                  "\r\n"
                  "QUIET YES\r\n"
                  "DOMAIN fidonet 2,1,3,4,5,6 #outbound\r\n"
                  "BSOROOT " +
                  dir_.Sub("ftn") +
                  "\r\n"
                  "DEFAULTFLAVOUR NORMAL\r\n" +
                  extra);
    return ctl;
  }

  // Runs the program on the configuration with `command`; gives the events
  // of the log file that this run added.
  Lines Run(const std::string& command,
            const std::vector<std::string>& env = {}) {
    // The log grows over the runs of one test. Counting its events first lets the return hold only
    // this run's events, and min keeps the start inside the list if the log came out shorter.
    size_t before = LogEvents(ReadFile(dir_.Sub("bundor.log"))).size();
    last_ = RunBundor({"-C" + dir_.Sub("bundor.ctl"), command}, dir_.Sub("cwd"),
                      env);
    // Every run made here must end with 0 and print no leak report, even a run in which every
    // archiver fails.
    EXPECT_EQ(0, last_.exit_code) << last_.out << last_.err;
    EXPECT_EQ(std::string::npos, last_.out.find("Memory leak")) << last_.out;
    Lines events = LogEvents(ReadFile(dir_.Sub("bundor.log")));
    return Lines(events.begin() + std::min(before, events.size()),
                 events.end());
  }

  std::string In(const std::string& name = "") const {
    return dir_.Sub("in\\" + name);
  }
  std::string Pkt(const std::string& name = "") const {
    return dir_.Sub("pkt\\" + name);
  }
  std::string Unpacked(const std::string& name = "") const {
    return dir_.Sub("unpack\\" + name);
  }

  // Extracts a bundle with tinyarc into a fresh directory; gives the
  // members' names and contents.
  std::vector<Member> Members(const std::string& bundle) {
    // checks_ counts the calls, so each extraction goes into its own check1, check2, ... directory
    // and never mixes with an earlier one.
    std::string into = dir_.Sub("check" + std::to_string(++checks_));
    MakeDirs(into);
    // tinyarc runs with `into` as its working directory, so the extracted members land there; then
    // every file there is listed and read.
    RunResult r =
        testing::RunProgram({TinyarcBinary(), "e", bundle, "*"}, into);
    EXPECT_EQ(0, r.exit_code) << bundle;
    std::vector<Member> members;
    for (const std::string& name : ListDir(into)) {
      members.push_back({name, ReadFile(into + "\\" + name)});
    }
    return members;
  }

  ScopedTempDir dir_;
  RunResult last_;
  int checks_ = 0;
};

TEST_F(Win32E2eTest, BannerAndUsageAreByteExact) {
  const std::string expected = WithLineEnds(testing::kExpectedBannerAndUsage);
  // The output must match both the stored text and the program's own banner and usage.
  RunResult r = RunBundor({});
  EXPECT_EQ(expected, r.out);
  EXPECT_EQ(BannerText() + UsageText(), r.out);
  EXPECT_EQ(255, r.exit_code);
}

TEST_F(Win32E2eTest, ProgramStartedInTheBackgroundGivesItsExitCode) {
  std::string out = dir_.Sub("out.txt");
  // StartBundor gives the process id of a run that writes to out.txt. The first wait gives its
  // exit code 255, and a second wait on the same id gives -1.
  int pid = testing::StartBundor({}, dir_.Sub("cwd"), out);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(255, testing::WaitExitCode(pid));
  EXPECT_EQ(BannerText() + UsageText(), ReadFile(out));
  EXPECT_EQ(-1, testing::WaitExitCode(pid));
}

TEST_F(Win32E2eTest, ConfigurationErrorsNameTheWindowsPath) {
  WriteFile(dir_.Sub("bad.ctl"),
            "MAINADDRESS 2:5020/1\r\n; a comment\r\nBOGUS 1\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string line;
    int exit_code;
  } cases[] = {
      {{"-C" + dir_.Sub("bad.ctl"), "PACK"},
       dir_.Sub("bad.ctl") + "(3): unrecognized keyword \"BOGUS\"\r\n",
       255},
      // A relative name is made absolute against the current directory.
      {{"-Cnone.ctl", "PACK"},
       dir_.Sub("cwd\\none.ctl") +
           "(0): failed to open: " + ErrorText(ERROR_FILE_NOT_FOUND) + "\r\n",
       255},
      {{"-C..\\bad.ctl", "UNPACK"},
       dir_.Sub("bad.ctl") + "(3): unrecognized keyword \"BOGUS\"\r\n",
       255},
  };
  for (const Case& c : cases) {
    // Every case runs in cwd, so "none.ctl" becomes cwd\none.ctl and "..\bad.ctl" leads back to
    // the bad.ctl in the root.
    RunResult r = RunBundor(c.args, dir_.Sub("cwd"));
    EXPECT_EQ(BannerText() + c.line, r.out) << c.args[0];
    EXPECT_EQ(c.exit_code, r.exit_code) << c.args[0];
  }
  // The path starts with a drive letter.
  ASSERT_GT(dir_.path().size(), 3u);
  // Characters 1 and 2 of the root are ":\", as in a path starting with a drive letter; the size
  // check comes first.
  EXPECT_EQ(":\\", dir_.path().substr(1, 2));
}

TEST_F(Win32E2eTest, CompressFileSyntaxErrorEndsWith253) {
  WriteFile(dir_.Sub("compress.cfg"),
            "ARCHIVER X\r\n  W32 IDENT 0,00\r\nEND\r\n");
  Configure("");
  RunResult r = RunBundor({"-C" + dir_.Sub("bundor.ctl"), "PACK"});
  EXPECT_EQ(BannerText() + dir_.Sub("compress.cfg") +
                "(2): syntax error: IDENT cannot carry a build tag\r\n",
            r.out);
  EXPECT_EQ(253, r.exit_code);
}

TEST_F(Win32E2eTest, DefaultConfigurationIsBesideTheProgram) {
  MakeDirs(dir_.Sub("bin"));
  // Only the program is copied, with no bundor.ctl beside it, so the message names bin\bundor.ctl.
  // The run starts in cwd, so that name can come only from the program's place.
  ASSERT_TRUE(CopyFileA(testing::BundorBinary().c_str(),
                        dir_.Sub("bin\\bundor.exe").c_str(), FALSE));
  RunResult r = testing::RunProgram({dir_.Sub("bin\\bundor.exe"), "PACK"},
                                    dir_.Sub("cwd"));
  EXPECT_EQ(BannerText() + dir_.Sub("bin\\bundor.ctl") +
                "(0): failed to open: " + ErrorText(ERROR_FILE_NOT_FOUND) +
                "\r\n",
            r.out);
  EXPECT_EQ(255, r.exit_code);
}

TEST_F(Win32E2eTest, LineTaggedW32WinsOverUntaggedInEitherOrder) {
  const std::vector<Member> packets = {
      {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "first\r\n")}};
  // Each order rewrites the compress file and the configuration, and puts the bundle back into
  // In().
  for (bool tagged_first : {false, true}) {
    WriteFile(dir_.Sub("compress.cfg"), TaggedCompressText(tagged_first));
    Configure("");
    WriteFile(In("00000001.su0"), TinyArchive(packets));
    // The untagged line would report rc=#9, the DOS line rc=#5 and the OS2
    // line rc=#6; only the W32 line extracts.
    EXPECT_EQ((Lines{"u 00000001.su0 (WHICH)",
                     "u UNPACK summary: packets 1, bundles 1, bytes " +
                         std::to_string(packets[0].content.size()) +
                         ", failures 0, seconds N"}),
              Run("UNPACK"))
        << "tagged first: " << tagged_first;
    EXPECT_EQ(packets[0].content, ReadFile(Unpacked("0000abcd.pkt")));
    EXPECT_TRUE(ListDir(In()).empty());
    // The delivered packet is deleted so that the next order starts with an empty unpack
    // directory.
    ASSERT_EQ(0, testing::Shell("del /q " + Unpacked("*.*")));
  }
}

TEST_F(Win32E2eTest, PackIntoBsoWritesUpperCaseNames) {
  // The second packet's name holds a space and an ampersand, both special to cmd.exe: a space
  // splits words and & joins commands.
  Configure("DEFAULTARCHIVER TINY\r\n");
  std::vector<Member> packets = {
      {"0000abcd.pkt", MakePacket(2, 5020, 2, 0, "first\r\n")},
      {"with space&amp.pkt", MakePacket(2, 5020, 2, 0, "second\r\n")}};
  for (const Member& p : packets) WriteFile(Pkt(p.name), p.content);
  Lines events = Run("PACK");
  // Four events: the Packing line, one line per packet and the summary.
  ASSERT_EQ(4u, events.size()) << last_.out;
  EXPECT_EQ("p Packing for 2:5020/2@fidonet", events[0]);
  EXPECT_EQ("p PACK summary: packets 2, bundles 1, bytes " +
                std::to_string(packets[0].content.size() +
                               packets[1].content.size()) +
                ", nodes 1, failures 0, seconds N",
            events[3]);

  std::string outbound = dir_.Sub("ftn\\outbound");
  Lines names = ListDir(outbound);
  ASSERT_EQ(2u, names.size());
  // The flow file is expected first in the listing and the bundle second. The bundle name is eight
  // lower-case hexadecimal digits, a dot, two letters and 0.
  EXPECT_EQ("139C0002.FLO", names[0]);
  std::string bundle = names[1];
  EXPECT_TRUE(std::regex_match(bundle, std::regex("[0-9a-f]{8}\\.[a-z]{2}0")))
      << bundle;
  // The flow file holds one line: "^", the bundle's full path and CRLF.
  EXPECT_EQ("^" + outbound + "\\" + bundle + "\r\n",
            ReadFile(outbound + "\\139C0002.FLO"));
  // The two per-packet lines are sorted, so only their set is checked, not their order.
  Lines packed = {events[1], events[2]};
  std::sort(packed.begin(), packed.end());
  EXPECT_EQ((Lines{"p 0000abcd.pkt -> " + bundle + " (TINY)",
                   "p with space&amp.pkt -> " + bundle + " (TINY)"}),
            packed);

  // Members are sorted by name. Since "0000abcd.pkt" sorts before "with space&amp.pkt", they line
  // up with `packets`.
  std::vector<Member> members = Members(outbound + "\\" + bundle);
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.name < b.name; });
  ASSERT_EQ(2u, members.size());
  EXPECT_EQ(packets[0].content, members[0].content);
  EXPECT_EQ(packets[1].content, members[1].content);
  EXPECT_TRUE(ListDir(Pkt()).empty());
  // No busy flag is left behind.
  EXPECT_FALSE(Exists(outbound + "\\139C0002.BSY"));
}

TEST_F(Win32E2eTest, PackIntoTboxBox) {
  MakeDirs(dir_.Sub("tboxes"));
  // TBOXES names the root of the boxes, and MODE TBOX picks that layout.
  Configure("TBOXES " + dir_.Sub("tboxes") +
            "\r\nMODE TBOX\r\n"
            "DEFAULTARCHIVER TINY\r\n");
  const std::string packet = MakePacket(2, 5020, 2, 0, "boxed\r\n");
  WriteFile(Pkt("0000abcd.pkt"), packet);
  Lines events = Run("PACK");
  ASSERT_EQ(3u, events.size()) << last_.out;
  EXPECT_EQ("p Packing for 2:5020/2@fidonet", events[0]);
  EXPECT_EQ("p PACK summary: packets 1, bundles 1, bytes " +
                std::to_string(packet.size()) +
                ", nodes 1, failures 0, seconds N",
            events[2]);
  Lines boxes = ListDir(dir_.Sub("tboxes"));
  // Exactly one box directory is made under tboxes, and it holds the single bundle.
  ASSERT_EQ(Lines{"024SS002.00"}, boxes);
  Lines bundles = ListDir(dir_.Sub("tboxes\\024SS002.00"));
  ASSERT_EQ(1u, bundles.size());
  EXPECT_EQ("p 0000abcd.pkt -> " + bundles[0] + " (TINY)", events[1]);
  std::vector<Member> members =
      Members(dir_.Sub("tboxes\\024SS002.00\\") + bundles[0]);
  ASSERT_EQ(1u, members.size());
  EXPECT_EQ(packet, members[0].content);
  EXPECT_TRUE(ListDir(Pkt()).empty());
  // A box layout has no flow files.
  EXPECT_TRUE(ListDir(dir_.Sub("ftn\\outbound")).empty());
}

TEST_F(Win32E2eTest, UnpackGoodAndGarbageBundles) {
  Configure("DEFAULTARCHIVER TINY\r\n");
  std::vector<Member> packets = {
      {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "first\r\n")},
      {"0000BEEF.PKT", MakePacket(2, 463, 68, 3, "second\r\n")}};
  // The archive holds one lower-case and one upper-case packet name. The second bundle is plain
  // text, and readme.txt has no bundle name.
  WriteFile(In("00000001.su0"), TinyArchive(packets));
  WriteFile(In("00000002.MO1"), "garbage, no archive at all");
  WriteFile(In("readme.txt"), "not a bundle");
  Lines events = Run("UNPACK");
  // Sorted, so the order of the log lines is not checked; the "!" line sorts first.
  std::sort(events.begin(), events.end());
  EXPECT_EQ((Lines{"! 00000002.MO1: unrecognized type of archive",
                   "u 00000001.su0 (TINY)",
                   "u 00000002.MO1: renamed to " + In("00000002.bad"),
                   "u UNPACK summary: packets 2, bundles 1, bytes " +
                       std::to_string(packets[0].content.size() +
                                      packets[1].content.size()) +
                       ", failures 1, seconds N"}),
            events);
  // Packets are delivered under their names in lower case.
  EXPECT_EQ((Lines{"0000abcd.pkt", "0000beef.pkt"}), ListDir(Unpacked()));
  EXPECT_EQ(packets[0].content, ReadFile(Unpacked("0000abcd.pkt")));
  EXPECT_EQ(packets[1].content, ReadFile(Unpacked("0000beef.pkt")));
  // The garbage keeps its bytes under the .bad name, and readme.txt is left where it is.
  EXPECT_EQ((Lines{"00000002.bad", "readme.txt"}), ListDir(In()));
  EXPECT_EQ("garbage, no archive at all", ReadFile(In("00000002.bad")));
  // The current directory is given back after the extraction.
  EXPECT_TRUE(ListDir(dir_.Sub("cwd")).empty());
}

TEST_F(Win32E2eTest, ArchiverExitCodeComesThroughCmd) {
  // Node 2:5020/2 packs with the default SEVEN and 2:5020/3 with NEGATIVE. Both fail, so no bundle
  // is made.
  Configure("DEFAULTARCHIVER SEVEN\r\nARCHIVER NEGATIVE 2:5020/3\r\n");
  WriteFile(Pkt("0000abcd.pkt"), MakePacket(2, 5020, 2, 0));
  WriteFile(Pkt("0000abce.pkt"), MakePacket(2, 5020, 3, 0));
  // PACK leaves this file alone. It waits for the UNPACK run below, whose log names SEVEN as its
  // archiver.
  WriteFile(In("00000001.we0"), "SEVEN");
  Lines events = Run("PACK");
  // The log alone holds each failed command; an exception is named.
  const std::string tinyarc = "!   command: " + TinyarcBinary();
  // Each command line ends in a space, because %p adds nothing but the space before it stays.
  EXPECT_EQ((Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt: archiver reported rc=#7",
                   tinyarc + " fail 7 ", "p Packing for 2:5020/3@fidonet",
                   "p 0000abce.pkt: archiver reported rc=#-1073741819, "
                   "stopped by exception 0xC0000005",
                   tinyarc + " fail -1073741819 ",
                   "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, "
                   "failures 2, seconds N"}),
            events);
  // Both packets stay in PKTDIR after the failures.
  EXPECT_EQ((Lines{"0000abcd.pkt", "0000abce.pkt"}), ListDir(Pkt()));
  events = Run("UNPACK");
  EXPECT_EQ((Lines{"! 00000001.we0: SEVEN archiver reported rc=#7",
                   "u 00000001.we0: renamed to " + In("00000001.bad"),
                   tinyarc + " fail 7 ",
                   "u UNPACK summary: packets 0, bundles 0, bytes 0, "
                   "failures 1, seconds N"}),
            events);
}

TEST_F(Win32E2eTest, MissingComspecIsAStartFailure) {
  Configure("DEFAULTARCHIVER TINY\r\n");
  WriteFile(Pkt("0000abcd.pkt"), MakePacket(2, 5020, 2, 0));
  WriteFile(In("00000001.su0"), TinyArchive({{"0000abcd.pkt", "x"}}));
  // An empty COMSPEC leaves no command interpreter to start. The failure is told, the command line
  // follows, then the summary.
  Lines events = Run("PACK", {"COMSPEC="});
  ASSERT_EQ(4u, events.size());
  EXPECT_EQ((Lines{"p Packing for 2:5020/2@fidonet",
                   "p 0000abcd.pkt: failed to pack, exec rc=#2, the command "
                   "interpreter cannot be started: " +
                       ErrorText(ERROR_FILE_NOT_FOUND)}),
            Lines(events.begin(), events.begin() + 2));
  const std::string tinyarc = "!   command: " + TinyarcBinary() + " a ";
  // Only the start of the command line is compared; the rest holds the run's file names.
  EXPECT_EQ(tinyarc, events[2].substr(0, tinyarc.size()));
  EXPECT_EQ(
      "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, failures 1, "
      "seconds N",
      events[3]);
  EXPECT_EQ(Lines{"0000abcd.pkt"}, ListDir(Pkt()));
  // This COMSPEC names no existing file, and the regex accepts either 2 or 3 as the code.
  events = Run("UNPACK", {"COMSPEC=C:\\no\\such\\cmd.exe"});
  ASSERT_EQ(5u, events.size());
  // The system's error code: file or path not found.
  EXPECT_TRUE(std::regex_match(
      events[0], std::regex("! 00000001\\.su0: failed to extract, exec "
                            "rc=#[23], the command interpreter "
                            "C:\\\\no\\\\such\\\\cmd\\.exe cannot be "
                            "started: .+")))
      << events[0];
  // No fault of the bundle: it keeps its name for the run after the repair.
  EXPECT_EQ("u 00000001.su0: kept for a later run", events[1]);
  const std::string unpacker = "!   command: " + TinyarcBinary() + " ";
  EXPECT_EQ(unpacker, events[2].substr(0, unpacker.size()));
  EXPECT_EQ(
      "u 1 bundle(s) kept for a later run: 0 still arriving, 1 by a fault "
      "(see the lines above)",
      events[3]);
  EXPECT_EQ(
      "u UNPACK summary: packets 0, bundles 0, bytes 0, failures 1, "
      "seconds N",
      events[4]);
  // The bundle is still under its own name, and nothing is delivered.
  EXPECT_EQ(Lines{"00000001.su0"}, ListDir(In()));
  EXPECT_TRUE(ListDir(Unpacked()).empty());
}

TEST_F(Win32E2eTest, NamesCmdCannotTakeAreRefusedAndLeftInPlace) {
  Configure("DEFAULTARCHIVER TINY\r\n");
  const std::string packet = MakePacket(2, 5020, 2, 0);
  // Both names hold a "%", which cmd.exe can expand as a variable, as it would %COMSPEC%.
  WriteFile(Pkt("50%off.pkt"), packet);
  WriteFile(Pkt("%COMSPEC%.pkt"), packet);
  Lines events = Run("PACK");
  std::sort(events.begin(), events.end());
  EXPECT_EQ(
      (Lines{"p %COMSPEC%.pkt: cannot pass the file names safely to the "
             "archiver",
             "p 50%off.pkt: cannot pass the file names safely to the archiver",
             "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, "
             "failures 2, seconds N",
             "p Packing for 2:5020/2@fidonet"}),
      events);
  // Both packets stay under their names, with their bytes unchanged.
  EXPECT_EQ((Lines{"%COMSPEC%.pkt", "50%off.pkt"}), ListDir(Pkt()));
  EXPECT_EQ(packet, ReadFile(Pkt("50%off.pkt")));
  // No bundle was made; the flow file is not written for nothing.
  for (const std::string& name : ListDir(dir_.Sub("ftn\\outbound"))) {
    EXPECT_EQ(std::string::npos, name.find(".FLO")) << name;
  }

  // A bundle with a "%" in its own received name still unpacks.
  WriteFile(In("50%off.su0"), TinyArchive({{"0000abcd.pkt", packet}}));
  events = Run("UNPACK");
  // The archiver is given a name Bundor chose, never the received one.
  ASSERT_EQ(2u, events.size());
  // Fourteen characters: "u " (2), "50%off.su0" (10) and " (" (2). The archiver name after them is
  // not checked.
  EXPECT_EQ("u 50%off.su0 (", events[0].substr(0, 14));
  EXPECT_EQ("u UNPACK summary: packets 1, bundles 1, bytes " +
                std::to_string(packet.size()) + ", failures 0, seconds N",
            events[1]);
  EXPECT_EQ((Lines{"0000abcd.pkt"}), ListDir(Unpacked()));
}

// PACK adds to zip bundles in-process, a new bundle and then the same one
// again; the members read back byte for byte.
TEST_F(Win32E2eTest, PackWithTheBuiltinZipEngine) {
  // The archivers' commands fail with 7, so a pass through tinyarc would show as a failure instead
  // of the (ZIP) line.
  WriteFile(dir_.Sub("compress.cfg"), BuiltinCompressText());
  Configure("DEFAULTARCHIVER ZIP\r\n");
  std::vector<Member> packets = {
      {"0000abcd.pkt", MakePacket(2, 5020, 2, 0, "first\r\n")},
      {"0000abce.pkt", MakePacket(2, 5020, 2, 0, std::string(40000, 'x'))}};
  // Only the first packet is present for the first PACK; the second is written after that run.
  WriteFile(Pkt(packets[0].name), packets[0].content);
  Lines events = Run("PACK");
  const std::string outbound = dir_.Sub("ftn\\outbound");
  Lines names = ListDir(outbound);
  ASSERT_EQ(2u, names.size()) << last_.out;
  // names[0] is expected to be the flow file and names[1] the bundle, as in the BSO test above.
  const std::string bundle = names[1];
  const auto summary = [](const Member& packet) {
    return "p PACK summary: packets 1, bundles 1, bytes " +
           std::to_string(packet.content.size()) +
           ", nodes 1, failures 0, seconds N";
  };
  EXPECT_EQ(
      (Lines{"p Packing for 2:5020/2@fidonet",
             "p 0000abcd.pkt -> " + bundle + " (ZIP)", summary(packets[0])}),
      events);
  WriteFile(Pkt(packets[1].name), packets[1].content);
  events = Run("PACK");
  // At least two events are asserted before events[size - 2] is read.
  ASSERT_LE(2u, events.size());
  EXPECT_EQ("p 0000abce.pkt -> " + bundle + " (ZIP)",
            events[events.size() - 2]);
  EXPECT_EQ(summary(packets[1]), events.back());
  // The outbound still holds the same two names, so the second packet went into the existing
  // bundle.
  EXPECT_EQ(names, ListDir(outbound));
  EXPECT_TRUE(ListDir(Pkt()).empty());

  // The bundle is read back in-process: first its member list, then its packets into check under
  // ExtractLimits() as constructed.
  const MemberList list = ReadMemberList(outbound + "\\" + bundle);
  ASSERT_EQ(MemberListKind::kComplete, list.kind) << list.reason;
  ASSERT_EQ(2u, list.members.size());
  MakeDirs(dir_.Sub("check"));
  const BuiltinExtraction read = ExtractPacketsBuiltin(
      outbound + "\\" + bundle, dir_.Sub("check"), ExtractLimits());
  ASSERT_EQ(BuiltinExtraction::Kind::kDone, read.kind) << read.reason;
  ASSERT_EQ(2u, read.packets.size());
  // The second packet went in under a fresh member name.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(packets[i].content, ReadFile(read.packets[i].file));
  }
  // Only the first member keeps the packet's name; the second member's name is not compared.
  EXPECT_EQ(packets[0].name, read.packets[0].member);
}

// UNPACK extracts bundles made by zip and 7z in-process.
TEST_F(Win32E2eTest, UnpackWithTheBuiltinEngine) {
  WriteFile(dir_.Sub("compress.cfg"), BuiltinCompressText());
  Configure("");
  // Fixture archives: a zip stored as an su0 bundle and a 7z stored as an mo0.
  WriteFile(In("00000001.su0"), ReadFile(testing::FixturePath("b.zip")));
  WriteFile(In("00000002.mo0"), ReadFile(testing::FixturePath("b.7z")));
  Lines events = Run("UNPACK");
  std::sort(events.begin(), events.end());
  // Four packets taken from the two bundles, counted as they came.
  const size_t bytes =
      2 * (ReadFile(testing::FixturePath("0000000a.pkt")).size() +
           ReadFile(testing::FixturePath("sub/0000000B.PKT")).size());
  EXPECT_EQ((Lines{"u 00000001.su0 (ZIP)", "u 00000002.mo0 (7Z)",
                   "u UNPACK summary: packets 4, bundles 2, bytes " +
                       std::to_string(bytes) + ", failures 0, seconds N"}),
            events);
  EXPECT_TRUE(ListDir(In()).empty());
  // Both bundles hold the same two packets: each is delivered once.
  ASSERT_EQ((Lines{"0000000a.pkt", "0000000b.pkt"}), ListDir(Unpacked()));
  EXPECT_TRUE(ReadFile(Unpacked("0000000a.pkt")) ==
              ReadFile(testing::FixturePath("0000000a.pkt")));
  EXPECT_TRUE(ReadFile(Unpacked("0000000b.pkt")) ==
              ReadFile(testing::FixturePath("sub/0000000B.PKT")));
}

}  // namespace
}  // namespace bundor
