// Runs a command and reports the processor time of that process alone,
// without the children it started: the part of a run that is the program's
// own, which a busy machine disturbs far less than wall time.
//
//   self_time OUTFILE COMMAND [ARGUMENT...]
//
// Appends "<user+system µs of the process itself>" to OUTFILE and exits
// with the command's status. The figures are read from /proc/<pid>/stat
// while the finished process still waits to be reaped (waitid with
// WNOWAIT), in clock ticks.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace {

// utime and stime (fields 14 and 15) of a process, in clock ticks.
bool OwnTicks(pid_t pid, long long* ticks) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)),
                   std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; fields follow it.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  *ticks = utime + stime;
  return static_cast<bool>(fields);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: self_time OUTFILE COMMAND [ARGUMENT...]\n");
    return 2;
  }
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::perror(argv[2]);
    return 127;
  }
  siginfo_t info{};
  long long ticks = -1;
  if (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 ||
      !OwnTicks(pid, &ticks)) {
    std::fprintf(stderr, "self_time: cannot read the times of %d\n", pid);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::FILE* out = std::fopen(argv[1], "a");
  if (out == nullptr) return 1;
  std::fprintf(out, "%lld\n", ticks * 1000000 / ::sysconf(_SC_CLK_TCK));
  std::fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
