// Faults around the real program: a full disk, a read-only outbound, an
// UnpackDir that cannot exist, an archiver that crashes and one that hangs.
// Each run must end normally with its log lines, and keep every packet and
// bundle it could not handle.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunResult;
using testing::Shell;
using testing::WriteFile;

// The test archivers; @DIR@ is the test's directory.
const char kArchivers[] =
    "ARCHIVER ZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD zip -j -q %a %f\n"
    "  EXTRACT unzip -o -j -qq -C %a %f\n"
    "END\n"
    "ARCHIVER CRASH\n"
    "  IDENT 0,435241534821\n"
    "  ADD kill -SEGV $$\n"
    "  EXTRACT kill -SEGV $$\n"
    "END\n"
    "ARCHIVER HANG\n"
    "  IDENT 0,48414E4721\n"
    "  ADD echo $$ >@DIR@/hang.new; mv @DIR@/hang.new @DIR@/hang.pid; "
    "exec sleep 300\n"
    "  EXTRACT echo $$ >@DIR@/hang.new; mv @DIR@/hang.new @DIR@/hang.pid; "
    "exec sleep 300\n"
    "END\n";

std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A packet body that no archiver can shrink, so that it fills a disk.
std::string RandomBody(int bytes, unsigned seed) {
  std::string body;
  for (int i = 0; i < bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    body.push_back(static_cast<char>(seed >> 16));
  }
  return body;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("zip") || !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "zip or unzip is missing";
    }
    WriteFile(dir_.Sub("compress.cfg"),
              Replace(kArchivers, "@DIR@", dir_.path()));
    for (const std::string& d : {pkt_, in_, unpacked_, dir_.Sub("run")}) {
      MakeDirs(d);
    }
  }

  void TearDown() override {
    for (const std::string& mount : mounts_) {
      Shell("umount -l '" + mount + "' 2>/dev/null");
    }
  }

  // Writes the configuration; `extra` lines are appended.
  void Configure(const std::string& archiver, const std::string& extra = "") {
    WriteFile(dir_.Sub("bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " + dir_.Sub("compress.cfg") +
                  "\nINCOMINGDIR " + in_ + "\nUNPACKDIR " + unpacked_ +
                  "\nPKTDIR " + pkt_ + "\nLOGFILE " + dir_.Sub("bundor.log") +
                  "\nBSOROOT " + outbound_ +
                  "\nDOMAIN fidonet 2,1,3,4,5,6 #outbound\n"
                  "DEFAULTARCHIVER " +
                  archiver + "\nDEFAULTFLAVOUR NORMAL\nQUIET YES\n" + extra);
  }

  RunResult Run(const std::string& command) {
    return testing::RunBundor({"-C" + dir_.Sub("bundor.ctl"), command},
                              dir_.Sub("run"));
  }

  // Mounts a tmpfs of `size` at `path` (created); false where mounting is
  // not allowed (not root, or a container without the right).
  bool MountTmpfs(const std::string& path, const std::string& size) {
    MakeDirs(path);
    if (getuid() != 0 ||
        Shell("mount -t tmpfs -o size=" + size + " bundor-test '" + path +
              "' 2>/dev/null") != 0) {
      return false;
    }
    mounts_.push_back(path);
    return true;
  }

  // The regular files below `root`, relative to it, sorted.
  std::vector<std::string> FindFiles(const std::string& root) {
    Shell("cd '" + root + "' && find . -type f | sort >'" + dir_.Sub("found") +
          "'");
    std::vector<std::string> files;
    std::string text = ReadFile(dir_.Sub("found"));
    for (size_t at; (at = text.find('\n')) != std::string::npos;
         text.erase(0, at + 1)) {
      files.push_back(text.substr(0, at));
    }
    return files;
  }

  // The members of a zip bundle, one name per line.
  std::string ZipMembers(const std::string& bundle) {
    Shell("unzip -Z1 '" + bundle + "' >'" + dir_.Sub("members") +
          "' 2>/dev/null");
    return ReadFile(dir_.Sub("members"));
  }

  std::string Log() { return ReadFile(dir_.Sub("bundor.log")); }

  // Makes a zip bundle in IncomingDir holding one packet named <name>.pkt.
  void MakeZipBundle(const std::string& name, const std::string& bundle) {
    WriteFile(dir_.Sub("src/" + name + ".pkt"),
              MakePacket(2, 5020, 1, 0, "body of " + name));
    ASSERT_EQ(Shell("zip -j -q '" + in_ + bundle + "' '" +
                    dir_.Sub("src/" + name + ".pkt") + "'"),
              0);
  }

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("pkt") + "/";
  const std::string in_ = dir_.Sub("in") + "/";
  const std::string unpacked_ = dir_.Sub("unpacked") + "/";
  const std::string outbound_ = dir_.Sub("ftn") + "/";
  std::vector<std::string> mounts_;
};

