// Every system call of the program's own process that touches the disk,
// failed in turn: PACK and UNPACK run once with that one call failing
// (strace's fault injection, EIO and then ENOSPC), then once plainly, as
// the next cron run would. Afterwards each packet is there exactly once, by
// content: still waiting, in a bundle a flow file lists, or delivered. No
// bundle lies unlisted, none is set aside for a fault of this machine, and
// the failing run told what went wrong.
//
// Only the program's own process is traced (no -f): the archiver it starts
// is another program. The calls before the configuration file is opened
// belong to the dynamic loader, and writes to the console are not disk
// writes; those are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "listed_bundles.h"
#include "testing/test_util.h"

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
using Texts = std::vector<std::string>;

const char kShippedCompress[] = BUNDOR_SOURCE_DIR "/etc/compress.cfg";
const char kDiskCalls[] =
    "write,fsync,fdatasync,syncfs,rename,renameat,renameat2,link,linkat,unlink,"
    "unlinkat,mkdir,mkdirat,open,openat,close,ftruncate,truncate";
// Calls whose first argument is a descriptor: with -y strace shows the
// file behind it, which tells a disk file from the console.
const char* const kDescriptorCalls[] = {"write",  "close",     "fsync",
                                        "syncfs", "fdatasync", "ftruncate"};
// No run may take longer; a hang fails the test instead of hanging it.
const char kRunLimitSeconds[] = "60";
// The packet header in front of the text that tells packets apart.
constexpr size_t kHeaderSize = 58;

// One call of the traced run: its name and its place among the calls of
// that name (from 1, as strace's "when" counts).
struct Point {
  std::string call;
  int ordinal = 0;
  std::string line;  // as strace showed it
};

// A tree the program works on, and what must become of its packets.
struct Scenario {
  const char* name;
  const char* command;
  // Makes the tree under the root (the configuration in bundor.ctl).
  std::function<void(const std::string&)> prepare;
  // The contents of the packets found where they belong; what else is
  // wrong goes to *problems.
  std::function<Texts(const std::string&, Texts*)> found;
  Texts packets;  // the contents, each wanted exactly once
  // Findings that are shown but not yet failed: the kind of finding and a
  // text of the failed call's line.
  std::vector<std::pair<std::string, std::string>> pending;
};

