// Archiver runs through the real /bin/sh and the real archivers of Debian.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "archivers/archiver_def.h"
#include "archivers/archiver_run.h"
#include "archivers/member_list_testing.h"
#include "support/build.h"
#include "support/numbers.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakePacket;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

using Kind = ArchiverRunResult::Kind;

std::string Expand(const std::string& command_template,
                   const std::string& archive, const std::string& file_spec) {
  std::string command;
  if (!ExpandCommandTemplate(command_template, archive, file_spec, &command)) {
    return "<refused>";
  }
  return command;
}

// Runs each test in a fresh temporary directory as the current directory,
// with COMSPEC unset; both are restored afterwards.
class ArchiverRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, GetCurrentDir(&saved_dir_));
    const char* comspec = std::getenv("COMSPEC");
    had_comspec_ = comspec != nullptr;
    if (had_comspec_) saved_comspec_ = comspec;
    unsetenv("COMSPEC");
    ASSERT_EQ(0, SetCurrentDir(dir_.path()));
  }

  void TearDown() override {
    EXPECT_EQ(0, SetCurrentDir(saved_dir_));
    if (had_comspec_) {
      setenv("COMSPEC", saved_comspec_.c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }

  // Expands and runs a template with its output sent to the null device.
  ArchiverRunResult RunTemplate(const std::string& command_template,
                                const std::string& archive,
                                const std::string& file_spec) {
    std::string command;
    if (!ExpandCommandTemplate(command_template, archive, file_spec,
                               &command)) {
      ADD_FAILURE() << "refused: " << command_template;
      return {Kind::kExecFailed, -1, {}};
    }
    return RunArchiverCommand(command, ThisBuild().null_redirection);
  }

  ScopedTempDir dir_;
  std::string saved_dir_;
  bool had_comspec_ = false;
  std::string saved_comspec_;
};

TEST(ExpandCommandTemplatePosixTest, QuotesWhatTheShellWouldRead) {
  struct Case {
    std::string command_template;
    std::string archive;
    std::string file_spec;
    std::string expected;
  } cases[] = {
      {"x %A %a %P%f", "/in/b.su0", "*.pkt", "x /in/b.su0 /in/b.su0 '*.pkt'"},
      {"zip -j %a %f", "/out/a-b_c+d,e:f@g=h.su0", "/pkt/0000ABCD.PKT",
       "zip -j /out/a-b_c+d,e:f@g=h.su0 /pkt/0000ABCD.PKT"},
      {"x %a", "/in/my bundle.su0", "", "x '/in/my bundle.su0'"},
      {"x %a", "/in/it's.su0", "", "x '/in/it'\\''s.su0'"},
      // Text inserted for %a is never searched for %f or %p.
      {"x %a %f", "/in/x%fy%p.su0", "*.pkt", "x '/in/x%fy%p.su0' '*.pkt'"},
      {"x %f", "/in/b", "%a", "x '%a'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_template + " / " + c.archive + " / " + c.file_spec);
    EXPECT_EQ(c.expected, Expand(c.command_template, c.archive, c.file_spec));
  }
}

TEST(ExpandCommandTemplatePosixTest, QuotingThatWouldPassTheLimitIsRefused) {
  // 245 + 1 + 9 = 255 characters once quoted: taken.
  EXPECT_EQ(std::string(245, 'x') + " '/in/a b'",
            Expand(std::string(245, 'x') + " %a", "/in/a b", ""));
  // One more and a cut would drop the closing quote.
  EXPECT_EQ("<refused>", Expand(std::string(246, 'x') + " %a", "/in/a b", ""));
}

// Names a peer may choose for a file. Each must reach the program as one
// argument, unchanged, and nothing in it may run.
TEST_F(ArchiverRunTest, HostileNamesArriveAsOneArgument) {
  const std::string kNames[] = {
      "a;touch PWNED",
      "$(touch PWNED)",
      "`touch PWNED`",
      "a b  c",
      "it's",
      "'",
      "''\\''",
      "say \"hi\"",
      "-rf",
      "--help",
      "line\ntouch PWNED",
      "x%fy",
      "%a%f%p",
      "*",
      "?",
      "~",
      "$HOME",
      "a|touch PWNED",
      "a&&touch PWNED",
      "a>PWNED",
      "<PWNED",
      "\\back\\",
      "{a,b}",
      "a\tb",
      "#hash",
      "!bang",
      "a\rb",
      "-",
      "..",
      "\xE0\xA0\x80",
      ". PWNED",
  };
  for (const std::string& name : kNames) {
    SCOPED_TRACE(::testing::PrintToString(name));
    std::string archive = "/in/" + name;
    std::string command;
    ASSERT_TRUE(ExpandCommandTemplate("printf '[%s]' %a %f >out.txt", archive,
                                      name, &command));
    ArchiverRunResult result = RunArchiverCommand(command, "");
    EXPECT_EQ(Kind::kSucceeded, result.kind) << command;
    EXPECT_EQ("[" + archive + "][" + name + "]", ReadFile("out.txt"))
        << command;
    EXPECT_EQ(std::vector<std::string>{"out.txt"}, ListDir(dir_.path()))
        << command;
    std::remove("out.txt");
  }
}

// A "%f" inside the inserted archive path is part of the name. Were it
// replaced, the quoted file specification would close the quotes around the
// path and the rest of the specification would run as shell commands.
TEST_F(ArchiverRunTest, MacroInsideAnInsertedNameStaysText) {
  std::string command;
  ASSERT_TRUE(ExpandCommandTemplate("printf '[%s]' %a %f >out.txt",
                                    "/in/b%f.su0", "x; touch PWNED; y",
                                    &command));
  EXPECT_EQ(Kind::kSucceeded, RunArchiverCommand(command, "").kind);
  EXPECT_EQ("[/in/b%f.su0][x; touch PWNED; y]", ReadFile("out.txt"));
  EXPECT_EQ(std::vector<std::string>{"out.txt"}, ListDir(dir_.path()));
}

TEST_F(ArchiverRunTest, ExitCodes) {
  struct Case {
    std::string command;
    Kind kind;
    int code;
  } cases[] = {
      {"exit 0", Kind::kSucceeded, 0},
      {"true", Kind::kSucceeded, 0},
      {"exit 3", Kind::kArchiverFailed, 3},
      {"exit 255", Kind::kArchiverFailed, 255},
      {"false", Kind::kArchiverFailed, 1},
      {"no-such-archiver-program x 2>/dev/null", Kind::kArchiverFailed, 127},
      {"kill -TERM $$", Kind::kArchiverFailed, 128 + 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ArchiverRunResult result = RunArchiverCommand(c.command, "");
    EXPECT_EQ(c.kind, result.kind);
    EXPECT_EQ(c.code, result.code);
  }
}

TEST_F(ArchiverRunTest, RunsInTheCurrentDirectory) {
  ArchiverRunResult result = RunArchiverCommand("pwd >where", "");
  ASSERT_EQ(Kind::kSucceeded, result.kind);
  std::string where = ReadFile(dir_.Sub("where"));
  std::string expected;
  ASSERT_EQ(0, GetCurrentDir(&expected));
  EXPECT_EQ(expected + "\n", where);
}

TEST_F(ArchiverRunTest, ComspecNamesTheInterpreter) {
  setenv("COMSPEC", "/nonexistent/sh", 1);
  ArchiverRunResult result = RunArchiverCommand("touch ran", "");
  EXPECT_EQ(Kind::kExecFailed, result.kind);
  EXPECT_EQ(2, result.code);
  EXPECT_FALSE(testing::Exists(dir_.Sub("ran")));

  // The interpreter named is the one that runs: false ignores the command.
  setenv("COMSPEC", "/bin/false", 1);
  result = RunArchiverCommand("touch ran", "");
  EXPECT_EQ(Kind::kArchiverFailed, result.kind);
  EXPECT_EQ(1, result.code);
  EXPECT_FALSE(testing::Exists(dir_.Sub("ran")));

  // Empty means the default shell.
  setenv("COMSPEC", "", 1);
  result = RunArchiverCommand("touch ran", "");
  EXPECT_EQ(Kind::kSucceeded, result.kind);
  EXPECT_TRUE(testing::Exists(dir_.Sub("ran")));
}

// Runs the command with the test's standard output sent to a file and gives
// what the command wrote there.
std::string CaptureStdout(const std::string& path, const std::string& command,
                          const std::string& quiet_redirection) {
  std::fflush(stdout);
  int saved = dup(1);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || fd < 0) return "<no capture>";
  dup2(fd, 1);
  close(fd);
  ArchiverRunResult result = RunArchiverCommand(command, quiet_redirection);
  dup2(saved, 1);
  close(saved);
  if (result.kind != Kind::kSucceeded) return "<failed>";
  return ReadFile(path);
}

TEST_F(ArchiverRunTest, QuietRedirectionSilencesTheArchiver) {
  EXPECT_EQ("loud\n", CaptureStdout(dir_.Sub("out"), "echo loud", ""));
  EXPECT_EQ("", CaptureStdout(dir_.Sub("out"), "echo loud",
                              ThisBuild().null_redirection));
  EXPECT_EQ("", CaptureStdout(dir_.Sub("out"), "printf 'a\nb\n'",
                              ThisBuild().null_redirection));
}

// The shipped compress file, read as this build reads it.
ArchiverList ShippedArchivers() {
  ArchiverList archivers;
  int line = 0;
  EXPECT_EQ(CompressFileResult::kOk,
            LoadCompressFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg", ThisBuild(),
                             &archivers, &line))
      << "line " << line;
  return archivers;
}

// The packets among the files in the directory: the shipped commands
// extract every member, and only those whose names end in .pkt (in any
// case) are delivered.
std::vector<std::string> PacketsIn(const std::string& directory) {
  std::vector<std::string> packets;
  for (const std::string& name : ListDir(directory)) {
    std::string extension =
        name.size() >= 4 ? name.substr(name.size() - 4) : "";
    for (char& c : extension) c = static_cast<char>(std::tolower(c));
    if (extension == ".pkt") packets.push_back(name);
  }
  return packets;
}

std::string Recognise(const ArchiverList& archivers, const std::string& path) {
  ByteFile file;
  if (file.Open(path, ByteFile::Mode::kReadShared) != 0) return "<open>";
  const ArchiverDef* def = FindArchiverBySignature(archivers, &file);
  file.Close();
  return def == nullptr ? "-" : def->Name;
}

struct RealArchiver {
  std::string name;     // as in etc/compress.cfg
  std::string program;  // the program its commands start
  std::string package;  // the Debian package that has it
};

void PrintTo(const RealArchiver& archiver, std::ostream* os) {
  *os << archiver.name;
}

class RealArchiverTest : public ArchiverRunTest,
                         public ::testing::WithParamInterface<RealArchiver> {
 protected:
  void SetUp() override {
    ArchiverRunTest::SetUp();
    ASSERT_TRUE(testing::HaveProgram(GetParam().program))
        << GetParam().program << " is missing; install the Debian package "
        << GetParam().package;
    archivers_ = ShippedArchivers();
    def_ = FindArchiverByName(archivers_, GetParam().name);
    ASSERT_NE(nullptr, def_);
    ASSERT_TRUE(def_->AddCommand.has_value());
    ASSERT_TRUE(def_->ExtractCommand.has_value());
    // A directory name that a careless command line would break apart.
    base_ = dir_.Sub("mail box's $(x);`y`");
    testing::MakeDirs(base_ + "/pkt");
    testing::MakeDirs(base_ + "/out");
    testing::MakeDirs(base_ + "/unpack");
    bundle_ = base_ + "/out/00010002.su0";
  }

  // Adds the files to the bundle with the ADD command of the definition.
  void AddFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      ASSERT_EQ(
          Kind::kSucceeded,
          RunTemplate(*def_->AddCommand, bundle_, base_ + "/pkt/" + name).kind)
          << name;
    }
  }

  // Extracts "*.pkt" from the bundle in the unpack directory.
  ArchiverRunResult Extract(const std::string& bundle) {
    if (SetCurrentDir(base_ + "/unpack") != 0) {
      return {Kind::kExecFailed, -1, {}};
    }
    ArchiverRunResult result =
        RunTemplate(*def_->ExtractCommand, bundle, "*.pkt");
    EXPECT_EQ(0, SetCurrentDir(dir_.path()));
    return result;
  }

  ArchiverList archivers_;
  const ArchiverDef* def_ = nullptr;
  std::string base_;
  std::string bundle_;
};

