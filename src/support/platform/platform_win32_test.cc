#include "support/platform/platform.h"

// The tests prepare files and processes with Win32 calls themselves.
#include <windows.h>
#undef ReplaceFile

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "testing/process_start_win32.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// These tests do real disk accesses in a fresh directory, and some change
// the current directory; it is put back after each test.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, GetCurrentDir(&saved_cwd_)); }
  void TearDown() override { ASSERT_EQ(0, SetCurrentDir(saved_cwd_)); }

  std::string Sub(const std::string& name) const { return dir_.Sub(name); }

  ScopedTempDir dir_;
  std::string saved_cwd_;
};

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const char* value) : name_(name) {
    char buffer[32768];
    DWORD n = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
    had_ = n > 0 && n < sizeof buffer;
    if (had_) old_.assign(buffer, n);
    SetEnvironmentVariableA(name.c_str(), value);
  }
  ~ScopedEnv() {
    SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr);
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// The value of COMSPEC of the test's environment: Wine's or Windows' cmd.exe.
std::string Cmd() {
  std::string comspec = EnvironmentValue("COMSPEC");
  return comspec.empty() ? "C:\\windows\\system32\\cmd.exe" : comspec;
}

// ---------------------------------------------------------------------------
// Directory search and attributes.

std::vector<std::string> SearchAll(const std::string& pattern, uint8_t mask) {
  std::vector<std::string> names;
  DirSearch search;
  DirEntry entry;
  for (int rc = search.First(pattern, mask, &entry); rc == 0;
       rc = search.Next(&entry)) {
    names.push_back(entry.name);
  }
  search.Close();
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PlatformTest, DirSearchAttributeMask) {
  WriteFile(Sub("in/plain.su0"), "abc");
  WriteFile(Sub("in/hidden.su0"), "");
  WriteFile(Sub("in/system.su0"), "");
  WriteFile(Sub("in/readonly.su0"), "");
  WriteFile(Sub("in/noext"), "");
  testing::MakeDirs(Sub("in/sub.dir"));
  ASSERT_TRUE(
      SetFileAttributesA(Sub("in/hidden.su0").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(
      SetFileAttributesA(Sub("in/system.su0").c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesA(Sub("in/readonly.su0").c_str(),
                                 FILE_ATTRIBUTE_READONLY));
  struct Case {
    uint8_t mask;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"noext", "plain.su0", "readonly.su0"}},
      {kAttrHidden, {"hidden.su0", "noext", "plain.su0", "readonly.su0"}},
      {kAttrDirectory,
       {".", "..", "noext", "plain.su0", "readonly.su0", "sub.dir"}},
      {kAllEntriesMask,
       {".", "..", "hidden.su0", "noext", "plain.su0", "readonly.su0",
        "sub.dir", "system.su0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.names, SearchAll(Sub("in\\*.*"), c.mask))
        << "mask " << int{c.mask};
  }
  SetFileAttributesA(Sub("in/readonly.su0").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PlatformTest, DirSearchEntryFields) {
  WriteFile(Sub("0000ABCD.PKT"), std::string(1234, 'p'));
  testing::SetFileTime(Sub("0000ABCD.PKT"), 2024, 7, 9, 13, 45, 58);
  DirSearch search;
  DirEntry entry;
  // A literal name finds the file in any case and gives its own name.
  ASSERT_EQ(0, search.First(Sub("0000abcd.pkt"), kAllEntriesMask, &entry));
  EXPECT_EQ("0000ABCD.PKT", entry.name);
  EXPECT_EQ(1234, entry.size);
  EXPECT_EQ(kAttrArchive, entry.attributes & ~kAttrReadOnly);
  PackedTimeFields when = DecodePackedTime(entry.time);
  EXPECT_EQ(2024, when.year);
  EXPECT_EQ(7, when.month);
  EXPECT_EQ(9, when.day);
  EXPECT_EQ(13, when.hour);
  EXPECT_EQ(45, when.minute);
  EXPECT_EQ(58, when.second);
  EXPECT_NE(0, search.Next(&entry));
  EXPECT_NE(0, search.Next(&entry));
}

TEST_F(PlatformTest, DirSearchFindsNothing) {
  DirSearch search;
  DirEntry entry;
  EXPECT_NE(0, search.First(Sub("none\\*.*"), kAllEntriesMask, &entry));
  EXPECT_NE(0, search.Next(&entry));
  search.Close();
  search.Close();
  EXPECT_NE(0, search.First(Sub("missing.pkt"), kAllEntriesMask, &entry));
  // Only the hidden file matches, and the mask hides it.
  WriteFile(Sub("only.pkt"), "");
  ASSERT_TRUE(
      SetFileAttributesA(Sub("only.pkt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_NE(0, search.First(Sub("*.pkt"), 0, &entry));
}

TEST_F(PlatformTest, GetAttributes) {
  WriteFile(Sub("ro.pkt"), "");
  ASSERT_TRUE(
      SetFileAttributesA(Sub("ro.pkt").c_str(), FILE_ATTRIBUTE_READONLY));
  uint8_t attributes = 0;
  ASSERT_EQ(0, GetAttributes(Sub("RO.PKT"), &attributes));
  EXPECT_EQ(kAttrReadOnly, attributes & kAttrReadOnly);
  ASSERT_EQ(0, GetAttributes(dir_.path(), &attributes));
  EXPECT_EQ(kAttrDirectory, attributes & kAttrDirectory);
  EXPECT_NE(0, GetAttributes(Sub("missing"), &attributes));
  SetFileAttributesA(Sub("ro.pkt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---------------------------------------------------------------------------
// Paths, files and directories.

TEST_F(PlatformTest, FullPath) {
  testing::MakeDirs(Sub("Fido"));
  ASSERT_EQ(0, SetCurrentDir(Sub("Fido")));
  std::string here;
  ASSERT_EQ(0, GetCurrentDir(&here));
  EXPECT_EQ(Sub("Fido"), here);
  struct Case {
    std::string path;
    std::string full;
  } cases[] = {
      {"", here},
      {"mail\\in", here + "\\mail\\in"},
      {"Mail\\IN\\", here + "\\Mail\\IN\\"},
      {".\\a\\..\\b", here + "\\b"},
      {"..\\x.ctl", dir_.path() + "\\x.ctl"},
      {here.substr(0, 3), here.substr(0, 3)},
      {"C:\\FIDO\\.\\MAIL\\..\\OUT", "C:\\FIDO\\OUT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.full, FullPath(c.path)) << c.path;
  }
}

TEST_F(PlatformTest, FilesAndDirectories) {
  EXPECT_EQ(0, CreateDir(Sub("out")));
  EXPECT_NE(0, CreateDir(Sub("out")));
  EXPECT_NE(0, CreateDir(Sub("no\\parent")));

  WriteFile(Sub("out/a.pkt"), "a");
  WriteFile(Sub("out/b.pkt"), "b");
  // Renaming never replaces a file, in any case of its name.
  EXPECT_NE(0, RenameFile(Sub("out\\a.pkt"), Sub("out\\B.PKT")));
  EXPECT_EQ("a", ReadFile(Sub("out/a.pkt")));
  EXPECT_EQ("b", ReadFile(Sub("out/b.pkt")));
  EXPECT_EQ(0, RenameFile(Sub("out\\a.pkt"), Sub("out\\c.bad")));
  EXPECT_EQ("a", ReadFile(Sub("out/c.bad")));
  EXPECT_NE(0, RenameFile(Sub("out\\a.pkt"), Sub("out\\d.bad")));

  // Replacing does.
  EXPECT_EQ(0, ReplaceFile(Sub("out\\c.bad"), Sub("out\\b.pkt")));
  EXPECT_EQ("a", ReadFile(Sub("out/b.pkt")));
  EXPECT_FALSE(testing::Exists(Sub("out/c.bad")));

  EXPECT_EQ(0, RemoveFile(Sub("out\\B.PKT")));
  EXPECT_FALSE(testing::Exists(Sub("out/b.pkt")));
  EXPECT_NE(0, RemoveFile(Sub("out\\b.pkt")));

  // An exclusive create never touches an existing file.
  EXPECT_EQ(0, CreateFileExclusive(Sub("out\\139c0002.bsy")));
  WriteFile(Sub("out/139c0002.bsy"), "theirs");
  EXPECT_NE(0, CreateFileExclusive(Sub("out\\139C0002.BSY")));
  EXPECT_EQ("theirs", ReadFile(Sub("out/139c0002.bsy")));
}

// ---------------------------------------------------------------------------
// Byte files and locks.

TEST_F(PlatformTest, ExclusiveOpenFailsWhileAnotherProcessHoldsTheFile) {
  WriteFile(Sub("b.su0"), "bundle");
  ByteFile file;
  ASSERT_EQ(0, file.Open(Sub("b.su0"), ByteFile::Mode::kReadWriteExclusive));
  file.Close();
  int holder = testing::HoldFileOpen(Sub("b.su0"), 0);
  ASSERT_GT(holder, 0);
  EXPECT_NE(0, file.Open(Sub("b.su0"), ByteFile::Mode::kReadWriteExclusive));
  // Reading the header of a file that the mailer holds still works.
  EXPECT_EQ(0, file.Open(Sub("b.su0"), ByteFile::Mode::kReadShared));
  file.Close();
  testing::StopProcess(holder);
  EXPECT_EQ(0, file.Open(Sub("b.su0"), ByteFile::Mode::kReadWriteExclusive));
}

TEST_F(PlatformTest, ExclusiveOpenDeniesEveryOtherHandle) {
  WriteFile(Sub("b.su0"), "x");
  ByteFile reader;
  ASSERT_EQ(0, reader.Open(Sub("b.su0"), ByteFile::Mode::kReadShared));
  // This process's own reader counts like anybody else's.
  ByteFile exclusive;
  EXPECT_NE(0,
            exclusive.Open(Sub("b.su0"), ByteFile::Mode::kReadWriteExclusive));
  reader.Close();
  ASSERT_EQ(0,
            exclusive.Open(Sub("B.SU0"), ByteFile::Mode::kReadWriteExclusive));
  // Nobody else gets in meanwhile.
  EXPECT_NE(0, reader.Open(Sub("b.su0"), ByteFile::Mode::kReadShared));
  EXPECT_EQ(-1, testing::HoldFileOpen(Sub("b.su0"), 0));
}

TEST_F(PlatformTest, ReadOnlyFileCountsAsLocked) {
  WriteFile(Sub("ro.su0"), "x");
  ASSERT_TRUE(
      SetFileAttributesA(Sub("ro.su0").c_str(), FILE_ATTRIBUTE_READONLY));
  // Wine run by root maps the attribute to permissions that root ignores.
  HANDLE probe = CreateFileA(Sub("ro.su0").c_str(), GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesA(Sub("ro.su0").c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system lets a read-only file be written";
  }
  ByteFile file;
  EXPECT_NE(0, file.Open(Sub("ro.su0"), ByteFile::Mode::kReadWriteExclusive));
  EXPECT_EQ(0, file.Open(Sub("ro.su0"), ByteFile::Mode::kReadShared));
  file.Close();
  SetFileAttributesA(Sub("ro.su0").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---------------------------------------------------------------------------
// Child programs.

TEST_F(PlatformTest, CommandInterpreterIsComspec) {
  {
    ScopedEnv comspec("COMSPEC", nullptr);
    EXPECT_EQ("", CommandInterpreter());
  }
  {
    ScopedEnv comspec("COMSPEC", "D:\\4DOS\\4NT.EXE");
    EXPECT_EQ("D:\\4DOS\\4NT.EXE", CommandInterpreter());
  }
}

TEST_F(PlatformTest, RunChildProgramExitCodes) {
  const std::string tinyarc = testing::TinyarcBinary();
  struct Case {
    std::string command;
    int exit_code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"exit 256", 256},
      {"echo quiet>nul", 0},
      {tinyarc + " fail 7", 7},
      // cmd.exe takes a lone digit right before > as a handle number, so
      // the quiet redirection follows a word that is not one.
      {tinyarc + " fail 7 >nul", 7},
      // A status with the top bit set comes back negative.
      {tinyarc + " fail -1073741819", -1073741819},
  };
  for (const Case& c : cases) {
    int exit_code = 12345;
    EXPECT_EQ(0, RunChildProgram(Cmd(), c.command, &exit_code)) << c.command;
    EXPECT_EQ(c.exit_code, exit_code) << c.command;
  }
  // The interpreter starts; the command it cannot find is its failure.
  int exit_code = 0;
  EXPECT_EQ(
      0, RunChildProgram(Cmd(), "no_such_program_anywhere 2>nul", &exit_code));
  EXPECT_NE(0, exit_code);
}

TEST_F(PlatformTest, RunChildProgramFailsToStart) {
  int exit_code = 12345;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RunChildProgram("", "exit 0", &exit_code));
  EXPECT_NE(0, RunChildProgram(Sub("none\\cmd.exe"), "exit 0", &exit_code));
  WriteFile(Sub("fake.exe"), "not a program");
  EXPECT_NE(0, RunChildProgram(Sub("fake.exe"), "exit 0", &exit_code));
  EXPECT_EQ(12345, exit_code);
}

TEST_F(PlatformTest, RunChildProgramRunsInCurrentDirectoryAndEnvironment) {
  testing::MakeDirs(Sub("unpack"));
  ASSERT_EQ(0, SetCurrentDir(Sub("unpack")));
  ScopedEnv marker("BUNDOR_CHILD_MARKER", "seen");
  int exit_code = -1;
  ASSERT_EQ(0, RunChildProgram(
                   Cmd(), "cd>where.txt&echo %BUNDOR_CHILD_MARKER%>env.txt",
                   &exit_code));
  EXPECT_EQ(0, exit_code);
  EXPECT_EQ(Sub("unpack") + "\r\n", ReadFile(Sub("unpack/where.txt")));
  EXPECT_EQ("seen\r\n", ReadFile(Sub("unpack/env.txt")));
}

TEST(QuoteForInterpreterTest, Table) {
  struct Case {
    std::string value;
    std::string quoted;
  } cases[] = {
      {"0000abcd.pkt", "0000abcd.pkt"},
      {"C:\\FIDO\\IN\\02BC0001.SU0", "C:\\FIDO\\IN\\02BC0001.SU0"},
      {"A-Z_a+z,0:9@x=y/\\", "A-Z_a+z,0:9@x=y/\\"},
      {"", "\"\""},
      {"*.pkt", "\"*.pkt\""},
      {"C:\\Program Files\\in\\b.su0", "\"C:\\Program Files\\in\\b.su0\""},
      {"a&b|c<d>e^f", "\"a&b|c<d>e^f\""},
      {"(x);y'z`", "\"(x);y'z`\""},
      {"C:\\with space\\", "\"C:\\with space\\\\\""},
  };
  for (const Case& c : cases) {
    std::string quoted = "junk";
    EXPECT_TRUE(QuoteForInterpreter(c.value, &quoted)) << c.value;
    EXPECT_EQ(c.quoted, quoted) << c.value;
  }
  // cmd.exe expands % (and ! with delayed expansion) even inside quotes, and
  // a quote or a line end cannot be enclosed at all.
  for (const std::string refused :
       {"50%off.pkt", "%COMSPEC%", "a!b!.pkt", "a\"b", "a\nb", "a\rb"}) {
    std::string quoted = "kept";
    EXPECT_FALSE(QuoteForInterpreter(refused, &quoted)) << refused;
    EXPECT_EQ("kept", quoted) << refused;
  }
}

TEST_F(PlatformTest, QuotedNamesReachTheArchiverAsOneWord) {
  // Each name is a valid Windows file name; the test archiver finds the
  // file only when its path arrives whole, as one word.
  const std::string names[] = {
      "plain.pkt",   "with space.pkt", "a&mkdir pwned&.pkt", "x^y.pkt",
      "(1);2,3.pkt", "it's`~.pkt",     "a|b<c>d.pkt",
  };
  ASSERT_EQ(0, SetCurrentDir(dir_.path()));
  for (const std::string& name : names) {
    // < > | cannot be in a file name; they stay to test the quoting only.
    bool is_file_name = name.find_first_of("<>|") == std::string::npos;
    std::string path = Sub(name);
    if (is_file_name) WriteFile(path, "packet " + name);
    std::string quoted_path, quoted_archive;
    ASSERT_TRUE(QuoteForInterpreter(path, &quoted_path)) << name;
    ASSERT_TRUE(QuoteForInterpreter(Sub("b.su0"), &quoted_archive));
    int exit_code = -1;
    ASSERT_EQ(0, RunChildProgram(Cmd(),
                                 testing::TinyarcBinary() + " a " +
                                     quoted_archive + " " + quoted_path,
                                 &exit_code))
        << name;
    EXPECT_EQ(is_file_name ? 0 : 2, exit_code) << name;
    EXPECT_FALSE(testing::Exists(Sub("pwned"))) << name;
  }
  testing::MakeDirs(Sub("unpack"));
  ASSERT_EQ(0, SetCurrentDir(Sub("unpack")));
  int exit_code = -1;
  ASSERT_EQ(0, RunChildProgram(Cmd(),
                               testing::TinyarcBinary() + " e " + Sub("b.su0") +
                                   " \"*.pkt\"",
                               &exit_code));
  EXPECT_EQ(0, exit_code);
  EXPECT_EQ("packet a&mkdir pwned&.pkt",
            ReadFile(Sub("unpack/a&mkdir pwned&.pkt")));
  EXPECT_EQ(6u, testing::ListDir(Sub("unpack")).size());
}

// ---------------------------------------------------------------------------
// Start-up, console, environment, clock, interrupts, heap.

// Runs this test program again with only the named test, with
// BUNDOR_PLATFORM_CHILD=1 and optionally its own console or a file as its
// standard output; gives its exit code, or -1 when it did not end in time.
int RunThisTestAgain(const std::string& test, DWORD flags,
                     const std::string& output_file) {
  ScopedEnv child("BUNDOR_PLATFORM_CHILD", "1");
  std::string line = "\"" + ProgramPath() + "\" --gtest_filter=" + test;
  std::vector<char> command(line.begin(), line.end());
  command.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = INVALID_HANDLE_VALUE;
  if (!output_file.empty()) {
    out = CreateFileA(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
  }
  PROCESS_INFORMATION process = {};
  BOOL started = testing::CreateTestProcess(
      command.data(), TRUE, flags, nullptr, nullptr, &startup, &process);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (!started) return -2;
  CloseHandle(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return static_cast<int32_t>(code);
}

bool IsChild() { return EnvironmentValue("BUNDOR_PLATFORM_CHILD") == "1"; }

TEST(PlatformInitTest, Arguments) {
  static char arg0[] = "C:\\FIDO\\BUNDOR.EXE";
  static char arg1[] = "-Cfile.ctl";
  static char arg2[] = "PACK";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  PlatformInit(3, argv);
  EXPECT_EQ(2, ArgumentCount());
  EXPECT_EQ("-Cfile.ctl", ArgumentText(1));
  EXPECT_EQ("PACK", ArgumentText(2));
  EXPECT_EQ("", ArgumentText(3));
  EXPECT_EQ("", ArgumentText(-1));
}

TEST(PlatformInitTest, CtrlCIsCaughtAndTheProgramGoesOn) {
  constexpr int kWentOn = 42;
  if (IsChild()) {
    PlatformInit(0, nullptr);
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) ExitProgram(2);
    // The handler runs in a thread of its own; give it time to. Without
    // the handler the console would end this process here.
    Sleep(1000);
    ExitProgram(InterruptRequested() ? 3 : kWentOn);
  }
  // The child gets a console of its own, so the event reaches it alone.
  EXPECT_EQ(kWentOn, RunThisTestAgain(
                         "PlatformInitTest.CtrlCIsCaughtAndTheProgramGoesOn",
                         CREATE_NEW_CONSOLE, ""));
}

TEST(PlatformInitTest, ProgramPathIsThisProgram) {
  std::string path = ProgramPath();
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(":\\", path.substr(1, 2));
  EXPECT_EQ("platform_test.exe", path.substr(path.rfind('\\') + 1));
}

TEST(EnvironmentTest, ValueIgnoresCaseOfName) {
  ScopedEnv var("BUNDOR_TEST_VAR", "Value With Spaces");
  EXPECT_EQ("Value With Spaces", EnvironmentValue("BUNDOR_TEST_VAR"));
  EXPECT_EQ("Value With Spaces", EnvironmentValue("bundor_test_var"));
  EXPECT_EQ("", EnvironmentValue("BUNDOR_TEST_VAR_NOT_SET"));
  std::string long_value(5000, 'v');
  ScopedEnv big("BUNDOR_BIG_VAR", long_value.c_str());
  EXPECT_EQ(long_value, EnvironmentValue("BUNDOR_BIG_VAR"));
}

const std::string& ConsoleText() {
  static const std::string text = std::string("line\r\n\x00\xff", 8) +
                                  "\nbare lf\n" + std::string(200000, 'z') +
                                  "<end>";
  return text;
}

TEST(ConsoleTest, WritesBytesUnchangedAndExits) {
  if (IsChild()) {
    ConsoleWrite(ConsoleText());
    ConsoleWrite("");
    ExitProgram(253);
  }
  ScopedTempDir dir;
  std::string out = dir.Sub("out.txt");
  EXPECT_EQ(253, RunThisTestAgain("ConsoleTest.WritesBytesUnchangedAndExits", 0,
                                  out));
  // The test framework's own lines surround the text; it is there unchanged
  // (no LF became CR LF) and exactly once.
  std::string written = ReadFile(out);
  size_t at = written.find(ConsoleText());
  ASSERT_NE(std::string::npos, at);
  EXPECT_EQ(std::string::npos, written.find(ConsoleText(), at + 1));
}

TEST(ClockTest, ReadsLocalDateAndTime) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    LocalDate date = ReadLocalDate();
    LocalTime now = ReadLocalTime();
    GetLocalTime(&after);
    if (before.wSecond != after.wSecond) continue;  // read again
    EXPECT_EQ(after.wYear, date.year);
    EXPECT_EQ(after.wMonth, date.month);
    EXPECT_EQ(after.wDay, date.day);
    EXPECT_EQ(after.wDayOfWeek, date.day_of_week);
    EXPECT_EQ(after.wHour, now.hour);
    EXPECT_EQ(after.wMinute, now.minute);
    EXPECT_EQ(after.wSecond, now.second);
    EXPECT_GE(now.hundredths, before.wMilliseconds / 10);
    EXPECT_LE(now.hundredths, after.wMilliseconds / 10);
    // The C runtime agrees on the date.
    std::time_t t = std::time(nullptr);
    std::tm* local = std::localtime(&t);
    EXPECT_EQ(local->tm_wday, date.day_of_week);
    return;
  }
  FAIL() << "the clock never stood still for a second";
}

// Keeps the compiler from leaving out an allocation whose block is never
// used, which it may do for a new-expression even when the allocation
// functions are replaced.
void* volatile g_sink = nullptr;

TEST(HeapUsageTest, CountsAllocationsAndReleases) {
  int64_t start = HeapUsage();
  char* block = new char[1000];
  g_sink = block;
  EXPECT_EQ(start + 1000, HeapUsage());
  std::string* text = new std::string(500, 'q');
  g_sink = text;
  EXPECT_GT(HeapUsage(), start + 1000 + 500);
  delete text;
  delete[] block;
  EXPECT_EQ(start, HeapUsage());
}

}  // namespace
}  // namespace bundor
