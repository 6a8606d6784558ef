// The UNPACK command run as a user runs it on POSIX systems: the real
// program on a real configuration, with bundles made by the real archivers,
// names that the shell must never interpret, links, and failures that need
// a user without root's rights.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "archivers/member_list_testing.h"
#include "driver/command_line.h"
#include "support/clock.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"
#include "unpack/extract_dir.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunResult;
using testing::ScopedTempDir;
using testing::Shell;
using testing::WriteFile;

const char kShippedCompress[] = BUNDOR_SOURCE_DIR "/etc/compress.cfg";
// No run may take longer; a hanging archiver fails the test instead of
// hanging it.
const char kRunLimitSeconds[] = "60";

struct Packet {
  std::string name;
  std::string content;
};

// Two packets with real headers for different links.
std::vector<Packet> TwoPackets() {
  return {{"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "first\r\n")},
          {"0000beef.pkt", MakePacket(2, 463, 68, 3, "second\r\n")}};
}

// Their bytes together, as the summary of a run counts them.
std::size_t TwoPacketBytes() {
  std::size_t bytes = 0;
  for (const auto& packet : TwoPackets()) bytes += packet.content.size();
  return bytes;
}

std::string Quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return result + "'";
}

// The commands that make an archive "b.<ext>" of the named files in the
// current directory.
struct Tool {
  const char* program;
  const char* extension;
  const char* add_command;  // followed by the file names
  const char* archiver;     // the name in the shipped compress file
};
const Tool kZip = {"zip", "zip", "zip -q b.zip", "ZIP"};
const Tool kArj = {"arj", "arj", "arj a -e -y b.arj >/dev/null", "ARJ"};
const Tool kArc = {"arc", "arc", "arc a b.arc >/dev/null", "ARC"};
const Tool k7z = {"7z", "7z", "7z a -y b.7z >/dev/null", "7Z"};

void PrintTo(const Tool& tool, std::ostream* os) { *os << tool.program; }

std::string StoredLhaArchive(const std::vector<Packet>& packets) {
  std::vector<testing::StoredMember> members;
  for (const Packet& p : packets) members.push_back({p.name, p.content});
  return testing::StoredLhaArchive(members);
}

// A mail node's directories in a fresh temporary tree, with its
// configuration.
class Node {
 public:
  Node() {
    for (const char* sub : {"in", "pkt", "out", "bso", "stage"}) {
      MakeDirs(root_.Sub(sub));
    }
  }

  const std::string& root() const { return root_.path(); }
  std::string In(const std::string& name = "") const {
    return root_.Sub("in/") + name;
  }
  std::string Pkt(const std::string& name = "") const {
    return root_.Sub("pkt/") + name;
  }
  std::string LogPath() const { return root_.Sub("bundor.log"); }

  // Writes the configuration: the basic lines, then `extra`. The compress
  // file is the shipped one unless `compress_text` is given. Without
  // `own_unpack_dir` the packets go to IncomingDir.
  void Configure(const std::string& extra = "",
                 const std::string& compress_text = "",
                 bool own_unpack_dir = true) {
    std::string compress = kShippedCompress;
    if (!compress_text.empty()) {
      compress = root_.Sub("compress.cfg");
      WriteFile(compress, compress_text);
    }
    std::string text = "MAINADDRESS 2:5020/999\nCOMPRESSFILE " + compress +
                       "\nINCOMINGDIR " + In() + "\nPKTDIR " +
                       root_.Sub("out") + "\nBSOROOT " + root_.Sub("bso") +
                       "\nLOGFILE " + LogPath() + "\nQUIET YES\n";
    if (own_unpack_dir) text += "UNPACKDIR " + Pkt() + "\n";
    WriteFile(root_.Sub("bundor.ctl"), text + extra);
  }

  // Runs "bundor -C<ctl> <words>" in the root of the tree, bounded in time,
  // behind `prefix` (for example a change of user).
  RunResult Run(const std::vector<std::string>& words = {"UNPACK"},
                const std::vector<std::string>& env = {},
                const std::vector<std::string>& prefix = {}) const {
    std::vector<std::string> argv = {"timeout", "-k", "5", kRunLimitSeconds};
    argv.insert(argv.end(), prefix.begin(), prefix.end());
    argv.push_back(testing::BundorBinary());
    argv.push_back("-C" + root_.Sub("bundor.ctl"));
    argv.insert(argv.end(), words.begin(), words.end());
    RunResult result = testing::RunProgram(argv, root(), env);
    EXPECT_EQ(result.out.find("Memory leak"), std::string::npos) << result.out;
    return result;
  }

  // Makes an archive of the packets with the tool and places it in
  // IncomingDir under `bundle`; gives its path.
  std::string MakeBundle(const Tool& tool, const std::vector<Packet>& packets,
                         const std::string& bundle) {
    std::string stage = root_.Sub("stage/" + std::to_string(++staged_));
    std::string command = "cd " + Quoted(stage) + " && ";
    command += tool.add_command;
    for (const Packet& p : packets) {
      WriteFile(stage + "/" + p.name, p.content);
      command += " " + Quoted(p.name);
    }
    EXPECT_EQ(Shell(command), 0) << command;
    std::string archive = stage + "/b." + tool.extension;
    EXPECT_EQ(std::rename(archive.c_str(), In(bundle).c_str()), 0) << archive;
    return In(bundle);
  }

 private:
  ScopedTempDir root_;
  int staged_ = 0;
};

// The log lines of a run as "<mark> <message>", without the times; any
// other output shows up as "? <line>".
std::vector<std::string> Events(const RunResult& result) {
  static const std::regex kLine("([up!]) \\d\\d:\\d\\d:\\d\\d (.*)");
  std::string out = result.out;
  std::string banner = BannerText();
  if (out.compare(0, banner.size(), banner) == 0) out.erase(0, banner.size());
  std::vector<std::string> events;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find(kLineEnd, start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    std::smatch match;
    if (std::regex_match(line, match, kLine)) {
      events.push_back(match[1].str() + " " + match[2].str());
    } else {
      events.push_back("? " + line);
    }
    start = end + std::string(kLineEnd).size();
  }
  return events;
}

// Expects exactly these packets in the directory, byte for byte.
void ExpectPackets(const std::string& dir, const std::vector<Packet>& packets) {
  std::vector<std::string> names;
  for (const Packet& p : packets) {
    names.push_back(p.name);
    EXPECT_EQ(ReadFile(dir + p.name), p.content) << p.name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ListDir(dir), names);
}