TEST_P(RealArchiverTest, RoundTripGivesTheSamePackets) {
  const std::string first = MakePacket(2, 5020, 1, 0, "first\r\n");
  const std::string second =
      MakePacket(2, 5020, 1, 0, std::string("\0\x1A\r\n\xFF second", 12));
  WriteFile(base_ + "/pkt/0000abcd.pkt", first);
  WriteFile(base_ + "/pkt/0000beef.pkt", second);
  WriteFile(base_ + "/pkt/readme.txt", "not a packet\r\n");
  AddFiles({"0000abcd.pkt", "0000beef.pkt", "readme.txt"});

  EXPECT_EQ(GetParam().name, Recognise(archivers_, bundle_));

  ArchiverRunResult result = Extract(bundle_);
  ASSERT_EQ(Kind::kSucceeded, result.kind) << result.code;
  EXPECT_EQ((std::vector<std::string>{"0000abcd.pkt", "0000beef.pkt"}),
            PacketsIn(base_ + "/unpack"));
  EXPECT_EQ(first, ReadFile(base_ + "/unpack/0000abcd.pkt"));
  EXPECT_EQ(second, ReadFile(base_ + "/unpack/0000beef.pkt"));
  // The packets are still in their directory: the caller deletes them.
  EXPECT_TRUE(testing::Exists(base_ + "/pkt/0000abcd.pkt"));

  // Extracting again overwrites without asking anybody.
  WriteFile(base_ + "/unpack/0000abcd.pkt", "old");
  result = Extract(bundle_);
  ASSERT_EQ(Kind::kSucceeded, result.kind) << result.code;
  EXPECT_EQ(first, ReadFile(base_ + "/unpack/0000abcd.pkt"));
}

