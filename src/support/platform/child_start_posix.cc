// Starting a child program in the POSIX build: vfork and execve of the full
// path. posix_spawn would do the same, but its child visits every signal
// (two system calls each) and posix_spawnp tries every PATH entry in turn;
// one archiver start per bundle makes both worth avoiding.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/platform/case_names_posix.h"
#include "support/platform/child_process_posix.h"
#include "support/platform/child_wait_posix.h"

namespace bundor {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The program a bare name means, searched in PATH as the shell searches
// (an empty entry is the current directory); "" when none is found.
// `cacheable` tells whether the answer holds for the whole run: not when a
// relative entry came before the program, as the current directory
// changes (UNPACK extracts in a directory of its own).
std::string SearchPath(const std::string& name, const std::string& path,
                       bool* cacheable) {
  *cacheable = true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find(':', start);
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (dir[0] != '/') *cacheable = false;
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// The directories a bare program name is searched in.
std::string SearchedPath() {
  const char* value = std::getenv("PATH");
  // The shell's own default when PATH is not set.
  return value != nullptr ? value : "/usr/bin:/bin";
}

// The full path of the program that `name` (words[0]) starts: a name with a
// "/" as it is; a bare name looked up in PATH once per run and PATH value.
// "" when PATH holds no such program.
std::string ProgramPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string path = SearchedPath();
  ProgramPaths* known = RunProgramPaths();
  const auto key = std::make_pair(path, name);
  if (known != nullptr) {
    const auto found = known->find(key);
    if (found != known->end()) return found->second;
  }
  bool cacheable = false;
  std::string full = SearchPath(name, path, &cacheable);
  if (known != nullptr && cacheable && !full.empty()) known->emplace(key, full);
  return full;
}

// Everything the child needs, made before the start: between vfork and
// execve the child may only make system calls.
struct StartPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  bool output_to_null;
  int error_fd;   // the child's standard error, -1 to keep ours
  int report_fd;  // where the child writes the errno of a failed start
};

bool OpenNullAs(int target, int flags) {
  const int fd = ::open("/dev/null", flags);
  if (fd < 0) return false;
  if (fd == target) return true;
  const bool done = ::dup2(fd, target) == target;
  ::close(fd);
  return done;
}

// The child: the default action for the signals we change, a process group
// of its own (so that an interrupt stops the archiver with everything it
// starts), standard input from the null device, nothing blocked.
[[noreturn]] void BecomeProgram(const StartPlan& plan) {
  struct sigaction defaults;
  std::memset(&defaults, 0, sizeof defaults);
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int signal_number : kChangedSignals) {
    ::sigaction(signal_number, &defaults, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  if (::setpgid(0, 0) == 0 && OpenNullAs(0, O_RDONLY) &&
      (!plan.output_to_null || OpenNullAs(1, O_WRONLY)) &&
      (plan.error_fd < 0 || ::dup2(plan.error_fd, 2) == 2) &&
      ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0) {
    ::execve(plan.program, plan.argv, plan.envp);
  }
  const int error = errno != 0 ? errno : EIO;
  (void)!::write(plan.report_fd, &error, sizeof error);
  ::_exit(127);
}

// Starts the child with every signal blocked, so that none of our handlers
// runs in it before it has put the default ones in their place.
pid_t StartChild(const StartPlan& plan) {
  sigset_t all, saved;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::vfork();
  if (pid == 0) BecomeProgram(plan);
  const int error = errno;
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return pid;
}

bool MakeClosedOnExecPipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
  return true;
}

// Starts the program; 0 with *pid, or the errno of the failed start, when
// nothing of the program has run.
int Start(const StartPlan& plan_in, pid_t* pid) {
  int fds[2];
  if (!MakeClosedOnExecPipe(fds)) return errno;
  StartPlan plan = plan_in;
  plan.report_fd = fds[1];
  *pid = StartChild(plan);
  const int fork_error = errno;
  ::close(fds[1]);
  int error = 0;
  if (*pid < 0) {
    error = fork_error;
  } else {
    ssize_t got;
    do {
      got = ::read(fds[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got != sizeof error) error = 0;  // closed by the execve
    if (error != 0) ::waitpid(*pid, nullptr, 0);
  }
  ::close(fds[0]);
  return error;
}

// The pipe that carries the child's standard error to us: its read end
// does not block (we drain it while waiting), and the child gets its write
// end as descriptor 2. Without one, the child writes to our standard error
// directly.
class ErrorPipe {
 public:
  explicit ErrorPipe(bool wanted) {
    if (wanted && MakeClosedOnExecPipe(fds_) && fds_[1] != 2) {
      ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
      return;
    }
    Close(0);
    Close(1);
  }
  ~ErrorPipe() {
    Close(0);
    Close(1);
  }
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;

  int ChildEnd() const { return fds_[1]; }
  int OurEnd() const { return fds_[0]; }
  // Once the child has its end, ours of it goes: the end of the text is
  // then seen when the child and all it started have closed theirs.
  void Started() { Close(1); }

 private:
  void Close(int i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = -1;
  }
  int fds_[2] = {-1, -1};
};

}  // namespace

std::string SearchProgram(const std::string& name) {
  bool cacheable = false;
  return SearchPath(name, SearchedPath(), &cacheable);
}

int SpawnAndWait(const std::vector<std::string>& words, char* const* envp,
                 bool output_to_null, int* exit_code, ErrorTail* error_tail) {
  if (words.empty() || words[0].empty()) return ENOENT;
  const std::string program = ProgramPath(words[0]);
  if (program.empty()) return ENOENT;
  std::vector<char*> argv;
  for (const std::string& word : words) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  ErrorPipe errors(error_tail != nullptr);
  const int rc = Start({program.c_str(), argv.data(), envp, output_to_null,
                        errors.ChildEnd(), -1},
                       &pid);
  if (rc != 0) return rc;
  errors.Started();
  return WaitForChildGroup(pid, exit_code, {errors.OurEnd(), error_tail});
}

}  // namespace bundor