// An archiver that crashes, or hangs until a sysop kills it: the run ends
// normally and tells it, the packet stays in PktDir as it was and the
// bundle is set aside as it was (its archiver cannot read it), and no busy
// flag is left.
struct ArchiverEnd {
  const char* name;
  const char* command;
  const char* archiver;  // the default archiver of the run
  bool hangs;            // killed by the test once it has started
  const char* input;     // the file below the test's directory
  std::string content;
  const char* kept;  // where the content must be afterwards
  std::vector<std::string> lines;  // of the log; @IN@ is IncomingDir
};

void PrintTo(const ArchiverEnd& end, std::ostream* os) { *os << end.name; }

std::vector<ArchiverEnd> ArchiverEnds() {
  return {
      {"CrashingArchiverLeavesThePacket", "PACK", "CRASH", false,
       "pkt/00000001.pkt", MakePacket(2, 5020, 2, 0, "crash"),
       "pkt/00000001.pkt", {"00000001.pkt: archiver reported rc=#139"}},
      {"CrashingArchiverSetsTheBundleAside", "UNPACK", "ZIP", false,
       "in/0000abcd.mo0", "CRASH!" + std::string(40, 'x'), "in/0000abcd.bad",
       {"0000abcd.mo0: CRASH archiver reported rc=#139",
        "0000abcd.mo0: renamed to @IN@0000abcd.bad"}},
      {"HangingArchiverKilledLeavesThePacket", "PACK", "HANG", true,
       "pkt/00000001.pkt", MakePacket(2, 5020, 2, 0, "hang"),
       "pkt/00000001.pkt", {"00000001.pkt: archiver reported rc=#137"}},
      {"HangingArchiverKilledSetsTheBundleAside", "UNPACK", "ZIP", true,
       "in/0000abcd.tu0", "HANG!" + std::string(40, 'y'), "in/0000abcd.bad",
       {"0000abcd.tu0: HANG archiver reported rc=#137",
        "0000abcd.tu0: renamed to @IN@0000abcd.bad"}},
  };
}

class ArchiverEndTest : public FaultTest,
                        public ::testing::WithParamInterface<ArchiverEnd> {
 protected:
  // The run, with a hanging archiver killed the way a sysop would once it
  // has started.
  RunResult RunToItsEnd(const std::string& command, bool hangs) {
    const int pid = testing::StartBundor(
        {"-C" + dir_.Sub("bundor.ctl"), command}, dir_.Sub("run"),
        dir_.Sub("out"));
    if (hangs) {
      EXPECT_TRUE(testing::WaitForFile(dir_.Sub("hang.pid"), pid))
          << "the archiver never started";
      const int hang = std::atoi(ReadFile(dir_.Sub("hang.pid")).c_str());
      if (hang > 0) kill(hang, SIGKILL);
    }
    RunResult result;
    result.exit_code = testing::WaitExitCode(pid);
    result.out = ReadFile(dir_.Sub("out"));
    return result;
  }
};