TEST_P(RealArchiverTest, ExtractingAFileOfAnotherKindFails) {
  std::string other = base_ + "/out/00010002.mo0";
  WriteFile(other, "this is not an archive of any kind, just text\r\n");
  ArchiverRunResult result = Extract(other);
  EXPECT_EQ(Kind::kArchiverFailed, result.kind);
  EXPECT_NE(0, result.code);
  EXPECT_TRUE(ListDir(base_ + "/unpack").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RealArchiverTest,
    ::testing::Values(RealArchiver{"ZIP", "zip", "zip and unzip"},
                      RealArchiver{"ARJ", "arj", "arj"},
                      RealArchiver{"7Z", "7z", "p7zip-full"},
                      RealArchiver{"ARC", "arc", "arc"}),
    [](const ::testing::TestParamInfo<RealArchiver>& info) {
      return info.param.name;
    });

// The shipped LHA and RAR definitions only extract, and no free program
// creates such archives, so the test below builds the simplest ones byte by
// byte (stored members, no compression) and hands them to the real lhasa and
// unrar-free with the shipped commands.

void Put(std::string* out, uint64_t value, int bytes) {
  *out += testing::Le(value, bytes);
}

uint32_t Crc32(const std::string& data) { return ~Crc32Text(data); }

// A RAR 1.5 archive of stored members.
std::string MakeRarArchive(const testing::Members& members) {
  std::string archive("Rar!\x1A\x07\x00", 7);
  std::string main_header;
  Put(&main_header, 0x73, 1);
  Put(&main_header, 0, 2);
  Put(&main_header, 13, 2);
  Put(&main_header, 0, 6);
  Put(&archive, Crc32(main_header) & 0xFFFF, 2);
  archive += main_header;
  for (const auto& [name, data] : members) {
    std::string header;
    Put(&header, 0x74, 1);
    Put(&header, 0x8000, 2);  // a data block follows
    Put(&header, 32 + name.size(), 2);
    Put(&header, data.size(), 4);
    Put(&header, data.size(), 4);
    Put(&header, 0, 1);  // host: MS-DOS
    Put(&header, Crc32(data), 4);
    Put(&header, 0x5B000000, 4);
    Put(&header, 20, 1);    // version needed
    Put(&header, 0x30, 1);  // stored
    Put(&header, name.size(), 2);
    Put(&header, 0x20, 4);
    header += name;
    Put(&archive, Crc32(header) & 0xFFFF, 2);
    archive += header + data;
  }
  return archive + std::string("\xC4\x3D\x7B\x00\x40\x07\x00", 7);
}

TEST_F(ArchiverRunTest, HandMadeBundlesOfExtractOnlyArchivers) {
  const std::string first = MakePacket(2, 5020, 1, 0, "first\r\n");
  const std::string second =
      MakePacket(1, 2, 3, 4, std::string("\0\x1A\r\n\xFF second", 12));
  struct Case {
    std::string name;
    std::string program;
    std::string bundle;
  } cases[] = {
      {"LHA", "lha",
       testing::StoredLhaArchive({{"0000abcd.pkt", first},
                                  {"readme.txt", "not a packet"},
                                  {"sub/0000beef.pkt", second}})},
      {"RAR", "unrar-free",
       MakeRarArchive({{"0000abcd.pkt", first}, {"sub/0000beef.pkt", second}})},
  };
  ArchiverList archivers = ShippedArchivers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing::HaveProgram(c.program)) << c.program << " is missing";
    ScopedTempDir dir;
    std::string bundle = dir.Sub("in box's/00010002.mo1");
    WriteFile(bundle, c.bundle);
    EXPECT_EQ(c.name, Recognise(archivers, bundle));
    testing::MakeDirs(dir.Sub("unpack"));
    ASSERT_EQ(0, SetCurrentDir(dir.Sub("unpack")));
    const ArchiverDef* def = FindArchiverByName(archivers, c.name);
    ASSERT_NE(nullptr, def);
    EXPECT_EQ(Kind::kSucceeded,
              RunTemplate(*def->ExtractCommand, bundle, "*.pkt").kind);
    ASSERT_EQ(0, SetCurrentDir(dir_.path()));
    EXPECT_EQ((std::vector<std::string>{"0000abcd.pkt", "0000beef.pkt"}),
              PacketsIn(dir.Sub("unpack")));
    EXPECT_EQ(first, ReadFile(dir.Sub("unpack/0000abcd.pkt")));
    EXPECT_EQ(second, ReadFile(dir.Sub("unpack/0000beef.pkt")));
  }
}

}  // namespace
}  // namespace bundor

