// The least any packer can pay for its archiver runs: reads lines of
// "<directory>\t<command>" and runs each command with /bin/sh -c in that
// directory, started with posix_spawn as Bundor starts it, one at a time.
// Exits with 1 at the first command that fails.
//
//   spawn_loop COMMAND-FILE
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

extern char** environ;

namespace {

bool RunInDirectory(const std::string& dir, const std::string& command) {
  if (::chdir(dir.c_str()) != 0) return false;
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0) {
    return false;
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: spawn_loop COMMAND-FILE\n");
    return 2;
  }
  std::ifstream commands(argv[1]);
  std::string line;
  while (std::getline(commands, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    if (!RunInDirectory(line.substr(0, tab), line.substr(tab + 1))) {
      std::fprintf(stderr, "failed: %s\n", line.c_str());
      return 1;
    }
  }
  return 0;
}
