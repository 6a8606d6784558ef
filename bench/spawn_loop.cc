// The least any packer can pay for its archiver runs: reads lines of
// "<directory>\t<command>" and runs each command with /bin/sh -c in that
// directory, started with posix_spawn as Bundor starts it, one at a time.
// A line may end in "\t<file>": that file is removed after its command, as
// a packer removes a packet once it is in a bundle, or a bundle once its
// packets are out.
// Exits with 1 at the first command that fails. Another interpreter may be
// named, such as one that does nothing, to measure the bare cost of
// starting a process.
//
//   spawn_loop COMMAND-FILE [INTERPRETER]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

extern char** environ;

namespace {

bool RunInDirectory(const std::string& dir, const std::string& command,
                    const std::string& interpreter) {
  if (::chdir(dir.c_str()) != 0) return false;
  char dash_c[] = "-c";
  char* argv[] = {const_cast<char*>(interpreter.c_str()), dash_c,
                  const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, interpreter.c_str(), nullptr, nullptr, argv,
                    environ) != 0) {
    return false;
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: spawn_loop COMMAND-FILE [INTERPRETER]\n");
    return 2;
  }
  const std::string interpreter = argc == 3 ? argv[2] : "/bin/sh";
  std::ifstream commands(argv[1]);
  std::string line;
  while (std::getline(commands, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const size_t end = line.find('\t', tab + 1);
    const std::string command = line.substr(tab + 1, end - tab - 1);
    if (!RunInDirectory(line.substr(0, tab), command, interpreter) ||
        (end != std::string::npos &&
         ::unlink(line.substr(end + 1).c_str()) != 0)) {
      std::fprintf(stderr, "failed: %s\n", line.c_str());
      return 1;
    }
  }
  return 0;
}