namespace bundor {
namespace {

TEST(ExpandAddCommandPosixTest, EachFileIsOneWord) {
  std::string command;
  ASSERT_TRUE(ExpandAddCommand("zip -j %a %f", "/o/my b.su0",
                               {"/p/a b.pkt", "/p/c.pkt", "/p/it's"}, 1000,
                               &command));
  EXPECT_EQ("zip -j '/o/my b.su0' '/p/a b.pkt' /p/c.pkt '/p/it'\\''s'",
            command);
  // Beyond the length given, nothing; the 255 characters of a text do not
  // count here.
  const std::vector<std::string> many(40, "/pkt/00000000.pkt");
  EXPECT_TRUE(ExpandAddCommand("zip %a %f", "/o/b.su0", many, 1000, &command));
  EXPECT_EQ(13 + 40 * 18 - 1, static_cast<int>(command.size()));
  EXPECT_FALSE(ExpandAddCommand("zip %a %f", "/o/b.su0", many, 700, &command));
  EXPECT_EQ("", command);
  EXPECT_FALSE(ExpandAddCommand("zip %a %f", "/o/b.su0", {}, 700, &command));
}

TEST(ExpandAddCommandPosixTest, SeveralFilesOnlyWhereFStandsBare) {
  struct Case {
    std::string command_template;
    bool add_many;
    bool several;
  } cases[] = {
      {"zip -j %a %f", true, true},    {"zip -j %a %F >/dev/null", true, true},
      {"zip -j %a %f", false, false},  {"zip -j %a \"%f\"", true, false},
      {"zip -j %a '%f'", true, false}, {"zip -j %a %f %f", true, false},
      {"tar cf %a", true, false},      {"sh -c 'zip -j %a %f'", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_template);
    ArchiverDef def;
    def.AddCommand = c.command_template;
    def.AddMany = c.add_many;
    EXPECT_EQ(c.several, AddTakesSeveralFiles(def));
  }
}

}  // namespace
}  // namespace bundor
