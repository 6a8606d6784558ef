#include "testing/test_util.h"

#include "archivers/member_list_testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bundor {
namespace testing {

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl =
      std::string(base && *base ? base : "/tmp") + "/bundor_test_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  }
  path_ = buf.data();
}

ScopedTempDir::~ScopedTempDir() {
  // Make everything writable first so that tests with read-only parts can
  // still be cleaned up.
  Shell("chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'");
}

std::string ScopedTempDir::Sub(const std::string& relative) const {
  return path_ + "/" + relative;
}

void MakeDirs(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      partial = path.substr(0, i);
      mkdir(partial.c_str(), 0755);
    }
  }
}

void WriteFile(const std::string& path, const std::string& content) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
void Put16(std::string* s, size_t at, int value) {
  (*s)[at] = static_cast<char>(value & 0xFF);
  (*s)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Reads both pipes until both are closed, so that neither can fill up.
void DrainBoth(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, n);
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}
}  // namespace

std::string MakePacket(int zone, int net, int node, int point,
                       const std::string& body) {
  std::string h(58, '\0');
  Put16(&h, 0, 1);       // origin node
  Put16(&h, 2, node);    // destination node
  Put16(&h, 4, 2026);    // year
  Put16(&h, 18, 2);      // packet type 2
  Put16(&h, 20, 5020);   // origin net
  Put16(&h, 22, net);    // destination net
  Put16(&h, 34, zone);   // origin zone (FSC-0039)
  Put16(&h, 36, zone);   // destination zone (FSC-0039)
  Put16(&h, 40, 0x100);  // capability word copy
  Put16(&h, 44, 0x001);  // capability word
  Put16(&h, 46, 2);      // origin zone
  Put16(&h, 48, zone);   // destination zone
  Put16(&h, 50, 0);      // origin point
  Put16(&h, 52, point);  // destination point
  return h + body;
}

RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::string& dir,
                     const std::vector<std::string>& env) {
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  DrainBoth(out_pipe[0], err_pipe[0], &result.out, &result.err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string BundorBinary() {
#ifdef BUNDOR_BINARY
  return BUNDOR_BINARY;
#else
  const char* p = std::getenv("BUNDOR_BINARY");
  return p ? p : "bundor";
#endif
}

RunResult RunBundor(const std::vector<std::string>& args,
                    const std::string& dir,
                    const std::vector<std::string>& env) {
  std::vector<std::string> argv = {BundorBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, dir, env);
}

bool HaveProgram(const std::string& name) {
  return Shell("command -v '" + name + "' >/dev/null 2>&1") == 0;
}

bool CanTrace() {
  return HaveProgram("strace") &&
         Shell("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadFile(path);
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

int FirstLineWith(const std::vector<std::string>& lines, const std::string& a,
                  const std::string& b) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(a) != std::string::npos &&
        lines[i].find(b) != std::string::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

namespace {

// The 16-bit CRC of LHA archives (CRC-16/ARC).
uint16_t Crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

}  // namespace

// An LHA archive of stored (-lh0-) members with level-0 headers. No program
// here creates LHA archives (lhasa only extracts), and a stored member needs
// nothing but a header in front of the bytes.
std::string StoredLhaArchive(const std::vector<StoredMember>& packets) {
  const uint32_t kDosTime = ((2024u - 1980u) << 25) | (1u << 21) | (1u << 16);
  std::string archive;
  for (const StoredMember& p : packets) {
    std::string header =
        "-lh0-" + Le(p.content.size(), 4) + Le(p.content.size(), 4) +
        Le(kDosTime, 4) + std::string(1, '\x20') + std::string(1, '\0') +
        static_cast<char>(p.name.size()) + p.name + Le(Crc16(p.content), 2);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    archive += static_cast<char>(header.size());
    archive += static_cast<char>(sum & 0xFF);
    archive += header + p.content;
  }
  return archive + std::string(1, '\0');
}

}  // namespace testing
}  // namespace bundor

// Helpers for file times and files held open by another process.
#include <signal.h>
#include <sys/time.h>

#include <ctime>

namespace bundor {
namespace testing {

void SetFileTime(const std::string& path, int year, int month, int day,
                 int hour, int minute, int second) {
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  struct timeval times[2] = {};
  times[0].tv_sec = mktime(&local);
  times[1].tv_sec = times[0].tv_sec;
  if (utimes(path.c_str(), times) != 0) {
    ADD_FAILURE() << "utimes " << path << ": " << std::strerror(errno);
  }
}

FileHolder::FileHolder(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls in the child of a test process.
    close(ready[0]);
    int fd = open(path.c_str(), O_RDWR);
    char answer = fd >= 0 ? '1' : '0';
    (void)!write(ready[1], &answer, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char answer = '0';
  if (pid_ > 0 && read(ready[0], &answer, 1) == 1) holding_ = answer == '1';
  close(ready[0]);
  if (!holding_) ADD_FAILURE() << "the child could not open " << path;
}

FileHolder::~FileHolder() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace testing
}  // namespace bundor

// Processes that hold a file open with given open flags.
namespace bundor {
namespace testing {

int HoldFileOpen(const std::string& path, int flags) {
  // The pipe closes at the exec, so the caller goes on only when the
  // holding program runs (before it, /proc shows a copy of the caller).
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (open(path.c_str(), flags) >= 0) {
      execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    }
    (void)!write(ready[1], "e", 1);
    _exit(1);
  }
  close(ready[1]);
  char c = 0;
  bool failed = pid < 0 || read(ready[0], &c, 1) != 0;
  close(ready[0]);
  if (failed) {
    if (pid > 0) waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void StopProcess(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool WaitForFile(const std::string& path, int pid) {
  for (;;) {
    if (Exists(path)) return true;
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &info,
               WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid) {
      return Exists(path);
    }
    usleep(2000);
  }
}

MiddayZone::MiddayZone() {
  const char* zone = std::getenv("TZ");
  had_zone_ = zone != nullptr;
  if (had_zone_) zone_ = zone;
  const time_t now = time(nullptr);
  struct tm utc = {};
  gmtime_r(&now, &utc);
  // A POSIX zone counts the hours west of UTC: "BND-5" is five hours east.
  const int west = utc.tm_hour - 12;
  setenv("TZ", ("BND" + std::to_string(west)).c_str(), 1);
  tzset();
}

MiddayZone::~MiddayZone() {
  if (had_zone_) {
    setenv("TZ", zone_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

int DeadProcessId() {
  std::ifstream pid_max("/proc/sys/kernel/pid_max");
  long largest = 0;
  if (pid_max >> largest && largest > 0 && largest < 0x7FFFFFFF) {
    return static_cast<int>(largest + 1);
  }
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace testing
}  // namespace bundor

// The test archiver beside the program.
namespace bundor {
namespace testing {

std::string FixturePath(const std::string& name) {
  return std::string(BUNDOR_FIXTURE_DIR) + "/" + name;
}

std::string TinyarcBinary() {
#ifdef BUNDOR_TINYARC
  return BUNDOR_TINYARC;
#else
  const char* p = std::getenv("BUNDOR_TINYARC");
  return p ? p : "tinyarc";
#endif
}

}  // namespace testing
}  // namespace bundor

// The program in the background.
namespace bundor {
namespace testing {

int StartBundor(const std::vector<std::string>& args, const std::string& dir,
                const std::string& out_path) {
  std::vector<std::string> argv = {BundorBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  AdoptOrphans();
  const pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own, so that a test can wait for or kill the
    // archivers it starts as well.
    setpgid(0, 0);
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> words;
    for (const std::string& a : argv)
      words.push_back(const_cast<char*>(a.c_str()));
    words.push_back(nullptr);
    execv(words[0], words.data());
    _exit(127);
  }
  // Also here, so that the group exists before the caller signals it.
  setpgid(pid, pid);
  return pid;
}

namespace {

// The processes whose parent is `pid`, from /proc.
std::vector<int> ChildrenOf(int pid) {
  std::vector<int> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const int child = std::atoi(entry->d_name);
    if (child <= 0) continue;
    const std::string stat =
        ReadFile("/proc/" + std::string(entry->d_name) + "/stat");
    // "pid (name) state ppid ...": the name may hold anything.
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) ==
            2 &&
        parent == pid) {
      children.push_back(child);
    }
  }
  closedir(proc);
  return children;
}

}  // namespace

int KillAndReap(int pid, bool whole_tree,
                const std::function<void()>& after_death) {
  // Stopped, the program starts no archiver while its own are found.
  kill(-pid, SIGSTOP);
  const std::vector<int> archivers = ChildrenOf(pid);
  if (whole_tree) {
    for (int archiver : archivers) {
      kill(-archiver, SIGKILL);
      kill(archiver, SIGKILL);  // not yet in a group of its own
    }
  }
  kill(whole_tree ? -pid : pid, SIGKILL);
  // What survives goes on: an archiver being started (still in the
  // program's group), or one left to finish.
  kill(-pid, SIGCONT);
  const int code = WaitExitCode(pid);
  if (after_death) after_death();
  WaitGroupGone(pid);
  for (int archiver : archivers) WaitGroupGone(archiver);
  return code;
}

void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

void WaitGroupGone(int pgid) {
  // What is left of the group are children here (AdoptOrphans) once their
  // parents have died, and each is reaped as it ends; a member that leaves
  // the group would never wake a wait for the group, so the group is
  // looked at again and again until no process is in it.
  for (;;) {
    while (waitpid(-pgid, nullptr, WNOHANG) > 0) {
    }
    if (kill(-pgid, 0) != 0 && errno == ESRCH) return;
    usleep(2000);
  }
}

int WaitExitCode(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace testing
}  // namespace bundor