// The contents of every file in the directory, sorted.
std::vector<std::string> Contents(const std::string& dir) {
  std::vector<std::string> contents;
  for (const std::string& name : ListDir(dir)) {
    contents.push_back(ReadFile(dir + "/" + name));
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

bool TreeHoldsName(const std::string& root, const std::string& name) {
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() == name) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Real archivers.

class RealArchiverTest : public ::testing::TestWithParam<Tool> {};

TEST_P(RealArchiverTest, ExtractsIntoUnpackDirAndDeletesTheBundle) {
  const Tool& tool = GetParam();
  if (!testing::HaveProgram(tool.program)) {
    GTEST_SKIP() << tool.program << " is not installed";
  }
  Node node;
  node.Configure();
  node.MakeBundle(tool, TwoPackets(), "0000abcd.mo0");
  RunResult r = node.Run();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string line = std::string("0000abcd.mo0 (") + tool.archiver + ")";
  EXPECT_EQ(Events(r), std::vector<std::string>{"u " + line});
  ExpectPackets(node.Pkt(), TwoPackets());
  EXPECT_TRUE(ListDir(node.In()).empty());
  EXPECT_TRUE(std::regex_match(
      ReadFile(node.LogPath()),
      std::regex("u \\d\\d [A-Z][a-z][a-z] \\d\\d:\\d\\d:\\d\\d BNDR " +
                 std::regex_replace(line, std::regex("[()]"), "\\$&") +
                 kLineEnd +
                 "u \\d\\d [A-Z][a-z][a-z] \\d\\d:\\d\\d:\\d\\d BNDR "
                 "UNPACK summary: packets 2, bundles 1, bytes " +
                 std::to_string(TwoPacketBytes()) +
                 ", failures 0, seconds \\d+" + kLineEnd)))
      << ReadFile(node.LogPath());
}

INSTANTIATE_TEST_SUITE_P(Archivers, RealArchiverTest,
                         ::testing::Values(kZip, kArj, kArc, k7z),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                           return std::string(info.param.archiver);
                         });

TEST(UnpackTest, LhaBundle) {
  if (!testing::HaveProgram("lha")) GTEST_SKIP() << "lha is not installed";
  Node node;
  node.Configure();
  WriteFile(node.In("0000abcd.sa1"), StoredLhaArchive(TwoPackets()));
  // The archive is checked by the extractor itself first.
  ASSERT_EQ(Shell("lha t " + Quoted(node.In("0000abcd.sa1")) + " >/dev/null"),
            0);
  RunResult r = node.Run();
  EXPECT_EQ(Events(r), std::vector<std::string>{"u 0000abcd.sa1 (LHA)"});
  ExpectPackets(node.Pkt(), TwoPackets());
  EXPECT_TRUE(ListDir(node.In()).empty());
}

// ---------------------------------------------------------------------------
// Failures, one bundle each.

const char kFailureArchivers[] =
    "ARCHIVER ZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -q -j %a %f\n"
    "  EXTRACT unzip -o -j -qq -C %a %f\n"
    "END\n"
    "ARCHIVER ADDONLY\n"
    "  IDENT 0,4144444F\n"
    "  ADD true %a %f\n"
    "END\n"
    "ARCHIVER FAIL\n"
    "  IDENT 0,4641494C\n"
    "  EXTRACT sh -c 'exit 3' %a\n"
    "END\n";

// The exit code that unzip gives for the file.
int UnzipExitCode(const std::string& path) {
  ScopedTempDir scratch;
  return Shell("cd " + Quoted(scratch.path()) + " && unzip -o -j -qq -C " +
               Quoted(path) + " '*.pkt' >/dev/null 2>&1");
}

// A zip of two packets whose directory is whole but whose first packet's
// data is damaged: unzip finds it out, not the member list.
std::string DamagedZip() {
  ScopedTempDir scratch;
  const std::string packet = MakePacket(2, 5020, 1, 0, std::string(4000, 'x'));
  WriteFile(scratch.Sub("0000abcd.pkt"), packet);
  WriteFile(scratch.Sub("0000beef.pkt"), MakePacket(2, 5020, 2, 0));
  EXPECT_EQ(Shell("cd " + Quoted(scratch.path()) +
                  " && zip -q -0 b.zip 0000abcd.pkt 0000beef.pkt"),
            0);
  std::string zip = ReadFile(scratch.Sub("b.zip"));
  const size_t data = zip.find(std::string(4000, 'x'));
  EXPECT_NE(data, std::string::npos);
  if (data != std::string::npos) zip[data + 100] = 'y';
  return zip;
}

TEST(UnpackTest, FailedBundlesAreSetAside) {
  ASSERT_TRUE(testing::HaveProgram("zip"));
  const std::string corrupt_zip = std::string("PK\x03\x04", 4) + "garbage";
  struct Case {
    const char* name;
    std::string content;  // "" for a real zip of two packets
    std::vector<std::string> env;
    std::string reason;  // "" for the exit code of unzip
    std::string extra = "";  // more lines of the main configuration
  } cases[] = {
      {"unrecognised",
       "not an archive at all",
       {},
       "unrecognized type of archive"},
      {"no EXTRACT",
       "ADDO and more",
       {},
       "no EXTRACT defined for archiver ADDONLY"},
      {"archiver fails", "FAIL and more", {}, "FAIL archiver reported rc=#3"},
      // A zip without its central directory may still be arriving; without
      // a wait it is set aside at once.
      {"corrupt zip",
       corrupt_zip,
       {},
       "incomplete: zip archive without its central directory",
       "UNPACKWAIT 0\n"},
      {"damaged packet", DamagedZip(), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.Configure(c.extra, kFailureArchivers);
    std::string bundle = node.In("0000abcd.mo0");
    if (c.content.empty()) {
      node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
    } else {
      WriteFile(bundle, c.content);
    }
    std::string reason = c.reason;
    if (reason.empty()) {
      int code = UnzipExitCode(bundle);
      ASSERT_NE(code, 0);
      reason = "ZIP archiver reported rc=#" + std::to_string(code);
    }
    std::string content = ReadFile(bundle);
    RunResult r = node.Run({"UNPACK"}, c.env);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Events(r),
              (std::vector<std::string>{
                  "! 0000abcd.mo0: " + reason,
                  "u 0000abcd.mo0: renamed to " + node.In("0000abcd.bad")}));
    EXPECT_EQ(ListDir(node.In()), std::vector<std::string>{"0000abcd.bad"});
    EXPECT_EQ(ReadFile(node.In("0000abcd.bad")), content);
    EXPECT_TRUE(ListDir(node.Pkt()).empty());
    std::string log = ReadFile(node.LogPath());
    EXPECT_NE(log.find(" BNDR 0000abcd.mo0: " + reason + WithLineEnds("\nu ")),
              std::string::npos)
        << log;
  }
}

// A packet of 300 KiB that no archiver can shrink.
std::string LargePacket() {
  std::string large = MakePacket(2, 5020, 1, 0);
  uint32_t seed = 7;
  for (int i = 0; i < 300 * 1024; ++i) {
    seed = seed * 1103515245u + 12345u;
    large += static_cast<char>(seed >> 24);
  }
  return large;
}

// A bundle that fails for a reason of this system, not of the archive,
// keeps its name for the run after the repair, and nothing of it is
// delivered; the run still tries every other bundle, and its last line
// counts the bundles kept. A file size limit (as a service manager may set)
// is such a fault: the archiver ends by SIGXFSZ, or the built-in engine's
// write fails; only the bundle of a large packet meets it.
TEST(UnpackTest, LocalFaultsKeepTheBundle) {
  const std::string quiet_unzip =
      "ARCHIVER ZIP\n  IDENT 0,504B0304\n  EXTRACT unzip -o -j -qq %a %f\n"
      "END\n";
  const std::vector<std::string> size_limit = {"prlimit", "--fsize=65536"};
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> prefix;  // in front of the program
    std::string archivers;  // "" for the shipped ones (the built-in engine)
    std::string reason;
    bool whole_reason;  // else the start of the reason
    bool only_large;    // the first bundle holds a large packet, and fails
  } cases[] = {
      {"interpreter missing",
       {"COMSPEC=/nonexistent"},
       {},
       "ARCHIVER ZIP\n  IDENT 0,504B0304\n  EXTRACT unzip -o -j %a %f\n"
       "END\n",
       "failed to extract, exec rc=#2, the command interpreter /nonexistent "
       "cannot be started: No such file or directory",
       true,
       false},
      {"archiver program missing",
       {},
       {},
       "ARCHIVER ZIP\n  IDENT 0,504B0304\n  EXTRACT /nonexistent/unzip %a\n"
       "END\n",
       "ZIP archiver reported rc=#127, the program was not found",
       true,
       false},
      {"file size limit, built-in engine",
       {},
       size_limit,
       "",
       "unable to write in ",
       false,
       true},
      {"file size limit, unzip",
       {},
       size_limit,
       quiet_unzip,
       "ZIP archiver reported rc=#153, stopped by signal 25 (XFSZ), a file "
       "size limit is in force",
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    node.Configure("", c.archivers);
    if (c.only_large) {
      node.MakeBundle(kZip, {{"0000abcd.pkt", LargePacket()}}, "0000abcd.mo0");
    } else {
      node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
    }
    node.MakeBundle(kZip, TwoPackets(), "0000abcd.tu0");
    RunResult r = node.Run({"UNPACK"}, c.env, c.prefix);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::vector<std::string> events = Events(r);
    const std::vector<std::string> failing =
        c.only_large ? std::vector<std::string>{"0000abcd.mo0"}
                     : std::vector<std::string>{"0000abcd.mo0", "0000abcd.tu0"};
    const std::string kept = std::to_string(failing.size());
    // Two lines for each bundle kept, one for a bundle unpacked, the count.
    ASSERT_EQ(events.size(), failing.size() + 3) << r.out;
    for (const std::string& bundle : failing) {
      const auto told = std::find_if(
          events.begin(), events.end() - 1, [&bundle](const std::string& e) {
            return e.rfind("! " + bundle + ": ", 0) == 0;
          });
      ASSERT_NE(told, events.end() - 1) << r.out;
      const std::string reason = told->substr(bundle.size() + 4);
      if (c.whole_reason) {
        EXPECT_EQ(reason, c.reason);
      } else {
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
      }
      EXPECT_EQ(*(told + 1), "u " + bundle + ": kept for a later run");
    }
    if (c.only_large) {
      EXPECT_NE(std::find(events.begin(), events.end(), "u 0000abcd.tu0 (ZIP)"),
                events.end())
          << r.out;
    }
    EXPECT_EQ(events.back(), "u " + kept +
                                 " bundle(s) kept for a later run: 0 still "
                                 "arriving, " +
                                 kept + " by a fault (see the lines above)");
    EXPECT_EQ(ListDir(node.In()), failing);
    // Counted by content: no cut packet reaches the tosser.
    ExpectPackets(node.Pkt(),
                  c.only_large ? TwoPackets() : std::vector<Packet>{});
  }
}

// The packets of a run that failed are never delivered: the bundle is set
// aside whole, and a later try of it cannot deliver them twice.
TEST(UnpackTest, PacketsOfAFailedRunAreNeverDelivered) {
  Node node;
  node.Configure("",
                 "ARCHIVER HALF\n"
                 "  IDENT 0,504B0304\n"
                 "  EXTRACT unzip -o -j -qq %a %f; false\n"
                 "END\n");
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.we0");
  RunResult r = node.Run();
  EXPECT_EQ(Events(r),
            (std::vector<std::string>{
                "! 0000abcd.we0: HALF archiver reported rc=#1",
                "u 0000abcd.we0: renamed to " + node.In("0000abcd.bad")}));
  EXPECT_TRUE(ListDir(node.Pkt()).empty());
}

// unzip ends with 1 when it had to change a member's name (a "../" taken
// out): the bundle is set aside, and none of its packets is delivered, so
// that the sysop who tries it again does not deliver them twice.
TEST(UnpackTest, UnzipWarningDeliversNothing) {
  Node node;
  node.Configure("",
                 "ARCHIVER ZIP\n"
                 "  IDENT 0,504B0304\n"
                 "  EXTRACT unzip -o %a\n"
                 "END\n");
  const std::string stage = node.root() + "/stage/dots";
  WriteFile(stage + "/0000abcd.pkt", TwoPackets()[0].content);
  WriteFile(stage + "/XX/0000beef.pkt", TwoPackets()[1].content);
  ASSERT_EQ(Shell("cd " + Quoted(stage) +
                  " && zip -q b.zip 0000abcd.pkt XX/0000beef.pkt"),
            0);
  // zip itself never stores "../": the name is changed in place (the
  // checksums cover the data only).
  std::string zip = ReadFile(stage + "/b.zip");
  for (size_t at; (at = zip.find("XX/0000beef")) != std::string::npos;) {
    zip.replace(at, 2, "..");
  }
  WriteFile(node.In("0000abcd.sa0"), zip);
  ASSERT_EQ(Shell("cd " + Quoted(stage) + " && unzip -o " +
                  Quoted(node.In("0000abcd.sa0")) + " >/dev/null 2>&1"),
            1)
      << "unzip no longer warns about such names";
  RunResult r = node.Run();
  EXPECT_EQ(Events(r),
            (std::vector<std::string>{
                "! 0000abcd.sa0: ZIP archiver reported rc=#1",
                "u 0000abcd.sa0: renamed to " + node.In("0000abcd.bad")}));
  EXPECT_TRUE(ListDir(node.Pkt()).empty());
}

TEST(UnpackTest, AFailureNeverStopsTheOthers) {
  Node node;
  node.Configure();
  WriteFile(node.In("0000dead.mo0"), "garbage");
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo1");
  RunResult r = node.Run();
  std::vector<std::string> events = Events(r);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "! 0000dead.mo0: unrecognized type of archive",
                "u 0000abcd.mo1 (ZIP)",
                "u 0000dead.mo0: renamed to " + node.In("0000dead.bad")}));
  ExpectPackets(node.Pkt(), TwoPackets());
  EXPECT_EQ(ListDir(node.In()), std::vector<std::string>{"0000dead.bad"});
}

