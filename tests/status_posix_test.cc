// STATUS, run as a sysop or a monitoring script runs it: the queue of a
// real node after a real PACK, as a table and as JSON, with nothing on the
// disk changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "json_testing.h"
#include "testing/test_util.h"
#include "tree_testing.h"

namespace bundor {
namespace {

using testing::Json;
using testing::MakeDirs;
using testing::MakePacket;
using testing::RunBundor;
using testing::RunResult;
using testing::TreeOf;
using testing::WriteFile;
using Words = std::vector<std::string>;

// The blank-separated words of the first line of `text` that begins with
// `start`; empty when there is none.
Words LineWords(const std::string& text, const std::string& start) {
  // A line matches only when it begins with start, because rfind from position 0 can find it
  // nowhere else; the words are split on any run of blanks, so padding between table columns never
  // yields empty words.
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The first matching line wins, so a prefix such as "2:5020/2@fidonet  " picks the packet row
    // only while that row is printed before the flavour row "2:5020/2@fidonet  Crash", which
    // shares the prefix.
    if (line.rfind(start, 0) != 0) continue;
    std::istringstream in(line);
    Words words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }
  return {};
}

// The buffer starts zeroed and gethostname may use only size - 1 bytes, so the last byte stays NUL
// and the name is terminated even if it is cut short; on failure the test is marked failed and an
// empty name comes back.
std::string HostName() {
  char name[256] = {};
  EXPECT_EQ(::gethostname(name, sizeof name - 1), 0);
  return name;
}

// Searches busy_flags by path rather than by position, so the tests do not depend on the order in
// which STATUS lists flags; the pointer refers into status and is valid only while status lives,
// and it is nullptr when no flag has that path.
const Json* FlagOf(const Json& status, const std::string& path) {
  for (const Json& flag : status["busy_flags"].items) {
    if (flag["path"].text == path) return &flag;
  }
  return nullptr;
}

class StatusTest : public ::testing::Test {
 protected:
  // The FLAVOUR, NOPACK and NOUNPACK lines set up what MakeQueue's checks expect: node 2's bundle
  // is Crash, node 3's packet is held, and a .fr0 file in the inbound is kept.
  void SetUp() override {
    for (const char* d : {"in", "pkt", "out"}) MakeDirs(dir_.Sub(d));
    WriteFile(dir_.Sub("compress.cfg"),
              "ARCHIVER ZIP\n  IDENT 0,504B0304\n  ADD zip -j -q %a %f\n"
              "  EXTRACT unzip -o -j -qq %a\nEND\n");
    WriteFile(ctl(), "MAINADDRESS 2:5020/1\nCOMPRESSFILE " +
                         dir_.Sub("compress.cfg") + "\nINCOMINGDIR " +
                         dir_.Sub("in") + "\nPKTDIR " + dir_.Sub("pkt") +
                         "\nBSOROOT " + dir_.Sub("out") +
                         "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n"
                         "FLAVOUR crash 5020/2\nNOPACK 5020/3\n"
                         "NOUNPACK *.fr?\n");
  }
  std::string ctl() const { return dir_.Sub("bundor.ctl"); }
  // Every command gets -C with this fixture's control file placed first, and runs with the
  // temporary directory as its working directory.
  RunResult Run(const Words& words) {
    Words args = {"-C" + ctl()};
    args.insert(args.end(), words.begin(), words.end());
    return RunBundor(args, dir_.path());
  }
  // A queue of two nodes: 2:5020/2 with a bundle (crash) and a new packet,
  // 2:5020/3 with a packet NOPACK holds; a busy flag of a live and of a
  // dead packer process; a waiting, a kept and a set-aside bundle.
  void MakeQueue() {
    // Only 00000001 is packed by the PACK below, into a crash bundle for node 2; 00000002 stays in
    // PktDir because NOPACK covers node 3.
    WriteFile(dir_.Sub("pkt/00000001.pkt"), MakePacket(2, 5020, 2, 0));
    WriteFile(dir_.Sub("pkt/00000002.pkt"),
              MakePacket(2, 5020, 3, 0, "held body\r\n"));
    RunResult r = Run({"PACK"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // This packet is written after PACK, so node 2 has both a bundle and one unpacked packet; the
    // flags are also written after PACK so that PACK never finds the node busy.
    WriteFile(dir_.Sub("pkt/00000004.pkt"),
              MakePacket(2, 5020, 2, 0, "a longer body\r\n"));
    // Both flags name this host and the program bundor, so only their process ids differ: the
    // test's own live pid against a pid that no longer runs.
    const std::string host = HostName();
    WriteFile(live_flag(),
              std::to_string(::getpid()) + "\nbundor " + host + "\n");
    WriteFile(dead_flag(), std::to_string(testing::DeadProcessId()) +
                               "\nbundor " + host + "\n");
    // The contents give the byte counts the table checks: 11 for the kept bundle, 3 for the .bad
    // file and 7 for the waiting bundle.
    WriteFile(dir_.Sub("in/0000abcd.fr0"), "kept bundle");
    WriteFile(dir_.Sub("in/0000abcd.bad"), "bad");
    WriteFile(dir_.Sub("in/0000abce.mo0"), "waiting");
  }
  std::string live_flag() const {
    // The name holds net 0x139c = 5020 and node 5 in hex, which STATUS reports as 2:5020/5.
    return dir_.Sub("out/outbound/139c0005.bsy");
  }
  std::string dead_flag() const {
    return dir_.Sub("out/outbound/139c0006.bsy");
  }
  // The one bundle PACK made: what lies beside the flow file and the
  // flags.
  std::string Bundle() const {
    // Returns the first entry that is neither a busy flag nor a .clo flow file; this is the bundle
    // only while PACK made exactly one. The result is empty when there is none, which the callers
    // check.
    for (const std::string& name : testing::ListDir(dir_.Sub("out/outbound"))) {
      if (name.find(".bsy") == std::string::npos &&
          name.find(".clo") == std::string::npos) {
        return dir_.Sub("out/outbound/" + name);
      }
    }
    return "";
  }
  // std::filesystem::file_size throws when the path does not exist, which ends the test.
  static std::string Size(const std::string& path) {
    return std::to_string(std::filesystem::file_size(path));
  }

  testing::ScopedTempDir dir_;
};

TEST_F(StatusTest, TableShowsEveryPartOfTheQueueAndChangesNothing) {
  MakeQueue();
  const std::string bundle = Bundle();
  ASSERT_FALSE(bundle.empty());
  // A snapshot of the whole tree, compared at the end to show that STATUS created, removed and
  // changed nothing.
  const std::vector<std::string> before = TreeOf(dir_.path());
  RunResult r = Run({"STATUS"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string out = r.out;
  // Carriage returns are removed so that lines split on newlines alone and no word ends in '\r'.
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  const std::string p2 = Size(dir_.Sub("pkt/00000004.pkt"));
  const std::string p3 = Size(dir_.Sub("pkt/00000002.pkt"));
  // Node, count, bytes, oldest age, held.
  Words w = LineWords(out, "2:5020/2@fidonet  ");
  // Node 2 has four words (node, count, bytes, age) and node 3 has a fifth, NOPACK; only the first
  // three are compared because the age changes from run to run.
  ASSERT_EQ(w.size(), 4u) << out;
  EXPECT_EQ(Words(w.begin(), w.begin() + 3),
            (Words{"2:5020/2@fidonet", "1", p2}));
  w = LineWords(out, "2:5020/3@fidonet  ");
  ASSERT_EQ(w.size(), 5u) << out;
  EXPECT_EQ(Words(w.begin(), w.begin() + 3),
            (Words{"2:5020/3@fidonet", "1", p3}));
  EXPECT_EQ(w[4], "NOPACK");
  // Node, flavour, bundles, bytes, age, files, bytes, age.
  w = LineWords(out, "2:5020/2@fidonet  Crash");
  ASSERT_EQ(w.size(), 8u) << out;
  // Words 2 and 3 are the bundle count and bytes and words 5 and 6 are the file count and bytes;
  // the ages in words 4 and 7 are skipped.
  EXPECT_EQ(w[2] + " " + w[3] + " " + w[5] + " " + w[6],
            "1 " + Size(bundle) + " 0 0");
  // Node 3 has no flavour row, because nothing was packed for it.
  EXPECT_EQ(LineWords(out, "2:5020/3@fidonet  Crash"), Words{});
  // Path, node, process, program, host, age, owner.
  w = LineWords(out, live_flag());
  ASSERT_EQ(w.size(), 7u) << out;
  // Word 5, the age, is left out; word 6 shows whether the owning process still runs.
  EXPECT_EQ(w[1] + " " + w[2] + " " + w[3] + " " + w[4] + " " + w[6],
            "2:5020/5 " + std::to_string(::getpid()) + " bundor " + HostName() +
                " alive");
  w = LineWords(out, dead_flag());
  ASSERT_EQ(w.size(), 7u) << out;
  EXPECT_EQ(w[6], "gone");
  const struct {
    const char* row;
    const char* count_and_bytes;
  } inbound[] = {
      {"waiting", "1 7"},
      {"kept by NOUNPACK", "1 11"},
      {"set aside (.bad)", "1 3"},
  };
  for (const auto& row : inbound) {
    // The search includes a leading newline so that only a row label at the start of a line
    // matches; substr(1) drops that newline. Labels have several words, so count and bytes are
    // read from the end: the third and second last words, with the age last.
    const std::string line = out.substr(out.find("\n" + std::string(row.row)));
    const Words words = LineWords(line.substr(1), row.row);
    ASSERT_GE(words.size(), 3u) << out;
    EXPECT_EQ(words[words.size() - 3] + " " + words[words.size() - 2],
              row.count_and_bytes)
        << row.row;
  }
  EXPECT_EQ(TreeOf(dir_.path()), before);
}

TEST_F(StatusTest, JsonIsOneValidObjectWithTheSameQueue) {
  MakeQueue();
  const std::string bundle = Bundle();
  const std::vector<std::string> before = TreeOf(dir_.path());
  RunResult r = Run({"-J", "STATUS"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  Json status;
  // The whole output has to parse as one value, so with -J nothing else, such as a banner, may be
  // printed; the reader refuses text that comes before or after the object.
  ASSERT_TRUE(testing::JsonReader(r.out).Read(&status)) << r.out;
  ASSERT_EQ(status.kind, Json::Kind::kObject);
  EXPECT_EQ(status["mode"].text, "BSO");
  EXPECT_EQ(status["outbound"].text, dir_.Sub("out"));
  // The checks assume the nodes are listed in address order, with 2:5020/2 first.
  const std::vector<Json>& nodes = status["nodes"].items;
  ASSERT_EQ(nodes.size(), 2u) << r.out;
  EXPECT_EQ(nodes[0]["node"].text, "2:5020/2@fidonet");
  EXPECT_FALSE(nodes[0]["held"].boolean);
  EXPECT_EQ(nodes[0]["packets"]["count"].number, 1);
  EXPECT_EQ(nodes[0]["packets"]["bytes"].number,
            std::stod(Size(dir_.Sub("pkt/00000004.pkt"))));
  ASSERT_EQ(nodes[0]["flavours"].items.size(), 1u);
  const Json& crash = nodes[0]["flavours"].items[0];
  EXPECT_EQ(crash["flavour"].text, "Crash");
  EXPECT_EQ(crash["bundles"]["count"].number, 1);
  EXPECT_EQ(crash["bundles"]["bytes"].number, std::stod(Size(bundle)));
  EXPECT_EQ(crash["bundles"]["oldest_age"].kind, Json::Kind::kNumber);
  // With no loose files queued, the oldest age is null instead of a number.
  EXPECT_EQ(crash["files"]["oldest_age"].kind, Json::Kind::kNull);
  EXPECT_EQ(nodes[1]["node"].text, "2:5020/3@fidonet");
  EXPECT_TRUE(nodes[1]["held"].boolean);
  EXPECT_EQ(nodes[1]["packets"]["count"].number, 1);
  EXPECT_EQ(nodes[1]["flavours"].items.size(), 0u);
  ASSERT_EQ(status["busy_flags"].items.size(), 2u);
  const Json* live = FlagOf(status, live_flag());
  const Json* dead = FlagOf(status, dead_flag());
  ASSERT_TRUE(live != nullptr && dead != nullptr) << r.out;
  EXPECT_EQ((*live)["owner"].text, "alive");
  EXPECT_EQ((*live)["pid"].number, ::getpid());
  EXPECT_EQ((*live)["program"].text, "bundor");
  EXPECT_EQ((*live)["host"].text, HostName());
  EXPECT_EQ((*live)["node"].text, "2:5020/5");
  EXPECT_EQ((*dead)["owner"].text, "gone");
  EXPECT_EQ((*dead)["pid"].number, testing::DeadProcessId());
  const Json& inbound = status["inbound"];
  EXPECT_EQ(inbound["waiting"]["count"].number, 1);
  EXPECT_EQ(inbound["kept"]["bytes"].number, 11);
  EXPECT_EQ(inbound["bad"]["count"].number, 1);
  EXPECT_EQ(status["problems"].items.size(), 0u);
  EXPECT_EQ(TreeOf(dir_.path()), before);
}

TEST_F(StatusTest, MissingDirectoriesAreToldAndNotMade) {
  for (const char* d : {"in", "pkt", "out"}) {
    // rmdir succeeds only because SetUp left these directories empty.
    ASSERT_EQ(::rmdir(dir_.Sub(d).c_str()), 0);
  }
  const std::vector<std::string> before = TreeOf(dir_.path());
  RunResult r = Run({"-J", "STATUS"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  Json status;
  ASSERT_TRUE(testing::JsonReader(r.out).Read(&status)) << r.out;
  std::string problems;
  for (const Json& problem : status["problems"].items) {
    problems += problem.text + "\n";
  }
  // Each problem is reported in this order: PktDir, then the outbound, then IncomingDir. The
  // comparison of the tree afterwards shows that STATUS did not create the missing directories.
  EXPECT_EQ(problems, "Unable to read PktDir \"" + dir_.Sub("pkt/") +
                          "\": No such file or directory\n"
                          "The outbound of mode BSO \"" +
                          dir_.Sub("out") +
                          "\" does not exist\n"
                          "Unable to read IncomingDir \"" +
                          dir_.Sub("in/") + "\": No such file or directory\n");
  r = Run({"STATUS"});
  EXPECT_EQ(r.exit_code, 1);
  // In the table each problem appears as a log line starting with "!" at the beginning of a line.
  EXPECT_NE(r.out.find("\n! The outbound of mode BSO"), std::string::npos)
      << r.out;
  EXPECT_EQ(TreeOf(dir_.path()), before);
}

// The nodes are read back from the names of every layout: flow files in
// BSO and LBSO, box directories in LBOX, TBOX and TLBOX. Points, and zones
// other than the main zone, are where the names differ most.
TEST_F(StatusTest, EveryLayoutGivesBackItsNodes) {
  const struct {
    const char* mode;
    const char* root_line;
  } layouts[] = {
      {"BSO", "BSOROOT"}, {"LBSO", "LBSOROOT"}, {"LBOX", "LONGBOXES"},
      {"TBOX", "TBOXES"}, {"TLBOX", "TLBOXES"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.mode);
    // Each layout gets a fresh tree, but all of them share the fixture's compress.cfg.
    testing::ScopedTempDir node;
    for (const char* d : {"in", "pkt", "out"}) MakeDirs(node.Sub(d));
    const std::string ctl = node.Sub("bundor.ctl");
    // The point 1:100/5.7 lies in zone 1 while the main zone is 2; DOMAIN lists both zones, so
    // this one address tests the point naming and the other-zone naming at once.
    WriteFile(ctl, "MAINADDRESS 2:5020/1\nCOMPRESSFILE " +
                       dir_.Sub("compress.cfg") + "\nINCOMINGDIR " +
                       node.Sub("in") + "\nPKTDIR " + node.Sub("pkt") + "\n" +
                       layout.root_line + " " + node.Sub("out") + "\nMODE " +
                       layout.mode +
                       "\nDOMAIN fidonet 2,1 #outbound\nDEFAULTARCHIVER ZIP\n"
                       "FLAVOUR hold 1:100/5.7\n");
    WriteFile(node.Sub("pkt/00000001.pkt"), MakePacket(1, 100, 5, 7));
    WriteFile(node.Sub("pkt/00000002.pkt"), MakePacket(2, 5020, 2, 0));
    RunResult r = RunBundor({"-C" + ctl, "PACK"}, node.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    r = RunBundor({"-C" + ctl, "-J", "STATUS"}, node.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    Json status;
    ASSERT_TRUE(testing::JsonReader(r.out).Read(&status)) << r.out;
    const std::vector<Json>& nodes = status["nodes"].items;
    ASSERT_EQ(nodes.size(), 2u) << r.out;
    const struct {
      const char* node;
      const char* flavour;
    } expected[] = {{"1:100/5.7@fidonet", "Hold"},
                    {"2:5020/2@fidonet", "Immediate"}};
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(nodes[i]["node"].text, expected[i].node);
      EXPECT_EQ(nodes[i]["packets"]["count"].number, 0);
      ASSERT_EQ(nodes[i]["flavours"].items.size(), 1u) << r.out;
      const Json& queue = nodes[i]["flavours"].items[0];
      // T-Mail boxes hold the Immediate bundles in the Normal box.
      const std::string mode = layout.mode;
      const bool tmail = mode == "TBOX" || mode == "TLBOX";
      const std::string flavour =
          tmail && i == 1 ? "Normal" : expected[i].flavour;
      EXPECT_EQ(queue["flavour"].text, flavour);
      EXPECT_EQ(queue["bundles"]["count"].number, 1);
    }
  }
}

TEST(StatusJsonReaderTest, RefusesWhatIsNotJson) {
  Json value;
  // The inputs are, in turn: empty text, an unclosed object, a missing value, a trailing comma, a
  // leading zero, a raw control byte in a string, text after the value, a cut-off literal, an
  // unknown escape and a banner before the object.
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "01", "\"\x01\"", "{} x",
                          "tru", "\"\\x\"", "Bundor v2.0rc1\r\n\r\n{}"}) {
    EXPECT_FALSE(testing::JsonReader(bad).Read(&value)) << bad;
  }
  ASSERT_TRUE(testing::JsonReader(" {\"a\":[1,-2.5e3,true,null,\"\\u00e9\"]}\n")
                  .Read(&value));
  EXPECT_EQ(value["a"].items[1].number, -2500);
  EXPECT_EQ(value["a"].items[4].text, "\xc3\xa9");
}

}  // namespace
}  // namespace bundor
