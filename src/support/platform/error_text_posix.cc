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

bool IsNameTaken(int code) { return code == EEXIST; }

}  // namespace bundor