TEST(UnpackTest, LongNamesAreShownByTheirFirst64Characters) {
  Node node;
  node.Configure();
  std::string base(70, 'n');
  WriteFile(node.In(base + ".fr0"), "garbage");
  RunResult r = node.Run();
  std::string shown = base.substr(0, 64);
  EXPECT_EQ(Events(r),
            (std::vector<std::string>{
                "! " + shown + ": unrecognized type of archive",
                "u " + shown + ": renamed to " + node.In(base + ".bad")}));
}

// A received name of any length reaches no command: the archiver is given
// a short name of Bundor's own.
TEST(UnpackTest, LongReceivedNameIsExtracted) {
  Node node;
  node.Configure("", kFailureArchivers);
  const int length = 250 - static_cast<int>(node.In().size()) - 4;
  if (length < 100) GTEST_SKIP() << "temporary directory path too long";
  const std::string base(length, 'l');
  node.MakeBundle(kZip, TwoPackets(), base + ".mo0");
  EXPECT_EQ(Events(node.Run()),
            (std::vector<std::string>{"u " + base.substr(0, 64) + " (ZIP)"}));
  EXPECT_TRUE(ListDir(node.In()).empty());
  ExpectPackets(node.Pkt(), TwoPackets());
}

// An EXTRACT command that a long UnpackDir makes longer than the 255
// characters a command may have is not cut (a cut one would name another
// file): it is a fault of the configuration, and the bundle stays.
TEST(UnpackTest, CommandTooLongKeepsTheBundle) {
  Node node;
  const std::string top = node.root() + "/";
  // The work directory's path still fits in 255 characters; the command
  // with it does not.
  const int length = 210 - static_cast<int>(top.size());
  if (length < 60) GTEST_SKIP() << "temporary directory path too long";
  const std::string unpack = top + std::string(length, 'u');
  MakeDirs(unpack);
  node.Configure("UNPACKDIR " + unpack + "\n", kFailureArchivers, false);
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  EXPECT_EQ(Events(node.Run()),
            (std::vector<std::string>{
                "! 0000abcd.mo0: EXTRACT command of archiver ZIP is too long",
                "u 0000abcd.mo0: kept for a later run",
                "u 1 bundle(s) kept for a later run: 0 still arriving, 1 by "
                "a fault (see the lines above)"}));
  EXPECT_EQ(ListDir(node.In()), std::vector<std::string>{"0000abcd.mo0"});
  EXPECT_TRUE(ListDir(unpack).empty());
}

// ---------------------------------------------------------------------------
// Failures that need a user without root's rights.

// Runs the program as "nobody" when the test runs as root (root ignores
// file permissions); as the test's own user otherwise.
std::vector<std::string> Unprivileged() {
  if (::geteuid() != 0) return {};
  return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

// Opens the tree to the unprivileged user: everything readable, UnpackDir
// and the log writable; IncomingDir with `in_mode`. The bundles belong to
// that user, as received files belong to the mailer's user, which runs
// UNPACK too (it may take a lease on them).
void OpenTree(const Node& node, mode_t in_mode) {
  ASSERT_EQ(Shell("chmod -R a+rX " + Quoted(node.root())), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(Shell("chown nobody " + Quoted(node.In()) + "*"), 0);
  }
  WriteFile(node.LogPath(), "");
  ASSERT_EQ(::chmod(node.LogPath().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(node.Pkt().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(node.In().c_str(), in_mode), 0);
}

// An "archiver" that succeeds when it starts in an empty directory and
// leaves its packet in a directory that nobody may read.
const char kLocker[] =
    "ARCHIVER LOCKER\n"
    "  IDENT 0,4C4F434B\n"
    "  EXTRACT test -z \"$(ls -A)\" && mkdir locked && "
    "echo $$ >locked/0000abcd.pkt && chmod 0 locked\n"
    "END\n";

TEST(UnpackTest, UnreadableBundleStaysAndTheOthersGoOn) {
  if (::geteuid() == 0) {
    ASSERT_TRUE(testing::HaveProgram("setpriv"));
  }
  Node node;
  node.Configure();
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  node.MakeBundle(kZip, {{"00001111.pkt", MakePacket(2, 5020, 3, 0)}},
                  "00001111.tu0");
  OpenTree(node, 0777);
  ASSERT_EQ(::chmod(node.In("0000abcd.mo0").c_str(), 0), 0);
  RunResult r = node.Run({"UNPACK"}, {}, Unprivileged());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> events = Events(r);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{
                        "u 00001111.tu0 (ZIP)",
                        "u 0000abcd.mo0: unable to open, rc=#-2",
                        "u 1 bundle(s) kept for a later run: 0 still "
                        "arriving, 1 by a fault (see the lines above)"}));
  EXPECT_EQ(ListDir(node.In()), std::vector<std::string>{"0000abcd.mo0"});
  EXPECT_EQ(ListDir(node.Pkt()), std::vector<std::string>{"00001111.pkt"});
}

TEST(UnpackTest, BundleThatCannotBeErasedStays) {
  if (::geteuid() == 0) {
    ASSERT_TRUE(testing::HaveProgram("setpriv"));
  }
  Node node;
  node.Configure();
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  OpenTree(node, 0555);
  RunResult r = node.Run({"UNPACK"}, {}, Unprivileged());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Events(r),
            std::vector<std::string>{"u 0000abcd.mo0: failed to erase \"" +
                                     node.In("0000abcd.mo0") + "\""});
  EXPECT_EQ(ListDir(node.In()), std::vector<std::string>{"0000abcd.mo0"});
  ExpectPackets(node.Pkt(), TwoPackets());
}

// A bundle may ask for directories without permissions: its packets are
// delivered all the same, and every bundle gets an empty directory.
TEST(UnpackTest, PacketsInLockedDirectoriesAreDelivered) {
  if (::geteuid() == 0) {
    ASSERT_TRUE(testing::HaveProgram("setpriv"));
  }
  Node node;
  node.Configure("", kLocker);
  WriteFile(node.In("0000abcd.mo0"), "LOCK");
  WriteFile(node.In("0000abce.mo0"), "LOCK");
  OpenTree(node, 0777);
  RunResult r = node.Run({"UNPACK"}, {}, Unprivileged());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> events = Events(r);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"u 0000abcd.mo0 (LOCKER)",
                                              "u 0000abce.mo0 (LOCKER)"}));
  EXPECT_EQ(ListDir(node.Pkt()),
            (std::vector<std::string>{"0000abcd.pkt", "0000abce.pkt"}));
  EXPECT_TRUE(ListDir(node.In()).empty());
}

// A user who does not own the bundles (and lacks CAP_LEASE) cannot tell
// by a lease whether a mailer still writes them: the run says so once and
// takes every bundle that reads to its end.
TEST(UnpackTest, NoLeaseIsToldOnceAndTheBundlesAreUnpacked) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the files away";
  ASSERT_TRUE(testing::HaveProgram("setpriv"));
  Node node;
  node.Configure();
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  node.MakeBundle(kZip, {{"00001111.pkt", MakePacket(2, 5020, 3, 0)}},
                  "00001111.tu0");
  ASSERT_EQ(Shell("chmod -R a+rX " + Quoted(node.root())), 0);
  WriteFile(node.LogPath(), "");
  ASSERT_EQ(::chmod(node.LogPath().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(node.Pkt().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(node.In().c_str(), 0777), 0);
  RunResult r = node.Run({"UNPACK"}, {}, Unprivileged());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> events = Events(r);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "! Unable to tell whether a mailer still writes the bundles "
                "in " +
                    node.In().substr(0, node.In().size() - 1) +
                    " (no file lease here): a bundle counts as arrived when "
                    "it reads to its end",
                "u 00001111.tu0 (ZIP)", "u 0000abcd.mo0 (ZIP)"}));
  EXPECT_TRUE(ListDir(node.In()).empty());
}

// UnpackDir that the user may not write: no work directory can be made,
// and every bundle keeps its name for the run after the repair.
TEST(UnpackTest, ReadOnlyUnpackDirKeepsEveryBundle) {
  if (::geteuid() == 0) {
    ASSERT_TRUE(testing::HaveProgram("setpriv"));
  }
  Node node;
  node.Configure();
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.tu0");
  OpenTree(node, 0777);
  ASSERT_EQ(::chmod(node.Pkt().c_str(), 0555), 0);
  RunResult r = node.Run({"UNPACK"}, {}, Unprivileged());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> events = Events(r);
  ASSERT_EQ(events.size(), 5u) << r.out;
  for (int i = 0; i < 2; ++i) {
    const std::string bundle = events[2 * i].substr(2, 12);
    EXPECT_EQ(events[2 * i],
              "! " + bundle + ": unable to make a work directory in " +
                  node.Pkt().substr(0, node.Pkt().size() - 1) + ", rc=#13");
    EXPECT_EQ(events[2 * i + 1], "u " + bundle + ": kept for a later run");
  }
  EXPECT_NE(events[0], events[2]);
  EXPECT_EQ(events[4],
            "u 2 bundle(s) kept for a later run: 0 still arriving, 2 by a "
            "fault (see the lines above)");
  EXPECT_EQ(ListDir(node.In()),
            (std::vector<std::string>{"0000abcd.mo0", "0000abcd.tu0"}));
  EXPECT_TRUE(ListDir(node.Pkt()).empty());
}

// ---------------------------------------------------------------------------
// Names for bundles that are set aside.

TEST(UnpackTest, SecondBadNameIsAdvanced) {
  Node node;
  node.Configure();
  WriteFile(node.In("0001ABCD.MO0"), "garbage 1");
  WriteFile(node.In("0001ABCD.TU0"), "garbage 2");
  std::vector<std::string> events = Events(node.Run());
  ASSERT_EQ(events.size(), 4u);
  // The order is the directory's own; the first one handled gets .bad.
  std::string first = events[0].substr(2, 12);
  std::string second =
      first == "0001ABCD.MO0" ? "0001ABCD.TU0" : "0001ABCD.MO0";
  EXPECT_EQ(events[1],
            "u " + first + ": renamed to " + node.In("0001ABCD.bad"));
  EXPECT_EQ(events[3],
            "u " + second + ": renamed to " + node.In("0001ABCD.bae"));
  std::map<std::string, std::string> content = {{"0001ABCD.MO0", "garbage 1"},
                                                {"0001ABCD.TU0", "garbage 2"}};
  EXPECT_EQ(ReadFile(node.In("0001ABCD.bad")), content[first]);
  EXPECT_EQ(ReadFile(node.In("0001ABCD.bae")), content[second]);
  EXPECT_EQ(ListDir(node.In()),
            (std::vector<std::string>{"0001ABCD.bad", "0001ABCD.bae"}));
}

