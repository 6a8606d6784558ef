#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

std::string ErrorText(int code) {
  // One thread only, so strerror's shared buffer is safe to use.
  const char* text = std::strerror(code);
  if (text == nullptr || *text == '\0') {
    return "error " + std::to_string(code);
  }
  return text;
}

bool IsAccessDenied(int code) { return code == EACCES || code == EPERM; }

namespace {

// The names of the signals that stop archivers in the field.
const char* SignalName(int signal_number) {
  static const struct {
    int number;
    const char* name;
  } kNames[] = {{SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGQUIT, "QUIT"},
                {SIGILL, "ILL"},   {SIGABRT, "ABRT"}, {SIGBUS, "BUS"},
                {SIGFPE, "FPE"},   {SIGKILL, "KILL"}, {SIGSEGV, "SEGV"},
                {SIGPIPE, "PIPE"}, {SIGALRM, "ALRM"}, {SIGTERM, "TERM"},
                {SIGXCPU, "XCPU"}, {SIGXFSZ, "XFSZ"}};
  for (const auto& known : kNames) {
    if (known.number == signal_number) return known.name;
  }
  return nullptr;
}

}  // namespace

// The shell gives 127 and 126 itself; it and the wait for a program give
// 128 plus the number of the signal that ended it.
std::string ExitCodeText(int code) {
  if (code == 127) return "the program was not found";
  if (code == 126) return "the program cannot be run";
  if (code <= 128 || code >= 128 + NSIG) return "";
  const int signal_number = code - 128;
  const char* name = SignalName(signal_number);
  return "stopped by signal " + std::to_string(signal_number) +
         (name != nullptr ? std::string(" (") + name + ")" : "");
}

bool IsNameTaken(int code) { return code == EEXIST; }

}  // namespace bundor