TEST_P(ArchiverEndTest, RunEndsAndKeepsWhatItCouldNotHandle) {
  const ArchiverEnd& end = GetParam();
  Configure(end.archiver);
  WriteFile(dir_.Sub(end.input), end.content);
  const RunResult run = RunToItsEnd(end.command, end.hangs);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string log = Log();
  for (const std::string& line : end.lines) {
    EXPECT_NE(log.find(Replace(line, "@IN@", in_)), std::string::npos)
        << line << "\n" << log;
  }
  EXPECT_EQ(ReadFile(dir_.Sub(end.kept)), end.content) << log;
  for (const std::string& f : FindFiles(outbound_)) {
    EXPECT_EQ(f.find(".bsy"), std::string::npos) << "busy flag left: " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    CrashesAndHangs, ArchiverEndTest, ::testing::ValuesIn(ArchiverEnds()),
    [](const ::testing::TestParamInfo<ArchiverEnd>& info) {
      return std::string(info.param.name);
    });

// The outbound on a tiny disk: the packets that fit are packed and
// announced, the others stay in PktDir; a later run on a larger disk packs
// the rest.
TEST_F(FaultTest, FullDiskKeepsEveryPacket) {
  if (!MountTmpfs(outbound_, "96k")) GTEST_SKIP() << "cannot mount a tmpfs";
  Configure("ZIP");
  const int kPackets = 12;
  std::vector<std::string> bodies;
  for (int i = 0; i < kPackets; ++i) {
    bodies.push_back(RandomBody(16 * 1024, i + 1));
    WriteFile(pkt_ + "0000000" + std::string(1, "0123456789ab"[i]) + ".pkt",
              MakePacket(2, 5020, 2 + i % 2, 0, bodies.back()));
  }
  const RunResult run = Run("PACK");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string log = Log();
  EXPECT_NE(log.find("archiver reported rc=#"), std::string::npos) << log;
  // Each packet is in PktDir or in a bundle that a flow file announces.
  int in_pkt_dir = static_cast<int>(ListDir(pkt_).size());
  int in_bundles = 0;
  std::string flows;
  for (const std::string& f : FindFiles(outbound_)) {
    if (f.size() > 4 && f.substr(f.size() - 4) == ".flo") {
      flows += ReadFile(outbound_ + f);
    }
  }
  for (const std::string& f : FindFiles(outbound_)) {
    if (f.find(".flo") != std::string::npos) continue;
    EXPECT_EQ(f.find(".bsy"), std::string::npos) << "busy flag left: " << f;
    const std::string members = ZipMembers(outbound_ + f);
    const int count =
        static_cast<int>(std::count(members.begin(), members.end(), '\n'));
    in_bundles += count;
    if (count > 0) {
      EXPECT_NE(flows.find(f.substr(2)), std::string::npos)
          << f << " not announced: " << flows;
    }
    for (size_t at = 0; at < members.size(); at = members.find('\n', at) + 1) {
      const std::string name = members.substr(at, members.find('\n', at) - at);
      EXPECT_FALSE(Exists(pkt_ + name)) << name << " both packed and kept";
    }
  }
  EXPECT_EQ(in_pkt_dir + in_bundles, kPackets) << log;
  EXPECT_GT(in_pkt_dir, 0) << "the disk was not full";
}

TEST_F(FaultTest, FullDiskUnpackKeepsTheBundle) {
  if (!MountTmpfs(unpacked_, "64k")) GTEST_SKIP() << "cannot mount a tmpfs";
  Configure("ZIP");
  WriteFile(dir_.Sub("src/00000001.pkt"),
            MakePacket(2, 5020, 1, 0, RandomBody(200 * 1024, 7)));
  ASSERT_EQ(Shell("zip -j -q '" + in_ + "00000001.we0' '" +
                  dir_.Sub("src/00000001.pkt") + "'"),
            0);
  const std::string bundle = ReadFile(in_ + "00000001.we0");
  const RunResult run = Run("UNPACK");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string log = Log();
  // A full disk is no fault of the bundle: it keeps its name, and no cut
  // packet reaches the tosser.
  EXPECT_NE(log.find("00000001.we0: ZIP archiver reported rc=#"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" bytes free in " + dir_.Sub("unpacked")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("00000001.we0: kept for a later run"), std::string::npos)
      << log;
  EXPECT_EQ(ReadFile(in_ + "00000001.we0"), bundle) << log;
  EXPECT_EQ(FindFiles(unpacked_), std::vector<std::string>{}) << log;
}

TEST_F(FaultTest, ReadOnlyOutboundKeepsEveryPacket) {
  if (!MountTmpfs(outbound_, "1m")) GTEST_SKIP() << "cannot mount a tmpfs";
  MakeDirs(outbound_ + "outbound");
  ASSERT_EQ(Shell("mount -o remount,ro '" + outbound_ + "'"), 0);
  Configure("ZIP");
  WriteFile(pkt_ + "00000001.pkt", MakePacket(2, 5020, 2, 0, "one"));
  WriteFile(pkt_ + "00000002.pkt", MakePacket(1, 1, 1, 0, "two"));
  const RunResult run = Run("PACK");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string log = Log();
  EXPECT_EQ(ListDir(pkt_),
            (std::vector<std::string>{"00000001.pkt", "00000002.pkt"}))
      << log;
  EXPECT_EQ(FindFiles(outbound_), std::vector<std::string>{}) << log;
  EXPECT_EQ(log.find(" -> "), std::string::npos) << log;
}

// UnpackDir lies below a plain file, so it can be neither created nor
// entered: the bundle must not be extracted somewhere else and deleted.
TEST_F(FaultTest, UnpackDirThatCannotExistKeepsTheBundle) {
  WriteFile(dir_.Sub("plain"), "not a directory");
  const std::string unpack_dir = dir_.Sub("plain/unpack") + "/";
  Configure("ZIP");
  WriteFile(dir_.Sub("bundor.ctl"),
            Replace(ReadFile(dir_.Sub("bundor.ctl")), unpacked_, unpack_dir));
  MakeZipBundle("00000001", "00000001.th0");
  const std::string bundle = ReadFile(in_ + "00000001.th0");
  const RunResult run = Run("UNPACK");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string log = Log();
  EXPECT_FALSE(Exists(dir_.Sub("run/00000001.pkt")))
      << "extracted into the current directory";
  // Not the bundle's fault: it stays for the run after the repair.
  EXPECT_EQ(ReadFile(in_ + "00000001.th0"), bundle) << log;
  EXPECT_NE(log.find("00000001.th0: unable to make a work directory in " +
                     dir_.Sub("plain/unpack") + ", rc=#20"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("00000001.th0 (ZIP)"), std::string::npos) << log;
}

}  // namespace
}  // namespace bundor