TEST(UnpackTest, ClockNameWhenAllBadNamesAreTaken) {
  Node node;
  node.Configure();
  // The 72 names from .bad to .zzz, in the order the search tries them.
  std::vector<std::string> taken;
  for (char c = 'd'; c <= 'z'; ++c) taken.push_back(std::string("ba") + c);
  for (char c = 'b'; c <= 'z'; ++c) taken.push_back(std::string("b") + c + "z");
  for (char c = 'c'; c <= 'z'; ++c) taken.push_back(std::string(1, c) + "zz");
  ASSERT_EQ(taken.size(), 72u);
  for (const std::string& extension : taken) {
    WriteFile(node.In("0001abcd." + extension), "taken");
  }
  WriteFile(node.In("0001abcd.mo0"), "garbage");
  uint32_t before = LocalUnixTime(ReadLocalDate(), ReadLocalTime());
  std::vector<std::string> events = Events(node.Run());
  uint32_t after = LocalUnixTime(ReadLocalDate(), ReadLocalTime());
  ASSERT_EQ(events.size(), 2u);
  std::smatch match;
  std::regex renamed("u 0001abcd\\.mo0: renamed to " + node.In() +
                     "([0-9a-f]{8})\\.bad");
  ASSERT_TRUE(std::regex_match(events[1], match, renamed)) << events[1];
  uint32_t stamp =
      static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after + 1);
  EXPECT_EQ(ReadFile(node.In(match[1].str() + ".bad")), "garbage");
  EXPECT_FALSE(Exists(node.In("0001abcd.mo0")));
}

// ---------------------------------------------------------------------------
// What the scan takes.

TEST(UnpackTest, ScanTakesBundleNamesOnly) {
  Node node;
  node.Configure();
  const std::vector<std::string> bundles = {"a.MO0", "b.mo9", "c.SUx", "d.FRI",
                                            "e.TH"};
  for (const std::string& name : bundles) WriteFile(node.In(name), "garbage");
  for (const char* name : {"f.pkt", "noext", ".x.mo0"}) {
    WriteFile(node.In(name), "not a bundle");
  }
  MakeDirs(node.In("dir.we0"));
  std::vector<std::string> lines;
  for (const std::string& event : Events(node.Run())) {
    if (event[0] == 'u') lines.push_back(event);
  }
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected;
  for (const std::string& name : bundles) {
    expected.push_back("u " + name + ": renamed to " +
                       node.In(name.substr(0, 1) + ".bad"));
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(
      ListDir(node.In()),
      (std::vector<std::string>{".x.mo0", "a.bad", "b.bad", "c.bad", "d.bad",
                                "dir.we0", "e.bad", "f.pkt", "noext"}));
}

TEST(UnpackTest, NothingToUnpack) {
  Node node;
  node.Configure();
  WriteFile(node.In("0000abcd.pkt"), "a packet");
  RunResult r = node.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Events(r), std::vector<std::string>{"u Nothing to unpack."});
  EXPECT_TRUE(std::regex_match(
      ReadFile(node.LogPath()),
      std::regex("u \\d\\d [A-Z][a-z][a-z] \\d\\d:\\d\\d:\\d\\d BNDR " +
                 WithLineEnds("Nothing to unpack\\.\n"))));
}

TEST(UnpackTest, NoUnpackMaskAndTheSwitchThatEmptiesTheMasks) {
  Node node;
  node.Configure("NOUNPACK *.SU?\n");
  node.MakeBundle(kZip, TwoPackets(), "abc.su0");
  EXPECT_EQ(Events(node.Run()),
            std::vector<std::string>{"u Nothing to unpack."});
  EXPECT_EQ(ListDir(node.In()), std::vector<std::string>{"abc.su0"});
  EXPECT_EQ(Events(node.Run({"-NU", "UNPACK"})),
            std::vector<std::string>{"u abc.su0 (ZIP)"});
  ExpectPackets(node.Pkt(), TwoPackets());
}

TEST(UnpackTest, EachUnpackWordScansAgain) {
  Node node;
  node.Configure();
  node.MakeBundle(kZip, TwoPackets(), "abc.mo0");
  EXPECT_EQ(
      Events(node.Run({"UNPACK", "UNPACK"})),
      (std::vector<std::string>{"u abc.mo0 (ZIP)", "u Nothing to unpack."}));
}

// ---------------------------------------------------------------------------
// Names chosen by a remote peer.

TEST(UnpackTest, HostileNamesNeverRunCommands) {
  Node node;
  node.Configure();
  const std::vector<std::string> names = {
      "x;touch PWNED;.mo0",
      "$(touch PWNED).mo0",
      "`touch PWNED`.mo0",
      "a b&&touch PWNED.mo0",
      "it's;touch PWNED;'.mo0",
      "quo\"te$(touch PWNED)\".mo0",
      "-x;touch PWNED.mo0",
      "|touch PWNED|.mo0",
      ">PWNED.mo0",
      "%a%f;touch PWNED.mo0",
      "${IFS}touch${IFS}PWNED.mo0",
      "x\\;touch PWNED.mo0",
  };
  std::vector<Packet> packets;
  std::vector<std::string> expected;
  for (size_t i = 0; i < names.size(); ++i) {
    char packet_name[32];
    std::snprintf(packet_name, sizeof packet_name, "%08zx.pkt", i + 1);
    Packet packet = {packet_name,
                     MakePacket(2, 5020, static_cast<int>(i) + 1, 0)};
    node.MakeBundle(kZip, {packet}, names[i]);
    packets.push_back(packet);
    expected.push_back("u " + names[i] + " (ZIP)");
  }
  std::vector<std::string> events = Events(node.Run());
  std::sort(events.begin(), events.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(events, expected);
  ExpectPackets(node.Pkt(), packets);
  EXPECT_TRUE(ListDir(node.In()).empty());
  EXPECT_FALSE(TreeHoldsName(node.root(), "PWNED"));
}

TEST(UnpackTest, LinksInABundleAreNotDelivered) {
  ASSERT_TRUE(testing::HaveProgram("zip"));
  Node node;
  node.Configure();
  WriteFile(node.root() + "/private/secret.pkt", "not mail");
  std::string stage = node.root() + "/stage/links";
  WriteFile(stage + "/0000abcd.pkt", TwoPackets()[0].content);
  ASSERT_EQ(::symlink((node.root() + "/private").c_str(),
                      (stage + "/dir.pkt").c_str()),
            0);
  ASSERT_EQ(::symlink((node.root() + "/private/secret.pkt").c_str(),
                      (stage + "/link.pkt").c_str()),
            0);
  // -y stores the links as links; unzip makes links of them again.
  ASSERT_EQ(Shell("cd " + Quoted(stage) +
                  " && zip -q -y b.zip 0000abcd.pkt dir.pkt link.pkt"),
            0);
  ASSERT_EQ(
      std::rename((stage + "/b.zip").c_str(), node.In("0000abcd.mo0").c_str()),
      0);
  EXPECT_EQ(Events(node.Run()),
            std::vector<std::string>{"u 0000abcd.mo0 (ZIP)"});
  ExpectPackets(node.Pkt(), {TwoPackets()[0]});
  EXPECT_EQ(ReadFile(node.root() + "/private/secret.pkt"), "not mail");
}

TEST(UnpackTest, PacketsStoredWithPathsAreDelivered) {
  Node node;
  node.Configure("",
                 "ARCHIVER ZIP\n"
                 "  IDENT 0,504B0304\n"
                 "  EXTRACT unzip -o -qq %a %f\n"
                 "END\n");
  std::string stage = node.root() + "/stage/paths";
  WriteFile(stage + "/a/0000abcd.pkt", TwoPackets()[0].content);
  WriteFile(stage + "/a/b/0000beef.pkt", TwoPackets()[1].content);
  ASSERT_EQ(Shell("cd " + Quoted(stage) + " && zip -q -r b.zip a"), 0);
  ASSERT_EQ(
      std::rename((stage + "/b.zip").c_str(), node.In("0000abcd.th0").c_str()),
      0);
  EXPECT_EQ(Events(node.Run()),
            std::vector<std::string>{"u 0000abcd.th0 (ZIP)"});
  ExpectPackets(node.Pkt(), TwoPackets());
}

// ---------------------------------------------------------------------------
// Packets of the same name.

TEST(UnpackTest, SamePacketNameFromTwoBundlesKeepsBoth) {
  Node node;
  node.Configure();
  Packet one = {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "one\r\n")};
  Packet two = {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "two\r\n")};
  node.MakeBundle(kZip, {one}, "00000001.mo0");
  node.MakeBundle(kZip, {two}, "00000002.mo0");
  RunResult r = node.Run();
  EXPECT_EQ(Events(r).size(), 2u) << r.out;
  EXPECT_EQ(ListDir(node.Pkt()),
            (std::vector<std::string>{"0000abcd.pkt", "0000abce.pkt"}));
  std::vector<std::string> expected = {one.content, two.content};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Contents(node.Pkt()), expected);
}

