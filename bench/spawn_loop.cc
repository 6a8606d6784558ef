// The least any packer can pay for its archiver runs: reads lines of
// "<directory>\t<command>" and runs each command in that directory, one at
// a time. The program is started directly with posix_spawnp, the command
// split into its words by the very code with which Bundor splits it, with
// standard input from the null device and, for a command that ends in
// ">/dev/null", standard output to it; nothing else is done.
// A line may end in "\t<file>" fields: those files are removed after its
// command, as a packer removes packets once they are in a bundle, or a
// bundle once its packets are out.
// Exits with 1 at the first command that fails or is not a simple command.
// With an interpreter named, each command is run as "<interpreter> -c
// <command>" instead, such as one that does nothing, to measure the bare
// cost of starting a process.
//
//   spawn_loop COMMAND-FILE [INTERPRETER]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/platform/simple_command.h"

extern char** environ;

namespace {

bool Spawn(const std::vector<std::string>& words, bool output_to_null) {
  std::vector<char*> argv;
  for (const std::string& word : words) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output_to_null) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }
  pid_t pid = 0;
  const int rc =
      ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunInDirectory(const std::string& dir, const std::string& command,
                    const std::string& interpreter) {
  if (::chdir(dir.c_str()) != 0) return false;
  if (!interpreter.empty()) return Spawn({interpreter, "-c", command}, false);
  bundor::SimpleCommand simple;
  if (!bundor::SplitSimpleCommand(command, &simple)) return false;
  return Spawn(simple.words, simple.output_to_null);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: spawn_loop COMMAND-FILE [INTERPRETER]\n");
    return 2;
  }
  const std::string interpreter = argc == 3 ? argv[2] : "";
  std::ifstream commands(argv[1]);
  std::string line;
  while (std::getline(commands, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    size_t end = line.find('\t', tab + 1);
    const std::string command = line.substr(tab + 1, end - tab - 1);
    bool ok = RunInDirectory(line.substr(0, tab), command, interpreter);
    while (ok && end != std::string::npos) {
      const size_t start = end + 1;
      end = line.find('\t', start);
      ok = ::unlink(line.substr(start, end - start).c_str()) == 0;
    }
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", line.c_str());
      return 1;
    }
  }
  return 0;
}