// The members of a zip bundle, by content; a bundle that cannot be read
// is a problem.
Texts ZipContents(const std::string& bundle, Texts* problems) {
  const RunResult list = testing::RunProgram({"unzip", "-Z1", bundle});
  if (list.exit_code != 0) {
    problems->push_back("unreadable bundle " + bundle);
    return {};
  }
  Texts contents;
  std::istringstream names(list.out);
  for (std::string member; std::getline(names, member);) {
    contents.push_back(
        testing::RunProgram({"unzip", "-p", bundle, member}).out);
  }
  return contents;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void Append(Texts* to, const Texts& more) {
  to->insert(to->end(), more.begin(), more.end());
}

// The contents of the packets lying directly in the directory.
Texts PacketsIn(const std::string& dir) {
  Texts contents;
  for (const std::string& name : ListDir(dir)) {
    if (EndsWith(name, ".pkt")) contents.push_back(ReadFile(dir + "/" + name));
  }
  return contents;
}

std::string BaseConfig(const std::string& root,
                       const std::string& compress = kShippedCompress) {
  return "MAINADDRESS 2:5020/999\nCOMPRESSFILE " + compress +
         "\nINCOMINGDIR " + root +
         "/in\nUNPACKDIR " + root + "/unpacked\nPKTDIR " + root +
         "/pkt\nBSOROOT " + root +
         "/ftn\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n"
         "DEFAULTFLAVOUR NORMAL\nLOGFILE " +
         root + "/bundor.log\nQUIET YES\n";
}

RunResult RunBundor(const std::string& root, const std::string& command,
                    const Texts& prefix = {}) {
  Texts argv = {"timeout", "-k", "5", kRunLimitSeconds};
  Append(&argv, prefix);
  Append(&argv,
         {testing::BundorBinary(), "-C" + root + "/bundor.ctl", command});
  return testing::RunProgram(argv, root);
}

// PACK: node 1 has a bundle from an earlier run that a packet is added to,
// node 2 gets a new bundle of two packets in one add (the built-in engine
// of the shipped ZIP block, or one run of zip with ADDMANY).
void PreparePackWith(const std::string& root, const std::string& compress) {
  for (const char* sub : {"in", "unpacked", "pkt", "ftn"}) {
    MakeDirs(root + "/" + sub);
  }
  WriteFile(root + "/bundor.ctl", BaseConfig(root, compress));
  WriteFile(root + "/pkt/0000a001.pkt", MakePacket(2, 5020, 1, 0, "one-a"));
  EXPECT_EQ(RunBundor(root, "PACK").exit_code, 0);
  std::remove((root + "/bundor.log").c_str());
  WriteFile(root + "/pkt/0000a002.pkt", MakePacket(2, 5020, 1, 0, "one-b"));
  WriteFile(root + "/pkt/0000b001.pkt", MakePacket(2, 5020, 2, 0, "two-a"));
  WriteFile(root + "/pkt/0000b002.pkt", MakePacket(2, 5020, 2, 0, "two-b"));
}

void PreparePack(const std::string& root) {
  PreparePackWith(root, kShippedCompress);
}

// The shipped ZIP block with zip run as a program instead of the engine.
void PreparePackByProgram(const std::string& root) {
  std::string archivers = ReadFile(kShippedCompress);
  const size_t at = archivers.find("BUILTIN YES");
  ASSERT_NE(at, std::string::npos);
  archivers.replace(at, 11, "BUILTIN NO");
  WriteFile(root + "/compress.cfg", archivers);
  PreparePackWith(root, root + "/compress.cfg");
}

bool IsFlowFile(const std::string& name) {
  return name.size() > 4 && name[name.size() - 4] == '.' &&
         EndsWith(name, "lo");
}

// Waiting packets and the members of every listed bundle; a file in the
// outbound that no flow file lists is a problem, and so is a flag left.
Texts FoundAfterPack(const std::string& root, Texts* problems) {
  static const std::regex kBundleName(
      "[0-9a-z]{8}\\.(mo|tu|we|th|fr|sa|su)[0-9a-z]", std::regex::icase);
  Texts found = PacketsIn(root + "/pkt");
  const std::string outbound = root + "/ftn/outbound/";
  Texts listed;
  for (const std::string& name : ListDir(outbound)) {
    if (IsFlowFile(name))
      Append(&listed, testing::ListedBundles(outbound + name));
  }
  for (const std::string& bundle : listed) {
    if (!Exists(bundle)) continue;  // a listed name not made yet holds nothing
    Append(&found, ZipContents(bundle, problems));
  }
  for (const std::string& name : ListDir(outbound)) {
    const std::string path = outbound + name;
    if (IsFlowFile(name)) continue;
    // Other leftovers (a flag, a copy in the making) change what the
    // run left, which the run must then tell.
    if (std::regex_match(name, kBundleName) &&
        std::find(listed.begin(), listed.end(), path) == listed.end()) {
      problems->push_back("unlisted " + name);
    }
  }
  return found;
}

// UNPACK: two bundles in IncomingDir, the first with two packets.
void PrepareUnpack(const std::string& root) {
  for (const char* sub : {"in", "unpacked", "pkt", "ftn", "stage"}) {
    MakeDirs(root + "/" + sub);
  }
  WriteFile(root + "/bundor.ctl", BaseConfig(root));
  const std::string stage = root + "/stage/";
  WriteFile(stage + "0000abcd.pkt", MakePacket(2, 5020, 999, 0, "in-one-a"));
  WriteFile(stage + "0000beef.pkt", MakePacket(2, 5020, 999, 0, "in-one-b"));
  WriteFile(stage + "0000cafe.pkt", MakePacket(2, 5020, 999, 0, "in-two"));
  ASSERT_EQ(Shell("cd '" + stage +
                  "' && zip -q ../in/00000001.mo0 0000abcd.pkt 0000beef.pkt"
                  " && zip -q ../in/00000002.tu0 0000cafe.pkt"),
            0);
  Shell("rm -rf '" + stage + "'");
}

// Delivered packets and the members of the bundles still waiting; a bundle
// set aside is a problem (no bundle here is at fault).
Texts FoundAfterUnpack(const std::string& root, Texts* problems) {
  Texts found = PacketsIn(root + "/unpacked");
  for (const std::string& name : ListDir(root + "/in")) {
    if (EndsWith(name, ".bad")) {
      problems->push_back("set aside " + name);
      continue;
    }
    Append(&found, ZipContents(root + "/in/" + name, problems));
  }
  return found;
}

Texts PackPackets() {
  return {
      MakePacket(2, 5020, 1, 0, "one-a"), MakePacket(2, 5020, 1, 0, "one-b"),
      MakePacket(2, 5020, 2, 0, "two-a"), MakePacket(2, 5020, 2, 0, "two-b")};
}

Texts UnpackPackets() {
  return {MakePacket(2, 5020, 999, 0, "in-one-a"),
          MakePacket(2, 5020, 999, 0, "in-one-b"),
          MakePacket(2, 5020, 999, 0, "in-two")};
}

bool IsDescriptorCall(const std::string& call) {
  for (const char* name : kDescriptorCalls) {
    if (call == name) return true;
  }
  return false;
}

// Names that hold a process id or random digits, made alike.
std::string Normal(const std::string& root, std::string text) {
  static const std::regex kTime("\\b\\d\\d:\\d\\d:\\d\\d\\b");
  static const std::regex kOwn("\\.bundor-\\d+(-[0-9a-f]+)?");
  static const std::regex kPid("\\.\\d+\\.tmp");
  for (size_t at; (at = text.find(root)) != std::string::npos;) {
    text.replace(at, root.size(), "<root>");
  }
  text = std::regex_replace(text, kTime, "<time>");
  text = std::regex_replace(text, kOwn, ".bundor-<own>");
  return std::regex_replace(text, kPid, ".<pid>.tmp");
}

// The console lines of a run, one per element.
Texts Events(const std::string& root, const RunResult& run) {
  Texts events;
  std::istringstream in(Normal(root, run.out));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) events.push_back(line);
  }
  return events;
}

