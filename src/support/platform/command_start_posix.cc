#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/platform/child_process_posix.h"
#include "support/platform/command_start.h"
#include "support/platform/platform.h"
#include "support/platform/simple_command.h"

extern char** environ;

namespace bundor {

namespace {

// Whether the shell takes the variable of an "name=value" entry: a name of
// letters, digits and "_" that does not start with a digit.
bool ShellTakesEntry(const char* entry) {
  const char* c = entry;
  if (*c >= '0' && *c <= '9') return false;
  for (; *c != '\0' && *c != '='; ++c) {
    const bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
    if (!letter && !(*c >= '0' && *c <= '9') && *c != '_') return false;
  }
  return *c == '=' && c != entry;
}

// The PWD the shell hands on: the inherited one when it names the current
// directory (perhaps through a link), otherwise the current directory.
// Ours is stale while UNPACK works in its extraction directory.
std::string ShellPwd() {
  const std::string inherited = EnvironmentValue("PWD");
  struct stat named, here;
  if (!inherited.empty() && inherited[0] == '/' &&
      ::stat(inherited.c_str(), &named) == 0 && ::stat(".", &here) == 0 &&
      named.st_dev == here.st_dev && named.st_ino == here.st_ino) {
    return inherited;
  }
  std::string current;
  return GetCurrentDir(&current) == 0 ? current : std::string();
}

// The environment the shell gives the programs it starts.
class ShellEnvironment {
 public:
  ShellEnvironment() {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (ShellTakesEntry(*entry) && std::strncmp(*entry, "PWD=", 4) != 0) {
        pointers_.push_back(*entry);
      }
    }
    const std::string pwd = ShellPwd();
    if (!pwd.empty()) {
      pwd_entry_ = "PWD=" + pwd;
      pointers_.push_back(&pwd_entry_[0]);
    }
    pointers_.push_back(nullptr);
  }
  ShellEnvironment(const ShellEnvironment&) = delete;
  ShellEnvironment& operator=(const ShellEnvironment&) = delete;

  char* const* entries() const { return pointers_.data(); }

 private:
  std::string pwd_entry_;
  std::vector<char*> pointers_;
};

}  // namespace

// Most archiver commands are one program with its arguments, and starting
// /bin/sh first costs as much as starting the archiver. Such a command is
// started directly, with the arguments, environment and redirection the
// shell would give it. When that start fails, nothing of the program has
// run, and the shell is asked after all, so that every failure reads as the
// shell reports it (127 not found, 126 not executable) and a script
// without "#!" still runs as the shell runs it.
int RunCommand(const std::string& command, const std::string& redirection,
               int* exit_code, ErrorTail* error_tail) {
  const std::string text = command + redirection;
  SimpleCommand simple;
  if (EnvironmentValue("COMSPEC").empty() &&
      SplitSimpleCommand(text, &simple)) {
    const ShellEnvironment environment;
    if (SpawnAndWait(simple.words, environment.entries(), simple.output_to_null,
                     exit_code, error_tail) == 0) {
      return 0;
    }
  }
  return RunChildProgram(CommandInterpreter(), text, exit_code, error_tail);
}

// Linux takes at most 128 KiB for one argument and 2 MiB for all of them
// with the environment; other systems less.
std::size_t MaxCommandLength() { return 32 * 1024; }

}  // namespace bundor
