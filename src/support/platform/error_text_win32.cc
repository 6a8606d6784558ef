#include <windows.h>

#include <string>

#include "support/platform/platform.h"

namespace bundor {

std::string ErrorText(int code) {
  char buffer[512];
  DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  // The system's messages end in CR LF (and sometimes a space before it).
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  return text;
}

bool IsAccessDenied(int code) { return code == ERROR_ACCESS_DENIED; }

bool IsNameTaken(int code) {
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

}  // namespace bundor