// What a run left: every file and directory below the tree's working
// directories, by name, and the packets found where they belong.
Texts Snapshot(const Scenario& scenario, const std::string& root) {
  const RunResult find = testing::RunProgram(
      {"find", "in", "unpacked", "pkt", "ftn", "-mindepth", "1"}, root);
  Texts state = Events(root, find);
  std::sort(state.begin(), state.end());
  Texts problems;
  Texts found = scenario.found(root, &problems);
  std::sort(found.begin(), found.end());
  Append(&state, found);
  return state;
}

// A plain run of the scenario: its console lines, what it left, and the
// calls that the sweep fails, read from its trace.
struct Learned {
  Texts events;
  Texts state;
  std::vector<Point> points;
};

Learned Learn(const Scenario& scenario) {
  ScopedTempDir dir;
  scenario.prepare(dir.path());
  const std::string trace = dir.Sub("trace");
  Learned learned;
  learned.events =
      Events(dir.path(), RunBundor(dir.path(), scenario.command,
                                   {"strace", "-qq", "-y", "-o", trace, "-e",
                                    std::string("trace=") + kDiskCalls}));
  learned.state = Snapshot(scenario, dir.path());
  static const std::regex kCall("^([a-z0-9_]+)\\((.*)$");
  std::map<std::string, int> seen;
  bool started = false;
  for (const std::string& line : testing::FileLines(trace)) {
    std::smatch match;
    if (!std::regex_match(line, match, kCall)) continue;
    const std::string call = match[1];
    const std::string args = match[2];
    const int ordinal = ++seen[call];
    if (args.find("bundor.ctl") != std::string::npos) started = true;
    if (!started) continue;
    // A descriptor of the console or of /dev/null is no disk file.
    if (IsDescriptorCall(call) && (args.find("</") == std::string::npos ||
                                   args.find("</dev/") != std::string::npos)) {
      continue;
    }
    learned.points.push_back({call, ordinal, Normal(dir.path(), line)});
  }
  return learned;
}

// True when the failed run said something a plain run does not say.
bool Told(const Texts& events, const Learned& learned) {
  for (const std::string& line : events) {
    if (line.compare(0, 2, "! ") == 0) return true;
    if (std::find(learned.events.begin(), learned.events.end(), line) ==
        learned.events.end()) {
      return true;
    }
  }
  return false;
}

// What is wrong with the packets after the runs: the count of each packet
// by content, and the scenario's own findings.
void CheckPackets(const Scenario& scenario, const std::string& root,
                  Texts* problems) {
  Texts found = scenario.found(root, problems);
  for (const std::string& packet : scenario.packets) {
    const auto n = std::count(found.begin(), found.end(), packet);
    if (n == 0) problems->push_back("lost " + packet.substr(kHeaderSize));
    if (n > 1) problems->push_back("twice " + packet.substr(kHeaderSize));
  }
}