// A crash soon after UNPACK must not leave a packet cut short while its
// bundle is gone: the extracted packets and the delivery note are forced
// to the disk before the packets go into UnpackDir, and then that
// directory before the bundle is erased, by one barrier each (syncfs) and
// no other sync. Read from the system calls the real program makes.
TEST(UnpackTest, PacketsAreOnDiskBeforeTheBundleIsErased) {
  if (!testing::CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  Node node;
  node.Configure();
  const std::string bundle =
      node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  const std::string trace = node.In() + "../trace";
  RunResult r = node.Run({"UNPACK"}, {},
                         {"strace", "-f", "-qq", "-y", "-o", trace, "-e",
                          "trace=syncfs,fsync,fdatasync,sync,rename,renameat,"
                          "renameat2,unlink,unlinkat"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ExpectPackets(node.Pkt(), TwoPackets());
  const std::vector<std::string> lines = testing::FileLines(trace);
  const std::string text = ReadFile(trace);
  auto first = [&lines](const std::string& call, const std::string& path) {
    return testing::FirstLineWith(lines, call, path);
  };
  const std::string unpack_dir = node.Pkt().substr(0, node.Pkt().size() - 1);
  const int erased = first("unlink", "\"" + bundle + "\"");
  const int ready = first("syncfs(", "/.bundor-");
  const int directory = first("syncfs(", "<" + unpack_dir + ">");
  ASSERT_GE(erased, 0) << text;
  EXPECT_GE(ready, 0) << text;
  EXPECT_LT(ready, directory) << text;
  EXPECT_LT(directory, erased) << text;
  for (const Packet& p : TwoPackets()) {
    const int delivered = first("rename", node.Pkt() + p.name + "\"");
    EXPECT_GE(delivered, 0) << p.name << "\n" << text;
    EXPECT_LT(ready, delivered) << p.name << "\n" << text;
    EXPECT_LT(delivered, directory) << p.name << "\n" << text;
  }
  int syncs = 0;
  for (const std::string& line : lines) {
    // "<pid> <call>(...": a sync call of any process of the run.
    const std::string call = line.substr(line.find_first_not_of("0123456789 "));
    for (const std::string sync :
         {"syncfs(", "fsync(", "fdatasync(", "sync("}) {
      if (call.compare(0, sync.size(), sync) == 0) ++syncs;
    }
  }
  EXPECT_EQ(syncs, 2) << text;
}

// The bundles of one group are erased side by side, each before its note;
// their lines come in the order the bundles were taken, as one at a time.
TEST(UnpackTest, BundlesOfAGroupGoBeforeTheirNotesAndAreToldInOrder) {
  if (!testing::CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  Node node;
  node.Configure();
  std::vector<Packet> packets;
  std::vector<std::string> bundles;
  for (int i = 1; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x", i);
    packets.push_back({std::string(name) + ".pkt",
                       MakePacket(2, 5020, i, 0, name + std::string("\r\n"))});
    bundles.push_back(std::string(name) + ".mo0");
    node.MakeBundle(kZip, {packets.back()}, bundles.back());
  }
  const std::string trace = node.In() + "../trace";
  RunResult r = node.Run({"UNPACK"}, {},
                         {"strace", "-f", "-qq", "-o", trace, "-e",
                          "trace=openat,unlink,unlinkat"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ExpectPackets(node.Pkt(), packets);
  EXPECT_EQ(ListDir(node.In()), std::vector<std::string>{});
  const std::vector<std::string> lines = testing::FileLines(trace);
  // The bundles in the order the run opened them; the k-th has slot k.
  std::vector<std::pair<int, std::string>> taken;
  for (const std::string& b : bundles) {
    taken.emplace_back(testing::FirstLineWith(lines, "openat(", b), b);
  }
  std::sort(taken.begin(), taken.end());
  std::vector<std::string> wanted;
  for (size_t k = 0; k < taken.size(); ++k) {
    const std::string& b = taken[k].second;
    wanted.push_back("u " + b + " (ZIP)");
    const int erased = testing::FirstLineWith(lines, "unlink", "/" + b + "\"");
    const int note = testing::FirstLineWith(
        lines, "unlink", ".tmp/" + std::to_string(k) + "/deliver\"");
    EXPECT_GE(erased, 0) << b;
    EXPECT_LT(erased, note) << b;
  }
  EXPECT_EQ(Events(r), wanted);
}

TEST(UnpackTest, ArcNeverAsksAboutAnExistingPacket) {
  if (!testing::HaveProgram("arc")) GTEST_SKIP() << "arc is not installed";
  // The shipped command overwrites without asking; plain "arc e" would ask
  // and, without a terminal, ask forever.
  for (const char* extract : {"", "arc e %a %f"}) {
    SCOPED_TRACE(extract);
    Node node;
    if (*extract == '\0') {
      node.Configure();
    } else {
      node.Configure("", std::string("ARCHIVER ARC\n  IDENT 0,1A\n  EXTRACT ") +
                             extract + "\nEND\n");
    }
    Packet old_packet = {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "old\r\n")};
    Packet new_packet = {"0000abcd.pkt", MakePacket(2, 5020, 1, 0, "new\r\n")};
    WriteFile(node.Pkt(old_packet.name), old_packet.content);
    node.MakeBundle(kArc, {new_packet}, "0000abcd.mo0");
    RunResult r = node.Run();
    EXPECT_EQ(r.exit_code, 0) << "124 means the run was stopped by the limit";
    EXPECT_EQ(Events(r), std::vector<std::string>{"u 0000abcd.mo0 (ARC)"});
    EXPECT_EQ(ReadFile(node.Pkt("0000abcd.pkt")), old_packet.content);
    EXPECT_EQ(ReadFile(node.Pkt("0000abce.pkt")), new_packet.content);
    EXPECT_EQ(ListDir(node.Pkt()).size(), 2u);
  }
}

TEST(UnpackTest, UnpackDirEqualToIncomingDir) {
  Node node;
  node.Configure("", "", /*own_unpack_dir=*/false);
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  EXPECT_EQ(Events(node.Run()),
            std::vector<std::string>{"u 0000abcd.mo0 (ZIP)"});
  ExpectPackets(node.In(), TwoPackets());
  EXPECT_EQ(Events(node.Run()),
            std::vector<std::string>{"u Nothing to unpack."});
  ExpectPackets(node.In(), TwoPackets());
}

// ---------------------------------------------------------------------------
// Names and files chosen by others.

// Names a peer may give a bundle; each tries to run "touch PWNED" or to end
// a line of the log.
const char* const kHostileBundleNames[] = {
    "$(touch PWNED).mo0",
    "`touch PWNED`.mo0",
    "it's;touch PWNED;'.mo0",
    "\"$(touch PWNED)\".mo0",
    "x\" ; touch PWNED ; \".mo0",
    "a\ntouch PWNED\nu 00:00:00 forged (ZIP).mo0",
    "-rf .mo0",
    "sp  ace\t.mo0",
    "back\\slash\\'$(touch PWNED).mo0",
    "'\\''$(touch PWNED)'\\''.mo0",
    "%f%a.mo0",
    "${IFS}touch${IFS}PWNED.mo0",
    "a|touch PWNED.mo0",
};

// The EXTRACT command of ZIP in every quote shape a sysop may write.
const char* const kQuotedZipCommands[] = {
    "unzip -o -j -qq %a",
    "unzip -o -j -qq \"%a\"",
    "unzip -o -j -qq '%a'",
    "sh -c \"unzip -o -j -qq %a\"",
    "sh -c 'unzip -o -j -qq \"%a\"'",
    "sh -c \"cd . && unzip -o -j -qq '%a' '*.pkt'\"",
};

// The real program on an inbound of hostile names, with every quote shape
// of the command: the archiver is the only program that runs, every bundle
// is extracted, every packet delivered once, and every log line stays one
// line with the name's control characters shown escaped.
TEST(UnpackTest, HostileNamesRunNothingWhateverTheQuotes) {
  int tried = 0;
  for (const char* command : kQuotedZipCommands) {
    SCOPED_TRACE(command);
    Node node;
    node.Configure("", std::string("ARCHIVER ZIP\n  IDENT 0,504B0304\n"
                                   "  EXTRACT ") +
                           command + "\nEND\n");
    std::vector<Packet> packets;
    std::vector<std::string> expected;
    int n = 0;
    for (const char* name : kHostileBundleNames) {
      char packet_name[32];
      std::snprintf(packet_name, sizeof packet_name, "%08x.pkt", ++n);
      Packet packet = {packet_name, MakePacket(2, 5020, n, 0)};
      node.MakeBundle(kZip, {packet}, name);
      packets.push_back(packet);
      std::string shown;
      for (char c : std::string(name).substr(0, 64)) {
        shown += c == '\n'   ? std::string("\\x0A")
                 : c == '\t' ? std::string("\\x09")
                             : std::string(1, c);
      }
      expected.push_back("u " + shown + " (ZIP)");
      ++tried;
    }
    RunResult r = node.Run();
    std::vector<std::string> events = Events(r);
    std::sort(events.begin(), events.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected) << r.out;
    ExpectPackets(node.Pkt(), packets);
    EXPECT_TRUE(ListDir(node.In()).empty());
    EXPECT_FALSE(TreeHoldsName(node.root(), "PWNED"));
    EXPECT_EQ(ReadFile(node.LogPath()).find("\nu 00:00:00 forged"),
              std::string::npos);
  }
  RecordProperty("hostile_names_tried", tried);
}

// Only regular files are bundles: a link (to a file or a directory
// anywhere) and a FIFO named like a bundle are left alone with a "!" line,
// and the run neither follows nor waits for them.
TEST(UnpackTest, LinksAndFifosInTheInboundAreLeftAlone) {
  Node node;
  node.Configure();
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  const std::string secret = node.root() + "/secret.zip";
  ASSERT_EQ(std::rename(node.In("0000abcd.mo0").c_str(), secret.c_str()), 0);
  const Packet good = {"00001111.pkt", MakePacket(2, 5020, 3, 0)};
  node.MakeBundle(kZip, {good}, "00001111.tu0");
  ASSERT_EQ(::symlink(secret.c_str(), node.In("0000abcd.mo0").c_str()), 0);
  ASSERT_EQ(::symlink(node.root().c_str(), node.In("0000dead.we0").c_str()), 0);
  ASSERT_EQ(::mkfifo(node.In("0000beef.fr0").c_str(), 0600), 0);
  RunResult r = node.Run();
  EXPECT_EQ(r.exit_code, 0) << "124 means the run hung on the FIFO";
  std::vector<std::string> events = Events(r);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{
                        "! 0000abcd.mo0: not a regular file, left alone",
                        "! 0000beef.fr0: not a regular file, left alone",
                        "! 0000dead.we0: not a regular file, left alone",
                        "u 00001111.tu0 (ZIP)"}));
  ExpectPackets(node.Pkt(), {good});
  EXPECT_EQ(ListDir(node.In()),
            (std::vector<std::string>{"0000abcd.mo0", "0000beef.fr0",
                                      "0000dead.we0"}));
  EXPECT_TRUE(Exists(secret));
}

// Every shipped archiver delivers every packet whatever the case of the
// member names (DOS-era systems write 0000ABCD.PKT), under its name in
// lower case; members that are no packets are not delivered.
TEST(UnpackTest, EveryShippedArchiverDeliversPacketsOfAnyCase) {
  const std::vector<Packet> members = {
      {"0000ABCD.PKT", MakePacket(2, 5020, 1, 0, "upper\r\n")},
      {"0000abce.pkt", MakePacket(2, 5020, 2, 0, "lower\r\n")},
      {"MiXeD.PkT", MakePacket(2, 5020, 3, 0, "mixed\r\n")},
      {"README.TXT", "no packet\r\n"},
  };
  const std::vector<Packet> delivered = {
      {"0000abcd.pkt", members[0].content},
      {"0000abce.pkt", members[1].content},
      {"mixed.pkt", members[2].content},
  };
  int tools = 0;
  for (const Tool* tool : {&kZip, &kArj, &kArc, &k7z}) {
    SCOPED_TRACE(tool->program);
    ASSERT_TRUE(testing::HaveProgram(tool->program)) << tool->program;
    Node node;
    node.Configure();
    node.MakeBundle(*tool, members, "0000abcd.mo0");
    RunResult r = node.Run();
    EXPECT_EQ(Events(r),
              std::vector<std::string>{std::string("u 0000abcd.mo0 (") +
                                       tool->archiver + ")"});
    ExpectPackets(node.Pkt(), delivered);
    EXPECT_TRUE(ListDir(node.In()).empty());
    ++tools;
  }
  if (testing::HaveProgram("lha")) {
    Node node;
    node.Configure();
    WriteFile(node.In("0000abcd.sa1"), StoredLhaArchive(members));
    EXPECT_EQ(Events(node.Run()),
              std::vector<std::string>{"u 0000abcd.sa1 (LHA)"});
    ExpectPackets(node.Pkt(), delivered);
    ++tools;
  }
  EXPECT_GE(tools, 4);
}

// Names of work directories taken by received files (binkd stores any
// name) and left by killed runs never stop an extraction or make it fall
// back to UnpackDir, where it could overwrite a waiting packet; what killed
// runs left is removed, and a live run's directory is never touched.
TEST(UnpackTest, TakenAndLeftoverWorkDirectoriesAreHarmless) {
  Node node;
  node.Configure();
  for (int n = 0; n < 1000; ++n) {
    WriteFile(node.Pkt(".bundor-" + std::to_string(n) + ".tmp"), "remote");
  }
  const Packet waiting = {"0000abcd.pkt", MakePacket(2, 5020, 7, 0, "wait")};
  WriteFile(node.Pkt(waiting.name), waiting.content);
  // A leftover of a killed run (no such process id can exist), and the
  // directory of a run that is alive (this test's own process).
  const std::string dead = node.Pkt(".bundor-99999999-0123456789abcdef.tmp");
  WriteFile(dead + "/x/0000abcd.pkt", "half extracted");
  const std::string alive =
      node.Pkt(".bundor-" + std::to_string(getpid()) + "-0123456789abcdef.tmp");
  WriteFile(alive + "/x/0000abcd.pkt", "being extracted");
  const Packet incoming = {"0000abcd.pkt", MakePacket(2, 5020, 8, 0, "new")};
  node.MakeBundle(kZip, {incoming}, "0000abcd.mo0");
  RunResult r = node.Run();
  EXPECT_EQ(Events(r), std::vector<std::string>{"u 0000abcd.mo0 (ZIP)"});
  EXPECT_EQ(ReadFile(node.Pkt(waiting.name)), waiting.content);
  EXPECT_EQ(ReadFile(node.Pkt("0000abce.pkt")), incoming.content);
  EXPECT_FALSE(Exists(dead));
  EXPECT_EQ(ReadFile(alive + "/x/0000abcd.pkt"), "being extracted");
  EXPECT_EQ(ListDir(node.Pkt()).size(), 1000u + 3u);
}

// A run killed while it moved a bundle's packets into UnpackDir left its
// delivery note: the next run delivers the rest and deletes that bundle,
// and does not extract it again.
TEST(UnpackTest, DeliveryOfAKilledRunIsFinished) {
  Node node;
  node.Configure();
  const std::vector<Packet> packets = TwoPackets();
  const std::string bundle = node.MakeBundle(kZip, packets, "0000abcd.mo0");
  // The first packet reached UnpackDir, the second still waits.
  WriteFile(node.Pkt(packets[0].name), packets[0].content);
  const std::string work = node.Pkt(".bundor-99999999-fedcba9876543210.tmp");
  WriteFile(work + "/" + packets[1].name, packets[1].content);
  MakeDirs(work + "/x");
  DeliveryNote note;
  ASSERT_TRUE(ReadFileIdentity(bundle, &note));
  ASSERT_TRUE(WriteDeliveryNote(work, note));
  RunResult r = node.Run();
  EXPECT_EQ(Events(r), (std::vector<std::string>{
                           "u 0000abcd.mo0: delivery of a stopped run finished",
                           "u Nothing to unpack."}));
  ExpectPackets(node.Pkt(), packets);
  EXPECT_TRUE(ListDir(node.In()).empty());
}

// A run killed while its group delivered left a note in the slot of each
// bundle whose packets were ready: the next run finishes each of those
// deliveries once. A slot without a note (its bundle was not yet ready) is
// never delivered from: that bundle is unpacked again.
TEST(UnpackTest, DeliveriesInTheSlotsOfAKilledRunAreFinished) {
  Node node;
  node.Configure();
  const std::vector<Packet> a = TwoPackets();
  const std::vector<Packet> b = {
      {"0000bbbb.pkt", MakePacket(2, 5020, 11, 0, "slot b\r\n")}};
  const std::vector<Packet> c = {
      {"0000cccc.pkt", MakePacket(2, 5020, 12, 0, "slot c\r\n")}};
  const std::string bundles[] = {node.MakeBundle(kZip, a, "0000aaaa.mo0"),
                                 node.MakeBundle(kZip, b, "0000bbbb.mo0"),
                                 node.MakeBundle(kZip, c, "0000cccc.mo0")};
  const std::string work = node.Pkt(".bundor-99999999-fedcba9876543210.tmp");
  // a: its first packet reached UnpackDir; b: none yet; c: extracted, no
  // note yet.
  WriteFile(node.Pkt(a[0].name), a[0].content);
  WriteFile(work + "/0/" + a[1].name, a[1].content);
  WriteFile(work + "/1/" + b[0].name, b[0].content);
  WriteFile(work + "/2/" + c[0].name, c[0].content);
  WriteFile(work + "/x/0000dddd.pkt", "half extracted");
  for (int i = 0; i < 2; ++i) {
    DeliveryNote note;
    ASSERT_TRUE(ReadFileIdentity(bundles[i], &note));
    ASSERT_TRUE(WriteDeliveryNote(work + "/" + std::to_string(i), note));
  }
  RunResult r = node.Run();
  std::vector<std::string> events = Events(r);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{
                        "u 0000aaaa.mo0: delivery of a stopped run finished",
                        "u 0000bbbb.mo0: delivery of a stopped run finished",
                        "u 0000cccc.mo0 (ZIP)"}));
  ExpectPackets(node.Pkt(), {a[0], a[1], b[0], c[0]});
  EXPECT_TRUE(ListDir(node.In()).empty());
  EXPECT_FALSE(Exists(work));
}

// A bundle that arrived under the name of one whose delivery was cut short
// is another file: it is unpacked, not deleted unread.
TEST(UnpackTest, FinishedDeliveryLeavesANewBundleOfTheSameName) {
  Node node;
  node.Configure();
  const Packet late = {"00001234.pkt", MakePacket(2, 5020, 9, 0, "late")};
  const std::string bundle = node.MakeBundle(kZip, {late}, "0000abcd.mo0");
  const std::string work = node.Pkt(".bundor-99999999-fedcba9876543210.tmp");
  MakeDirs(work + "/x");
  DeliveryNote note;
  ASSERT_TRUE(ReadFileIdentity(bundle, &note));
  note.size += 1;
  ASSERT_TRUE(WriteDeliveryNote(work, note));
  RunResult r = node.Run();
  EXPECT_EQ(Events(r), (std::vector<std::string>{
                           "u 0000abcd.mo0: delivery of a stopped run finished",
                           "u 0000abcd.mo0 (ZIP)"}));
  ExpectPackets(node.Pkt(), {late});
}

// ---------------------------------------------------------------------------
// Names in another letter case.

// Directories configured in another letter case than they have on disk are
// worked in under their names on disk: the extracted bundle is removed,
// not left to be delivered again by the next run.
TEST(UnpackTest, DirectoriesConfiguredInAnotherCase) {
  Node node;
  node.Configure();
  node.MakeBundle(kZip, TwoPackets(), "0000abcd.mo0");
  EXPECT_EQ(Events(node.Run({"-I" + node.root() + "/IN",
                             "-U" + node.root() + "/PKT/", "UNPACK"})),
            (std::vector<std::string>{"u 0000abcd.mo0 (ZIP)"}));
  ExpectPackets(node.Pkt(), TwoPackets());
  EXPECT_TRUE(ListDir(node.In()).empty());
  EXPECT_FALSE(Exists(node.root() + "/IN"));
  EXPECT_FALSE(Exists(node.root() + "/PKT"));
}

// Two runs at once over bundles whose names differ only in case: each run
// removes or sets aside exactly the bundle it listed and never the other
// one when its own has gone, so every packet arrives.
TEST(UnpackTest, TwoRunsAtOnceWithBundleNamesThatDifferOnlyInCase) {
  Node node;
  node.Configure();
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string number = std::to_string(100 + i);
    for (const std::string& name :
         {"x" + number + ".mo0", "X" + number + ".MO0"}) {
      const Packet packet{name.substr(0, 4) + "0000.pkt",
                          MakePacket(2, 5020, 999, 0) + name};
      node.MakeBundle(kZip, {packet}, name);
      expected.push_back(packet.content);
    }
  }
  const std::vector<std::string> args = {"-C" + node.root() + "/bundor.ctl",
                                         "UNPACK"};
  const int first =
      testing::StartBundor(args, node.root(), node.root() + "/first.out");
  const int second =
      testing::StartBundor(args, node.root(), node.root() + "/second.out");
  EXPECT_EQ(testing::WaitExitCode(first), 0);
  EXPECT_EQ(testing::WaitExitCode(second), 0);
  const std::vector<std::string> delivered = Contents(node.Pkt());
  int missing = 0;
  for (const std::string& content : expected) {
    if (std::find(delivered.begin(), delivered.end(), content) ==
        delivered.end()) {
      ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << expected.size() << " packets";
  EXPECT_TRUE(ListDir(node.In()).empty())
      << ::testing::PrintToString(ListDir(node.In()));
}

// Three runs at once over bundles whose packets all bear the same name, as
// the packets of one sender often do: each bundle is unpacked by one run,
// and a packet that another run delivered under the free name just found
// is never taken for a copy of one's own. Every packet arrives once, and
// no run meets a bundle that another one is at.
TEST(UnpackTest, RunsAtOnceDeliverSameNamedPacketsOnceEach) {
  Node node;
  node.Configure();
  std::vector<std::string> expected;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "0000" + std::to_string(1000 + i) + ".mo0";
    const Packet packet{"00000001.pkt", MakePacket(2, 5020, 999, 0) + name};
    node.MakeBundle(kZip, {packet}, name);
    expected.push_back(packet.content);
  }
  const std::vector<std::string> args = {"-C" + node.root() + "/bundor.ctl",
                                         "UNPACK"};
  const std::vector<std::string> outs = {"/1.out", "/2.out", "/3.out"};
  std::vector<int> runs;
  for (const std::string& out : outs) {
    runs.push_back(testing::StartBundor(args, node.root(), node.root() + out));
  }
  for (int pid : runs) EXPECT_EQ(testing::WaitExitCode(pid), 0);
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> delivered = Contents(node.Pkt());
  int missing = 0;
  for (const std::string& content : expected) {
    if (!std::binary_search(delivered.begin(), delivered.end(), content)) {
      ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << expected.size() << " packets";
  EXPECT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(ListDir(node.In()).empty())
      << ::testing::PrintToString(ListDir(node.In()));
  for (const std::string& out : outs) {
    const std::string text = ReadFile(node.root() + out);
    EXPECT_EQ(text.find("failed to erase"), std::string::npos) << text;
  }
}

// A run was killed after it had delivered the packets of a bundle and
// before it erased the bundle; the tosser has taken the packets since. A
// run that started before that one died comes to the bundle afterwards: it
// finishes the stopped delivery instead of delivering the packets again.
TEST(UnpackTest, RunAtTheBundleOfAKilledRunNeverDeliversItTwice) {
  Node node;
  const std::string gate = node.root() + "/gate";
  // Holds the run at its first bundle until the gate opens; the bundle it
  // is at appears whole under gate.at.
  WriteFile(node.root() + "/gate.sh",
            "echo \"$1\" >'" + gate + ".new'\nmv '" + gate + ".new' '" + gate +
                ".at'\nwhile [ ! -e '" + gate +
                "' ]; do sleep 0.02; done\nexec unzip -o -j -qq \"$1\"\n");
  node.Configure("", "ARCHIVER GATE\n  IDENT 0,504B0304\n  EXTRACT sh " +
                         node.root() + "/gate.sh %a\nEND\n");
  const std::vector<Packet> first = {
      {"00000001.pkt", MakePacket(2, 5020, 999, 0, "first\r\n")}};
  const std::vector<Packet> second = {
      {"00000002.pkt", MakePacket(2, 5020, 999, 0, "second\r\n")}};
  const std::string bundles[] = {node.MakeBundle(kZip, first, "00000001.mo0"),
                                 node.MakeBundle(kZip, second, "00000002.mo0")};
  const int run =
      testing::StartBundor({"-C" + node.root() + "/bundor.ctl", "UNPACK"},
                           node.root(), node.root() + "/run.out");
  ASSERT_TRUE(testing::WaitForFile(gate + ".at", run));
  const bool first_held = ReadFile(gate + ".at") == bundles[0] + "\n";
  const std::string& stopped = bundles[first_held ? 1 : 0];
  // What the killed run left: its note, and the bundle.
  DeliveryNote note;
  ASSERT_TRUE(ReadFileIdentity(stopped, &note));
  const std::string work =
      node.Pkt(".bundor-" + std::to_string(testing::DeadProcessId()) +
               "-0123456789abcdef.tmp");
  MakeDirs(work);
  ASSERT_TRUE(WriteDeliveryNote(work, note));
  WriteFile(gate, "");
  EXPECT_EQ(testing::WaitExitCode(run), 0);
  ExpectPackets(node.Pkt(), first_held ? first : second);
  EXPECT_TRUE(ListDir(node.In()).empty())
      << ::testing::PrintToString(ListDir(node.In()));
  EXPECT_NE(ReadFile(node.LogPath())
                .find(ExtractFileName(stopped) +
                      ": delivery of a stopped run finished"),
            std::string::npos)
      << ReadFile(node.LogPath());
}

// A run killed as it erases a bundle whose packets it has delivered (the
// kill comes with the erasure's system call, so the bundle stays); the
// tosser has taken the packets since. The next run erases the bundle and
// delivers none of them a second time.
TEST(UnpackTest, RunKilledAsItErasesTheBundleDeliversNothingTwice) {
  if (!testing::HaveProgram("strace") ||
      Shell("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  Node node;
  node.Configure();
  const std::string bundle =
      node.MakeBundle(kZip, TwoPackets(), "0000abcd.th0");
  node.Run(
      {"UNPACK"}, {},
      {"strace", "-f", "-qq", "-o", "/dev/null", "-P", bundle, "-e",
       "trace=unlink,unlinkat", "-e", "inject=unlink,unlinkat:signal=KILL"});
  ASSERT_TRUE(Exists(bundle));
  for (const Packet& p : TwoPackets()) {
    ASSERT_EQ(ReadFile(node.Pkt(p.name)), p.content);
    ASSERT_EQ(std::remove(node.Pkt(p.name).c_str()), 0);
  }
  const RunResult r = node.Run();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ListDir(node.Pkt()), std::vector<std::string>{}) << r.out;
  EXPECT_FALSE(Exists(bundle));
  EXPECT_EQ(Events(r), (std::vector<std::string>{
                           "u 0000abcd.th0: delivery of a stopped run finished",
                           "u Nothing to unpack."}));
}

// The single line a shell command prints, without its newline.
std::string OutputOf(const std::string& command) {
  const RunResult r = testing::RunProgram({"sh", "-c", command}, "");
  return r.out.substr(0, r.out.find('\n'));
}

// A run at its start finishes what a killed run left: one packet of a
// bundle still to deliver (the other went to the tosser already). It is
// held just before it moves that packet, and meanwhile a second run comes
// to the bundle. Only one of them finishes the delivery; the packet the
// tosser has is not delivered again.
TEST(UnpackTest, RecoveryAndARunAtTheBundleFinishItOnce) {
  if (!testing::HaveProgram("strace") || !testing::HaveProgram("pgrep") ||
      Shell("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  Node node;
  node.Configure();
  const std::vector<Packet> packets = TwoPackets();
  const std::string bundle = node.MakeBundle(kZip, packets, "0000abcd.th0");
  DeliveryNote note;
  ASSERT_TRUE(ReadFileIdentity(bundle, &note));
  const std::string work =
      node.Pkt(".bundor-" + std::to_string(testing::DeadProcessId()) +
               "-0123456789abcdef.tmp");
  MakeDirs(work);
  WriteFile(work + "/" + packets[0].name, packets[0].content);
  ASSERT_TRUE(WriteDeliveryNote(work, note));
  const std::vector<std::string> words = {"UNPACK"};
  std::atomic<bool> ended(false);
  std::thread first([&] {
    node.Run(words, {},
             {"strace", "-f", "-qq", "-o", "/dev/null", "-P",
              work + "/" + packets[0].name, "-e",
              "trace=rename,renameat,renameat2,link,linkat", "-e",
              "inject=rename,renameat,renameat2,link,linkat:signal=STOP"});
    ended = true;
  });
  // The first run, stopped by strace at the move (or ended, never held).
  std::string held;
  while (held.empty() && !ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string strace =
        OutputOf("pgrep -x strace -P $(pgrep -x timeout -P " +
                 std::to_string(getpid()) + ")");
    const std::string pid =
        strace.empty() ? "" : OutputOf("pgrep -P " + strace);
    if (!pid.empty() &&
        OutputOf("cut -d' ' -f3 /proc/" + pid + "/stat").find_first_of("tT") !=
            std::string::npos) {
      held = pid;
    }
  }
  if (!held.empty()) {
    const RunResult second = node.Run();
    EXPECT_EQ(second.exit_code, 0) << second.out;
    kill(std::stoi(held), SIGCONT);
  }
  first.join();
  ASSERT_FALSE(held.empty()) << "the first run was never held";
  EXPECT_EQ(ListDir(node.Pkt()), std::vector<std::string>{packets[0].name});
  EXPECT_EQ(ReadFile(node.Pkt(packets[0].name)), packets[0].content);
  EXPECT_FALSE(Exists(bundle));
}

}  // namespace
}  // namespace bundor

namespace bundor {
namespace {

// The compress file of each style: plain commands that take the packets by
// the file specification %f ("*.pkt"), the shipped file, and the built-in
// engine.
struct Style {
  const char* name;
  const char* compress;  // "" for the shipped file
};
const Style kPlainStyle = {
    "plain",
    "ARCHIVER ZIP\n IDENT 0,504B0304\n EXTRACT unzip -o %a %f\nEND\n"
    "ARCHIVER ARJ\n IDENT 0,60EA\n EXTRACT arj e -y %a %f\nEND\n"
    "ARCHIVER 7Z\n IDENT 0,377ABCAF271C\n EXTRACT 7z e -y %a %f\nEND\n"};
const Style kShippedStyle = {"shipped", ""};
const Style kBuiltinStyle = {
    "builtin",
    "ARCHIVER ZIP\n IDENT 0,504B0304\n BUILTIN YES\n EXTRACT false\nEND\n"
    "ARCHIVER 7Z\n IDENT 0,377ABCAF271C\n BUILTIN\n EXTRACT false\nEND\n"};

// Tools that keep the directories of the names they are given.
const Tool kArjPaths = {"arj", "arj", "arj a -y b.arj >/dev/null", "ARJ"};
const Tool k7zPaths = {"7z", "7z", "7z a -y b.7z >/dev/null", "7Z"};

// Packets that an archiver's own name matching or flattening loses: a
// member in upper case beside one in lower case, and two members of one
// name in different directories.
std::vector<Packet> HardPackets() {
  return {{"0000ABCD.PKT", MakePacket(2, 5020, 1, 0, "upper\r\n")},
          {"x/0001.pkt", MakePacket(2, 5020, 2, 0, "first of two\r\n")},
          {"y/0001.pkt", MakePacket(2, 5020, 3, 0, "second of two\r\n")},
          {"0000beef.pkt", MakePacket(2, 5020, 4, 0, "lower\r\n")}};
}

std::vector<std::string> ContentsOf(const std::vector<Packet>& packets) {
  std::vector<std::string> contents;
  for (const Packet& p : packets) contents.push_back(p.content);
  std::sort(contents.begin(), contents.end());
  return contents;
}

// Every packet member is delivered exactly once and the bundle erased, or
// the bundle stays with a line that names what is missing; never a packet
// lost, never one twice.
TEST(UnpackMembersTest, EveryPacketOnceOrTheBundleStays) {
  const Tool* tools[] = {&kZip, &kArjPaths, &k7zPaths};
  for (const Style* style : {&kPlainStyle, &kShippedStyle, &kBuiltinStyle}) {
    for (const Tool* tool : tools) {
      if (style == &kBuiltinStyle && tool == &kArjPaths) continue;
      if (!testing::HaveProgram(tool->program)) continue;
      SCOPED_TRACE(std::string(style->name) + " " + tool->program);
      Node node;
      node.Configure("", style->compress);
      node.MakeBundle(*tool, HardPackets(), "0000abcd.mo0");
      const RunResult run = node.Run();
      const std::vector<std::string> delivered = Contents(node.Pkt());
      if (Exists(node.In("0000abcd.mo0"))) {
        // Kept: nothing of it delivered, and the reason named.
        EXPECT_TRUE(delivered.empty());
        EXPECT_NE(run.out.find("packets not extracted"), std::string::npos)
            << run.out;
        // Every style here delivers every packet.
        ADD_FAILURE() << "bundle kept: " << run.out;
      } else {
        EXPECT_EQ(delivered, ContentsOf(HardPackets())) << run.out;
      }
    }
  }
}

// A template of another style that leaves a packet out, for formats the
// built-in engine does not read: the bundle stays, nothing of it is
// delivered, and a "!" line names the packet missing.
TEST(UnpackMembersTest, OtherTemplateLeavingAPacketKeepsTheBundle) {
  for (const Tool* tool : {&kArj, &kArc}) {
    if (!testing::HaveProgram(tool->program)) continue;
    SCOPED_TRACE(tool->program);
    Node node;
    node.Configure("", "ARCHIVER " + std::string(tool->archiver) +
                           "\n IDENT " +
                           (tool == &kArj ? "0,60EA" : "0,1A") +
                           "\n EXTRACT " + tool->program +
                           (tool == &kArj ? " e -y" : " e") +
                           " %a 0000beef.pkt\nEND\n");
    node.MakeBundle(*tool, TwoPackets(), "0000abcd.mo0");
    const RunResult run = node.Run();
    std::vector<std::string> events = Events(run);
    ASSERT_EQ(events.size(), 3u) << run.out;
    EXPECT_EQ(events[0].rfind("! 0000abcd.mo0: packets not extracted by the "
                              "EXTRACT command: \"",
                              0),
              0u)
        << run.out;
    EXPECT_NE(events[0].find("0000abcd.pkt\""), std::string::npos) << run.out;
    EXPECT_EQ(events[1], "u 0000abcd.mo0: kept for a later run");
    EXPECT_TRUE(ListDir(node.Pkt()).empty()) << run.out;
    EXPECT_TRUE(Exists(node.In("0000abcd.mo0")));
  }
}

// A zip that holds one name twice (no zip tool writes one; a hostile or
// broken one may): both packets are delivered, with every style.
TEST(UnpackMembersTest, OneNameTwiceInAZip) {
  const std::vector<Packet> twice = {
      {"0001.pkt", MakePacket(2, 5020, 1, 0, "first\r\n")},
      {"0001.pkt", MakePacket(2, 5020, 2, 0, "second, longer\r\n")}};
  for (const Style* style : {&kPlainStyle, &kShippedStyle, &kBuiltinStyle}) {
    SCOPED_TRACE(style->name);
    Node node;
    node.Configure("", style->compress);
    WriteFile(node.In("0000abcd.mo0"),
              bundor::testing::ZipArchive(
                  {{twice[0].name, twice[0].content},
                   {twice[1].name, twice[1].content}}));
    const RunResult run = node.Run();
    EXPECT_EQ(Contents(node.Pkt()), ContentsOf(twice)) << run.out;
    EXPECT_TRUE(ListDir(node.In()).empty()) << run.out;
  }
}

// A received name that is a pattern of other bundles' names reaches no
// archiver: each bundle gives its own packet, once.
TEST(UnpackMembersTest, PatternNamesMatchNoOtherBundle) {
  for (const Style* style : {&kPlainStyle, &kShippedStyle}) {
    for (const Tool* tool : {&kZip, &kArj}) {
      if (!testing::HaveProgram(tool->program)) continue;
      SCOPED_TRACE(std::string(style->name) + " " + tool->program);
      Node node;
      node.Configure("", style->compress);
      std::vector<Packet> all;
      int n = 0;
      for (const char* name : {"[ab]bcd0001.mo0", "abcd0001.mo0",
                               "bbcd0001.mo0", "*.mo0", "-x.mo0"}) {
        const Packet p = {
            "0000abcd.pkt",
            MakePacket(2, 5020, ++n, 0, name + std::string("\r\n"))};
        node.MakeBundle(*tool, {p}, name);
        all.push_back(p);
      }
      const RunResult run = node.Run();
      EXPECT_EQ(Contents(node.Pkt()), ContentsOf(all)) << run.out;
      EXPECT_TRUE(ListDir(node.In()).empty()) << run.out;
    }
  }
}

// A bundle still arriving (cut short, empty, or held open by a writer) is
// left with one "!" line and unpacked once it is whole; one left damaged
// and unchanged for longer than UNPACKWAIT is set aside.
TEST(UnpackMembersTest, BundlesStillArrivingAreLeftForLater) {
  if (!testing::HaveProgram("arc")) GTEST_SKIP() << "arc is not installed";
  Node node;
  node.Configure();
  const std::vector<Packet> packets = TwoPackets();
  const std::string whole = ReadFile(node.MakeBundle(kArc, packets, "b.mo0"));
  // Cut right after the first member: arc itself would extract it happily.
  const size_t first = 29 + (static_cast<unsigned char>(whole[15]) |
                             static_cast<unsigned char>(whole[16]) << 8);
  WriteFile(node.In("b.mo0"), whole.substr(0, first));
  WriteFile(node.In("e.tu0"), "");
  RunResult run = node.Run();
  std::vector<std::string> events = Events(run);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "! b.mo0: incomplete: ARC archive cut short, no end marker, "
                "left for a later run",
                "! e.tu0: empty file, left for a later run",
                "u 2 bundle(s) kept for a later run: 2 still arriving, 0 by "
                "a fault (see the lines above)"}))
      << run.out;
  EXPECT_TRUE(ListDir(node.Pkt()).empty());
  WriteFile(node.In("b.mo0"), whole);
  run = node.Run();
  EXPECT_EQ(Contents(node.Pkt()), ContentsOf(packets)) << run.out;
  EXPECT_FALSE(Exists(node.In("b.mo0")));
  // Damaged and unchanged for an hour: set aside.
  node.Configure("UNPACKWAIT 30\n");
  ASSERT_EQ(Shell("touch -d '-1 hour' " + Quoted(node.In("e.tu0"))), 0);
  run = node.Run();
  EXPECT_TRUE(Exists(node.In("e.bad"))) << run.out;
}

// A bundle another process has open for writing is left alone, however
// whole it looks, and unpacked once the writer has closed it.
TEST(UnpackMembersTest, BundleHeldOpenByAWriter) {
  Node node;
  node.Configure();
  const std::string bundle = node.MakeBundle(kZip, TwoPackets(), "w.we0");
  const std::string ready = node.root() + "/ready";
  const std::string go = node.root() + "/go";
  ASSERT_EQ(Shell("mkfifo " + Quoted(ready) + " " + Quoted(go)), 0);
  // The writer holds the bundle open until it reads a line from `go`, and
  // says so through `ready` before and after.
  ASSERT_EQ(Shell("(exec 3>>" + Quoted(bundle) + "; echo open >" +
                  Quoted(ready) + "; read x <" + Quoted(go) +
                  "; exec 3>&-; echo closed >" + Quoted(ready) + ") &"),
            0);
  EXPECT_EQ(ReadFile(ready), "open\n");
  RunResult run = node.Run();
  EXPECT_EQ(Events(run), (std::vector<std::string>{
                             "! w.we0: another process writes it, left for "
                             "a later run",
                             "u 1 bundle(s) kept for a later run: 1 still "
                             "arriving, 0 by a fault (see the lines above)"}))
      << run.out;
  EXPECT_TRUE(Exists(bundle));
  WriteFile(go, "go\n");
  EXPECT_EQ(ReadFile(ready), "closed\n");
  run = node.Run();
  EXPECT_EQ(Contents(node.Pkt()), ContentsOf(TwoPackets())) << run.out;
  EXPECT_FALSE(Exists(bundle));
}

// One bundle never stops the run: a member named ".pkt" is delivered under
// a free name, and a bundle over the limits goes aside, with the engine
// and with a command.
TEST(UnpackMembersTest, OneBundleNeverStopsTheRun) {
  for (const Style* style : {&kPlainStyle, &kShippedStyle, &kBuiltinStyle}) {
    SCOPED_TRACE(style->name);
    Node node;
    node.Configure("UNPACKLIMITS 1024 1024\n", style->compress);
    const std::string dot = MakePacket(2, 5020, 1, 0, "dot\r\n");
    WriteFile(node.In("a.mo0"), bundor::testing::ZipArchive({{".pkt", dot}}));
    WriteFile(node.In("b.mo0"), bundor::testing::ZipArchive(
                                    {{"big.pkt", std::string(2 << 20, 'x')}}));
    const std::vector<Packet> good = {
        {"0000abcd.pkt", MakePacket(2, 5020, 2, 0, "good\r\n")}};
    node.MakeBundle(kZip, good, "c.mo0");
    const RunResult run = node.Run();
    EXPECT_EQ(Contents(node.Pkt()),
              (std::vector<std::string>{dot, good[0].content}))
        << run.out;
    EXPECT_TRUE(Exists(node.In("b.bad"))) << run.out;
    EXPECT_FALSE(Exists(node.In("a.mo0")));
    EXPECT_FALSE(Exists(node.In("c.mo0")));
  }
}

}  // namespace
}  // namespace bundor
