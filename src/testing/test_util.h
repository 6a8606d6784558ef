// Helpers shared by the tests: temporary directory trees, whole-file reads
// and writes, packets with real Type 2+ headers, and running programs the
// way a user runs them. POSIX only; these helpers use no platform layer so
// that they can check it.
#ifndef BUNDOR_TESTING_TEST_UTIL_H_
#define BUNDOR_TESTING_TEST_UTIL_H_

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace bundor {
namespace testing {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes away. path() has no trailing separator.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Sub(const std::string& relative) const;

 private:
  std::string path_;
};

// Log text with the seconds of every run's summary line shown as "N": the
// one figure of a log that the machine's speed decides.
inline std::string WithSummarySecondsHidden(const std::string& text) {
  static const std::regex kSeconds("( summary: [^\r\n]*, seconds )[0-9]+");
  return std::regex_replace(text, kSeconds, "$1N");
}

// Whole-file helpers; WriteFile creates missing parent directories.
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);

// A packet: a 58-byte Type 2+ header addressed to zone:net/node.point,
// followed by `body`.
std::string MakePacket(int zone, int net, int node, int point,
                       const std::string& body = "packet body\r\n");

// The outcome of running a program.
struct RunResult {
  int exit_code = -1;  // 128 + signal when killed by a signal
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs argv[0] with the arguments in `dir` (the current directory when
// empty) with the environment of the test plus `env` ("NAME=value" items),
// and waits for it.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::string& dir = "",
                     const std::vector<std::string>& env = {});

// Runs a shell command line with /bin/sh -c; gives the exit code.
int Shell(const std::string& command);

// The path of the built program (build/bundor).
std::string BundorBinary();

// Runs the built program with the arguments in `dir`.
RunResult RunBundor(const std::vector<std::string>& args,
                    const std::string& dir = "",
                    const std::vector<std::string>& env = {});

// True when a program of that name is on the PATH.
bool HaveProgram(const std::string& name);

// For tests that read the system calls of a run (POSIX): whether strace
// can trace a program here (a container may forbid it), the lines of the
// trace it wrote, and the index of the first line that holds both texts
// (-1 when none does).
bool CanTrace();
std::vector<std::string> FileLines(const std::string& path);
int FirstLineWith(const std::vector<std::string>& lines, const std::string& a,
                  const std::string& b);

// Sets the modification (and access) time of the file to the local date and
// time given.
void SetFileTime(const std::string& path, int year, int month, int day,
                 int hour = 12, int minute = 0, int second = 0);

// A child process that holds a file open for reading and writing until the
// object goes away, as a mailer does with a file it is sending.
class FileHolder {
 public:
  explicit FileHolder(const std::string& path);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // True when the child has the file open.
  bool holding() const { return holding_; }

 private:
  int pid_ = -1;
  bool holding_ = false;
};

// Starts a real process that opens `path` with open(2) `flags` and holds it
// open until StopProcess; returns its process id once it is holding the
// file, or -1 when the file could not be opened.
int HoldFileOpen(const std::string& path, int flags);

// Kills the process of that id and waits for it.
void StopProcess(int pid);

// For the life of the object, the local time of this process and of the
// programs it starts is that of a zone where it is about midday now, so
// that the day (and the bundle names made of it) cannot change while a
// test runs. The zone given before comes back afterwards.
class MiddayZone {
 public:
  MiddayZone();
  ~MiddayZone();
  MiddayZone(const MiddayZone&) = delete;
  MiddayZone& operator=(const MiddayZone&) = delete;

 private:
  bool had_zone_ = false;
  std::string zone_;
};

// The id of a process that is gone and stays gone while the test runs: one
// above the largest id the system gives out (on Linux), so that no new
// process can take it; elsewhere a child that has ended and been waited for.
int DeadProcessId();

}  // namespace testing
}  // namespace bundor

// The test archiver tinyarc (tests/win32/tinyarc.cc), built beside the
// program: "a <archive> <file>", "e <archive> <pattern>", "fail <n>" and
// "hold <file>".
namespace bundor {
namespace testing {
std::string TinyarcBinary();
}  // namespace testing
}  // namespace bundor

// Archives made by the real archivers of the build machine when the tests
// were built (tests/fixtures/make-archives.sh), with the files they hold.
namespace bundor {
namespace testing {
// The path of `name` (a relative path with "/") among them.
std::string FixturePath(const std::string& name);
}  // namespace testing
}  // namespace bundor

namespace bundor {
namespace testing {

// One member of a hand-made archive.
struct StoredMember {
  std::string name;
  std::string content;
};

// An LHA archive of stored (-lh0-) members with level-0 headers. No program
// here creates LHA archives (lhasa only extracts), and a stored member needs
// nothing but a header in front of the bytes. POSIX tests only.
std::string StoredLhaArchive(const std::vector<StoredMember>& members);

}  // namespace testing
}  // namespace bundor

// The built program started in the background, for tests that signal or
// kill it while it works.
namespace bundor {
namespace testing {

// Starts the built program with the arguments in `dir`, its standard output
// and error going to the file `out_path`, in a process group of its own
// (its id is the process id); gives its process id.
int StartBundor(const std::vector<std::string>& args, const std::string& dir,
                const std::string& out_path);

// Waits for the process; gives its exit code, or 128 + signal.
int WaitExitCode(int pid);

// Kills a StartBundor process with SIGKILL. With `whole_tree` everything
// it runs dies with it, as the field kills a run (a service manager ends
// the whole tree): its own process group and that of each archiver it runs
// (an archiver leads a group of its own). Else the program dies alone, and
// its archivers finish on their own, once `after_death` (when given) has
// run. Waits until every process of those groups is gone; gives the
// started process's WaitExitCode.
int KillAndReap(int pid, bool whole_tree = true,
                const std::function<void()>& after_death = nullptr);

// From now on, the processes started below this one that lose their parent
// become children of this process (StartBundor does this itself).
void AdoptOrphans();

// Waits until no process of the group `pgid` is left, once the program
// that started the group has ended: after AdoptOrphans they are children
// of this process then, and each is reaped. No time limit: a process that
// never ends is found by the test's own limit.
void WaitGroupGone(int pgid);

// Waits until the file exists or the child process `pid` has ended (it is
// left to be waited for); true when the file is there. No time limit: the
// test's own limit ends a wait for something that never comes.
bool WaitForFile(const std::string& path, int pid);

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTING_TEST_UTIL_H_