// What a sweep finds wrong after one failed run and one plain run, and what
// the two runs wrote.
struct Verdict {
  Texts problems;
  std::string output;
};

// Runs the scenario with the point failing, then plainly; what is wrong.
Verdict TryPoint(const Scenario& scenario, const Learned& learned,
                 const Point& point, const std::string& error) {
  ScopedTempDir dir;
  scenario.prepare(dir.path());
  const std::string trace = dir.Sub("trace");
  const RunResult failed = RunBundor(
      dir.path(), scenario.command,
      {"strace", "-qq", "-o", trace, "-e", "trace=" + point.call, "-e",
       "inject=" + point.call + ":error=" + error +
           ":when=" + std::to_string(point.ordinal)});
  Texts problems;
  if (ReadFile(trace).find("(INJECTED)") == std::string::npos) {
    problems.push_back("the call was not made");
  }
  const Texts events = Events(dir.path(), failed);
  // A failure that changed nothing needs no telling.
  if (!Told(events, learned) &&
      (failed.exit_code != 0 ||
       Snapshot(scenario, dir.path()) != learned.state)) {
    problems.push_back("not told");
  }
  const RunResult plain = RunBundor(dir.path(), scenario.command);
  CheckPackets(scenario, dir.path(), &problems);
  return {problems,
          failed.out + failed.err + "--- the next run:\n" + plain.out};
}

// One scenario with one error for every call.
struct Sweep {
  Scenario scenario;
  const char* error;
};

void PrintTo(const Sweep& sweep, std::ostream* os) {
  *os << sweep.scenario.name << " " << sweep.error;
}

class FaultSweepTest : public ::testing::TestWithParam<Sweep> {};

TEST_P(FaultSweepTest, EveryFailingCallLosesNothingAndDoublesNothing) {
  if (!testing::CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  if (!testing::HaveProgram("zip") || !testing::HaveProgram("unzip")) {
    GTEST_SKIP() << "zip and unzip are not installed";
  }
  const Scenario& scenario = GetParam().scenario;
  const Learned learned = Learn(scenario);
  ASSERT_GT(learned.points.size(), 20u);
  int pending = 0;
  for (const Point& point : learned.points) {
    const Verdict verdict =
        TryPoint(scenario, learned, point, GetParam().error);
    Texts asserted;
    for (const std::string& problem : verdict.problems) {
      const bool is_pending = std::any_of(
          scenario.pending.begin(), scenario.pending.end(),
          [&problem, &point](const auto& kind_at) {
            return problem.compare(0, kind_at.first.size(), kind_at.first) ==
                       0 &&
                   point.line.find(kind_at.second) != std::string::npos;
          });
      if (is_pending) {
        ++pending;
        std::printf("not yet mended: %s failing with %s: %s\n",
                    point.line.c_str(), GetParam().error, problem.c_str());
      } else {
        asserted.push_back(problem);
      }
    }
    EXPECT_TRUE(asserted.empty())
        << point.line << " failing with " << GetParam().error << ":\n"
        << ::testing::PrintToString(asserted) << "\n"
        << verdict.output;
  }
  std::printf(
      "%s: %zu failed calls swept with %s, %d findings not yet mended\n",
      scenario.name, learned.points.size(), GetParam().error, pending);
}

const Scenario kPack = {"Pack",         "PACK", PreparePack, FoundAfterPack,
                        PackPackets(), {}};
const Scenario kPackByProgram = {"PackByProgram",     "PACK",
                                 PreparePackByProgram, FoundAfterPack,
                                 PackPackets(),        {}};
const Scenario kUnpack = {"Unpack", "UNPACK", PrepareUnpack, FoundAfterUnpack,
                          UnpackPackets(), {}};

INSTANTIATE_TEST_SUITE_P(
    Commands, FaultSweepTest,
    ::testing::Values(Sweep{kPack, "EIO"}, Sweep{kPack, "ENOSPC"},
                      Sweep{kPackByProgram, "EIO"},
                      Sweep{kPackByProgram, "ENOSPC"}, Sweep{kUnpack, "EIO"},
                      Sweep{kUnpack, "ENOSPC"}),
    [](const ::testing::TestParamInfo<Sweep>& info) {
      return std::string(info.param.scenario.name) + info.param.error;
    });

}  // namespace
}  // namespace bundor
